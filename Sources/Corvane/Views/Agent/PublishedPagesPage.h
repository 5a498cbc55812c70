#pragma once
// The published-pages screen, pushed over a dashboard: a back bar, a header with the page count and
// Add link (Ctrl+N), a search field once there are seven pages or more, and the pages grouped by
// account, each block with its sign-in hint and a button that opens the page site. Rows open a page
// (double click or Open), copy its link, show the session that published it and, for a link added by
// hand, remove it with an undo. Whoever builds it calls `refresh` when the model reports a change.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "Corvane/Store/PublishedPagesModel.h"
#include "Corvane/Views/Agent/PageRow.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

class GlassField;

class PublishedPagesPage final : public QWidget {
    Q_OBJECT
public:
    explicit PublishedPagesPage(PublishedPagesModel& model, QWidget* parent = nullptr);
    ~PublishedPagesPage() override;

    void refresh();
    GlassField* searchField() const { return search_; }
    // The subtitle under the title.
    QString subtitle() const;
    // The empty state's title, empty while pages are shown.
    QString emptyTitle() const { return emptyTitle_; }
    std::vector<PageRow*> rows() const;
    // The account blocks' names, in order.
    QStringList blockNames() const;
    QAbstractButton* backButton() const { return back_; }

private:
    PublishedPagesModel& model_;
    QAbstractButton* back_;
    QScrollArea* scroll_;
    QLabel* subtitle_;
    GlassField* search_;
    QWidget* blocks_;
    QVBoxLayout* blockBox_;
    QWidget* empty_ = nullptr;
    QString emptyTitle_;
};

}  // namespace corvane
