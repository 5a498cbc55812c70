#pragma once
// The row above an agent's sessions: project, account, source and sort menus, the Named, Favorites
// and SDK switches, then, pinned to the trailing edge, the selection group, Select/Done and the
// grid/list switch. It keeps nothing: every control reads and writes the dashboard's choices or calls
// the model, and `refresh` rebuilds the controls from them.

#include <QWidget>
#include <vector>

#include "Corvane/Store/DashboardModel.h"
#include "Corvane/Views/Overlay/PopupItem.h"

namespace corvane {

class DashboardFilterBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr double spacing = 8, lineSpacing = 10;

    explicit DashboardFilterBar(DashboardModel& model, QWidget* parent = nullptr);
    void refresh();

    // The bar's texts and menus, for tests: the titles of the shown controls in order.
    QStringList titles() const;
    std::vector<PopupItem> projectMenu() const;
    std::vector<PopupItem> accountMenu() const;
    std::vector<PopupItem> sourceMenu() const;
    std::vector<PopupItem> sortMenu() const;
    // The control with that title, if shown.
    QWidget* control(const QString& title) const;
    // Asks before deleting the selection, naming how many of them the filters hide.
    void askDeleteSelected();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    // The controls `refresh` makes, in their order: the filters at the leading side; while selecting,
    // the count and the actions on the selection; then the Select toggle and the layout.
    void makeFilters();
    void makeSelectionActions();
    void makeModeControls();
    void place();
    DashboardModel& model_;
    std::vector<std::pair<QString, QWidget*>> leading_, trailing_;
};

// The confirmation of deleting sessions, with how many of them the filters hide from view.
struct DeleteQuestion {
    QString title;
    QString message;
};
DeleteQuestion deleteQuestion(const ludrel::SessionList& sessions, int hidden);

}  // namespace corvane
