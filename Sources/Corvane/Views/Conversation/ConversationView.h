#pragma once
// The conversation of one session: a strip of switches (Declutter, Thinking, order, Follow live,
// Find) over a lazily built list of turns, with the find bar floating over the list's top-right
// corner.
//
// Display choices are applied here over the document's complete rows, so switching never reads
// anything again. A working session is followed: the list opens at its bottom, stays there while rows
// are appended, and holds only a tail window of the newest rows (120 at first), which "Show earlier"
// extends 400 rows at a time. A search lists every row so each match can be reached.
//
// Find: the field's text becomes the active term 150 ms after the last keystroke (at once when
// empty); the rows are searched on a worker with the one folding rule of TextFold (marks use it too),
// and a stale result is dropped. Ctrl+F reaches the bar through the window's key router while the
// conversation is on view; Ctrl+G / F3 and Shift+Ctrl+G / Shift+F3 step with wrap-around, Escape
// closes; none of them act while the conversation's screen is not on view.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Ludrel/Model/ConvItem.h"
#include "Corvane/Store/ConversationModel.h"
#include "Corvane/Views/Markdown/MarkdownLabel.h"

class QLabel;
class QShortcut;
class QStackedLayout;
class QTimer;

namespace corvane {

class ChipButton;
class ConversationStrip;
class ConvListDelegate;
class EmptyState;
class FindBar;
class LazyList;

class ConversationView final : public QWidget, public LinkHandler {
    Q_OBJECT
public:
    static constexpr int initialTail = 120;
    static constexpr int tailStep = 400;
    static constexpr double maxWidth = 980;
    static constexpr int debounceMs = 150;

    enum class Content { loading, failed, empty, list };

    explicit ConversationView(ConversationModel& model, QWidget* parent = nullptr);
    ~ConversationView() override;

    // Reads the model again (connected to the model's change signal).
    void refresh();

    // Rows after the switches, in display order (pointers into `rows`).
    static std::vector<const ludrel::ConvRow*> orderedRows(const ludrel::ConvRowList& rows, bool declutter,
                                                           bool thinking, bool newestFirst);
    static QString loadingText(int64_t sizeBytes);
    static QString hiddenText(int64_t hidden);
    static QString earlierText(int64_t hidden);

    // Find.
    void toggleFind();
    void closeFind();
    void stepNext();
    void stepPrevious();
    // Ctrl+F as the window's router hands it over: true when the conversation took it.
    bool routeFind();
    bool findOpen() const { return findOpen_; }
    QString query() const;
    void setQuery(const QString& text);
    const QString& activeQuery() const { return activeQuery_; }
    const std::vector<int64_t>& matchIDs() const { return matchIDs_; }
    int matchIndex() const { return matchIndex_; }
    std::optional<int64_t> currentMatch() const;
    FindBar* findBar() const { return findBar_; }
    int searchesRun() const { return searches_; }

    // Following and the tail window.
    void setFollow(bool on);
    bool follow() const { return follow_; }
    bool following() const;
    bool windowed() const { return windowed_; }
    void showEarlier();
    std::vector<int64_t> shownRowIDs() const;
    QString earlierButtonText() const;
    QString hiddenCountText() const;
    Content content() const { return content_; }
    QString contentMessage() const;
    LazyList* list() const { return list_; }
    const std::vector<ludrel::ConvItem>& items() const { return *items_; }
    // The item widget of a row (its row or header item), when built.
    QWidget* itemWidgetForRow(int64_t rowID) const;

    void openAppLink(const QUrl& url) override { model_.openAppLink(url); }

Q_SIGNALS:
    void searchFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ConvListDelegate;
    void applyActiveQuery(const QString& term);
    // The parts of refresh().
    void refreshStrip(const ConversationModel::Snapshot& s);
    void showContentState(const ConversationModel::Snapshot& s);
    void windowShown();
    void runSearch();
    void setMatches(std::vector<int64_t> ids);
    void scrollToMatch();
    void syncFindBar();
    void syncShortcuts();
    void claimFindKey();
    int indexOfRow(int64_t rowID) const;
    bool screenActive() const;

    ConversationModel& model_;
    ConversationStrip* strip_;
    QStackedLayout* stack_;
    QLabel* loadingLabel_;
    EmptyState* failed_ = nullptr;
    EmptyState* empty_ = nullptr;
    QWidget* listHost_;
    LazyList* list_;
    std::unique_ptr<ConvListDelegate> delegate_;
    FindBar* findBar_;
    QTimer* debounce_;
    std::vector<QShortcut*> stepKeys_;  // next, previous, close

    // View state.
    bool follow_ = true;
    bool followAnchor_ = false;
    int tailWindow_ = initialTail;
    std::optional<int64_t> windowStartID_;
    bool windowed_ = false;
    bool findOpen_ = false;
    QString activeQuery_;
    std::vector<int64_t> matchIDs_;
    int matchIndex_ = 0;
    std::string searchKey_;
    uint64_t searchGeneration_ = 0;
    int searches_ = 0;
    ludrel::ExpandCache expanded_;
    const std::vector<ludrel::ConvItem>* items_ = nullptr;
    std::vector<ludrel::ConvItem> noItems_;
    std::vector<std::string> itemKeys_;  // the built-widget key of each item of `items_`
    std::vector<const ludrel::ConvRow*> ordered_;
    std::vector<const ludrel::ConvRow*> shown_;
    std::shared_ptr<const ludrel::ConvRowList> rowsHeld_;
    Content content_ = Content::empty;
    QString emptyMessage_;
};

}  // namespace corvane
