#pragma once
// The head of the session screen: the agent's glyph, the title with its deleted and live badges, the
// details line (project folder, branch, origin and account pills, last activity) and the actions: Resume
// with its small menu (only when the reader gives a resume command), the favourite star and More, whose
// menu and rename form open under their buttons in the header's own window.

#include <QWidget>
#include <optional>

#include "Corvane/Store/SessionScreenModel.h"
#include "Corvane/Views/Overlay/PopupItem.h"

class QLabel;

namespace corvane {

class AccentButton;
class FlowRow;
class FolderLine;
class LiveDot;

class SessionHeader final : public QWidget {
public:
    explicit SessionHeader(SessionScreenModel& model, QWidget* parent = nullptr);

    // Shows the model's snapshot (which holds a session).
    void refresh();

    // The menus as they open now.
    std::vector<PopupItem> resumeItems();
    std::vector<PopupItem> moreItems();
    void openResumeMenu();
    void openMoreMenu();
    // Shows the rename form under the More button.
    void showRename();

    QLabel* titleLabel() const { return title_; }
    FolderLine* folderLabel() const { return folder_; }
    QWidget* liveBadge() const { return live_; }
    QWidget* deletedBadge() const { return deleted_; }
    AccentButton* resumeButton() const { return resume_; }
    AccentButton* starButton() const { return star_; }
    AccentButton* moreButton() const { return more_; }
    // The texts of the details row's pills, in order, and the last-activity text.
    QStringList pillTexts() const;

private:
    QRectF frameInWindow(const QWidget* w) const;
    void rebuildPills();

    SessionScreenModel& model_;
    QWidget* glyphSlot_;
    QWidget* glyph_ = nullptr;
    std::optional<ludrel::AgentID> glyphAgent_;  // none before the first session
    QLabel* title_;
    QWidget* deleted_;
    QWidget* live_;
    LiveDot* liveDot_;
    QLabel* liveWord_;
    FolderLine* folder_;
    QWidget* pills_;
    FlowRow* pillRow_;
    QString pillKey_;
    AccentButton* resume_;
    AccentButton* resumeMenu_;
    AccentButton* star_;
    AccentButton* more_;
    QWidget* resumeBox_;
};

}  // namespace corvane
