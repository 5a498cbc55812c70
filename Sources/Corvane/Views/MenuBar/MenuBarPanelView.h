#pragma once
// The tray panel's content, 380 px wide: a header (the application's icon and name, the number of
// sessions working, the theme switch and the refresh button), the agent chips when there are two or
// more agents, a scrolling body with the followed agent's card and up to four running sessions, and a
// footer with Open Tovarin, Settings and Quit. Drawn in the followed agent's theme.
//
// It reads the model's snapshot in `refresh` and calls the model for what the user does.

#include <QWidget>
#include <functional>
#include <vector>

#include "Corvane/Store/MenuBarPanelModel.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/MenuBar/AgentChip.h"
#include "Corvane/Views/MenuBar/AgentPanel.h"

class QScrollArea;
class QVBoxLayout;
class QAbstractButton;

namespace corvane {

// The tray panel's sizes, part by part; the inks come from the theme.
struct MenuBarPanelStyle {
    int width = 380;
    int side = 14;  // the parts' inset from the panel's sides
    // The least height of the scrolling body when the panel must be shorter than its content.
    int leastBody = 160;
    // The panel's corner, the footer's hairline (its width and the border's opacity) and the inner border.
    double radius = Metrics::Radius::surface;
    double hairline = 0.5;
    double hairlineInk = 0.8;
    double border = 0.6;

    // The header: the application's icon and name, the working badge and the round buttons.
    struct Header {
        int top = 14;
        int bottom = int(Metrics::Space::l);
        int gap = 9;
        int icon = 32;
        int tileInset = 2;  // of the gauge's tile inside the icon's square, without an icon
        double tileRadius = 7;
        double gaugeInset = 5;
        double titleSize = Metrics::Type::rowTitle;
        int button = 28;
        double buttonSymbol = Metrics::Icon::compact;
        // The text colour's opacity under a round button, pointed at and not.
        double hoverWash = 0.10;
        double restWash = 0.06;
        int badgeGap = int(Metrics::Space::xs);
        int dot = 5;
        double badgeSize = Metrics::Type::footnote;
    } header;

    // The row of agent chips.
    struct Chips {
        int gap = int(Metrics::Space::s);
        int bottom = int(Metrics::Space::l);
    } chips;

    // The scrolling body: the agent's card, then the running sessions.
    struct Body {
        int bottom = int(Metrics::Space::l);
        int gap = 10;
        int runningGap = int(Metrics::Space::s);
        int headerSide = 2;  // of the "Running now" header
        int headerTop = 4;
    } body;

    // A running session's card.
    struct Row {
        int height = 46;
        int inset = 10;  // of the mark and the live dot from the card's sides
        int glyph = 20;
        int glyphTop = 13;
        int dot = 5;
        double textGap = 9;  // between the mark, the texts and the dot
        double titleTop = 8;
        double titleHeight = 16;
        double titleSize = Metrics::Type::callout;
        double projectTop = 25;
        double projectHeight = 14;
        double projectSize = Metrics::Type::caption;
        double radius = Metrics::Radius::row;
    } row;

    // The "more on the Overview" link under the rows.
    struct More {
        double textSize = Metrics::Type::footnote;
        int pad = 4;
        double inset = 2;
    } more;

    // The footer's hairline and links.
    struct Footer {
        int line = 1;
        int padSide = int(Metrics::Space::m);
        int padTop = int(Metrics::Space::s);
        int gap = int(Metrics::Space::xs);
        double textSize = Metrics::Type::callout;
        int linkWidth = 16;  // added to a link's text
        int linkHeight = 10;
        double wash = 0.07;
        double radius = 7;
    } footer;

    AgentChipStyle chip;
    AgentPanelStyle agent;
};

class MenuBarPanelView final : public QWidget {
public:
    // `limitCard` makes the card of the agent's limits (see AgentPanel::Actions).
    MenuBarPanelView(MenuBarPanelModel& model, std::function<QWidget*(const AccountsLimitCardInfo&, QWidget*)> limitCard,
                     QWidget* parent = nullptr, MenuBarPanelStyle style = {});
    void refresh();
    // The most the whole panel may take (the placement's card height); none: no limit.
    void setMaxHeight(std::optional<int> height);
    QSize sizeHint() const override;

    // Parts, for tests.
    QAbstractButton* themeButton() const { return themeButton_; }
    QAbstractButton* refreshButton() const { return refreshButton_; }
    const std::vector<AgentChip*>& chips() const { return chips_; }
    const std::vector<QAbstractButton*>& rows() const { return rows_; }
    QAbstractButton* overflowButton() const { return overflow_; }
    QAbstractButton* footerButton(int index) const { return footer_[index]; }
    AgentPanel* agentPanel() const { return agentPanel_; }
    QScrollArea* body() const { return scroll_; }
    QString workingText() const;
    QString runningCaption() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The panel's fixed parts, made once: the title bar, the scrolling body (the agent's panel over the
    // running sessions) and the footer's links.
    QWidget* makeHeader();
    QWidget* makeBody(std::function<QWidget*(const AccountsLimitCardInfo&, QWidget*)> limitCard);
    QWidget* makeFooter();
    void rebuildChips();
    void rebuildRunning();
    void fitBody();
    void tintScroller();
    int bodyContentHeight() const;

    MenuBarPanelModel& model_;
    MenuBarPanelStyle style_;
    std::optional<MenuBarPanelModel::Snapshot> shown_;
    std::optional<int> maxHeight_;
    QWidget* header_;
    QWidget* workingBadge_;
    QAbstractButton* themeButton_;
    QAbstractButton* refreshButton_;
    QWidget* chipRow_;
    std::vector<AgentChip*> chips_;
    QScrollArea* scroll_;
    QWidget* bodyContent_;
    AgentPanel* agentPanel_;
    QWidget* running_;
    std::vector<QAbstractButton*> rows_;
    QAbstractButton* overflow_ = nullptr;
    QWidget* footerBox_;
    QAbstractButton* footer_[3];
};

}  // namespace corvane
