#pragma once
// One page of an account block on the published-pages screen: its tile, title, kind, date, note and
// session link, Copy and Open, and a context menu; a double click opens the page.

#include <QAbstractButton>
#include <QFont>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>

#include "Corvane/Store/PublishedPagesModel.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Agent/PageGlyphButton.h"

class QMenu;

namespace corvane {

class AccentButton;
class PageIconTile;

// The sizes of a page row's tile, lines, badges and buttons; the inks, the badges' fills and the hover
// wash come from the agent theme.
struct PageRowStyle {
    int height = 55;
    double tile = 32;
    int edge = 14;             // the tile's and the Open button's distance from the row's sides
    double textLeft = 58;      // where the title and the detail line start
    int copyGap = 12;          // between the copy button and Open
    double textGap = 10;       // between the lines' end and the copy button
    double titleReserve = 120;  // kept beside a long title for its badges
    QFont titleFont = Fonts::font(Metrics::Type::body, Weight::semibold);
    double titleTop = 9;
    double titleHeight = 17;
    double titleGap = 6;       // after the title, after each badge and before the question mark
    QFont badgeFont = Fonts::font(Metrics::Type::caption2, Weight::semibold);
    double badgePadX = 6;      // on each side of a badge's text
    double badgeTop = 10;
    double badgeHeight = 15;
    double badgeRadius = 7.5;
    double badgeFillShare = 0.14;  // of the accent, under the kind's badge
    QFont detailFont = Fonts::font(Metrics::Type::footnote);
    double detailTop = 30;
    double detailHeight = 15;
    double detailGap = 5;      // after each part of the detail line
    double separatorWidth = 8;
    double noteWidth = 240;    // the widest a note is shown
    int questionTop = 11;
    double hoverInset = 3;
    double hoverRadius = Metrics::Radius::row;
    double hoverShare = 0.6;   // of the inset colour, under a hovered row
    PageGlyphButtonStyle buttons;  // the copy button, the session link and the question mark
};

class PageRow final : public QWidget {
    Q_OBJECT
public:
    PageRow(PublishedPagesModel& model, PublishedPages::Entry entry, std::optional<std::string> email, QWidget* parent = nullptr,
            PageRowStyle style = {});

    // The row's symbol: "bookmark" for a link added by hand without icon or kind, else the page's.
    static std::string symbolOf(const PublishedPages::Entry& entry);
    // The question mark's help, which names the agent that published the page (`agentName`); none when
    // the row shows no question mark.
    static std::optional<QString> accountQuestion(const PublishedPages::Entry& entry, const QString& agentName);
    QString title() const;
    // The date that starts the detail line, in the user's locale; empty without one.
    QString shownDate() const;
    // The context menu's items, by title ("—" for the divider).
    QStringList menuTitles() const;
    // Builds the context menu (the caller owns it).
    QMenu* makeMenu(QWidget* parent);
    QAbstractButton* sessionLink() const { return session_; }
    QAbstractButton* openButton() const;
    QAbstractButton* copyButton() const { return copy_; }
    bool hovered() const { return hover_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    PublishedPagesModel& model_;
    PublishedPages::Entry entry_;
    std::optional<std::string> email_;
    PageRowStyle style_;
    PageIconTile* tile_;
    QAbstractButton* copy_;
    AccentButton* open_;
    QAbstractButton* session_ = nullptr;
    QWidget* question_ = nullptr;
    bool hover_ = false;
};

}  // namespace corvane
