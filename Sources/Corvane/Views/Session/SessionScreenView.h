#pragma once
// The screen of one session: the back bar (on an agent's dashboard only), the header, the tab bar and
// the selected tab, or "Session not found" while the index does not hold the session. Only the selected
// tab exists: choosing a tab builds it afresh. A session whose transcript its agent removed shows
// "Transcript deleted" in place of every tab but Insights.
//
// Keys: on a dashboard, the dashboard's own Escape, Ctrl+[ and Alt+Left go back; in a window of its own,
// the window's Escape and Ctrl+W close it.
//
// In a short screen (below `foldCardBelow`) the summary card folds away while the tab's content is
// scrolled from its top, and comes back at the top, so the conversation keeps most of the height.

#include <QWidget>
#include <functional>

#include "Corvane/Store/SessionScreenModel.h"

class QStackedLayout;

namespace corvane {

class EmptyState;
class SessionHeader;
class SessionSummaryCard;
class TextSegments;

class SessionScreenView final : public QWidget {
public:
    // Builds a tab's content over the model (its snapshot's session and its document); none: the tab
    // is not offered.
    using TabBuilder = std::function<QWidget*(SessionScreenModel&)>;
    struct Tabs {
        TabBuilder conversation, prompts, artifacts, insights;
        // The summary card under the header; none: no card.
        std::function<SessionSummaryCard*(SessionScreenModel&)> card;
        const TabBuilder& of(DetailTab tab) const;
    };

    SessionScreenView(SessionScreenModel& model, Tabs tabs, QWidget* parent = nullptr);
    ~SessionScreenView() override;

    // The screen height under which the card gives way to a scrolled tab.
    static constexpr int foldCardBelow = 760;

    // Follows the model's snapshot.
    void refresh();

    std::vector<DetailTab> offeredTabs() const;
    // The tab shown now (the model's choice when offered, else the first offered).
    DetailTab shownTab() const { return shownTab_; }
    bool showsNotFound() const;
    QWidget* backBar() const { return backBar_; }
    SessionHeader* header() const { return header_; }
    SessionSummaryCard* summaryCard() const { return card_; }
    TextSegments* tabBar() const { return tabBar_; }
    QWidget* tabContent() const { return content_; }
    // The card's row is on view.
    bool cardShown() const { return cardBox_ && !cardBox_->isHidden(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildTab();
    void syncCardFold();

    SessionScreenModel& model_;
    Tabs tabs_;
    QStackedLayout* pages_;
    QWidget* screen_;
    EmptyState* notFound_;
    QWidget* backBar_;
    SessionHeader* header_;
    SessionSummaryCard* card_ = nullptr;
    QWidget* cardBox_ = nullptr;
    bool tabScrolled_ = false;  // the tab's list is away from its top
    QMetaObject::Connection tabScroll_;
    TextSegments* tabBar_;
    QWidget* tabArea_;
    QWidget* content_ = nullptr;
    DetailTab shownTab_ = DetailTab::conversation;
    bool built_ = false;
    bool shownRemoved_ = false;
};

}  // namespace corvane
