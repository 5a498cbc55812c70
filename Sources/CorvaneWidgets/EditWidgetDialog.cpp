/*
 * Builds a dialog around a checkable list and reads the result back from it. The constructor turns
 * the offered agents and the stored selection into rows; after that the check marks and the row
 * order are the only record of the choice, and move() changes that order. shown_ is kept apart
 * from the list and changed by the picker. Cancel rejects the dialog without restoring either, so
 * a caller must look at the dialog's result before using selection() or shown().
 */
#include "CorvaneWidgets/EditWidgetDialog.h"

#include "CorvaneWidgets/AppLook.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Overlay/DropdownPicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace corvwidgets::host {

EditWidgetDialog::EditWidgetDialog(const WidgetKind& kind, const std::vector<AgentEntity>& offered,
                                   const std::vector<std::string>& selection, WidgetSnapshot::CardsShown shown,
                                   bool dark, QWidget* parent)
    : QDialog(parent), shown_(shown) {
    setWindowTitle(QStringLiteral("Edit Widget"));
    wearAppLook(this, dark);
    auto* layout = new QVBoxLayout(this);
    // For kinds without this choice showPicker_ stays null and shown() returns the value passed
    // in.
    if (kind.offersShown) {
        using Shown = WidgetSnapshot::CardsShown;
        auto* picker = new corvane::DropdownPicker<Shown>(
            [this] { return shown_; }, [this](const Shown& v) { shown_ = v; update(); },
            {{Shown::recent, QStringLiteral("Newest")}, {Shown::favorites, QStringLiteral("Favorites")}});
        showPicker_ = picker;
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Show:"), this));
        row->addWidget(picker);
        row->addStretch();
        layout->addLayout(row);
    }
    auto* caption = new QLabel(kind.kind == "limits" || kind.kind == "agents"
                                   ? QStringLiteral("Agents — shown in this order; a small widget shows the first.")
                                   : QStringLiteral("Agents"),
                               this);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    list_ = new QListWidget(this);
    // The chosen ones first, in their order; then the rest as offered.
    std::vector<AgentEntity> ordered;
    // Walking the selection in the outer loop gives the rows its order: selection b, a with a, b,
    // c offered yields b, a, c after the next loop. An id gets a row only if it is offered.
    for (const auto& id : selection)
        for (const auto& e : offered)
            if (e.id == id) ordered.push_back(e);
    for (const auto& e : offered)
        if (std::find(selection.begin(), selection.end(), e.id) == selection.end()) ordered.push_back(e);
    for (const auto& e : ordered) {
        // Passing list_ as the parent appends the row and lets the list own it.
        auto* item = new QListWidgetItem(QString::fromStdString(e.name), list_);
        // The id travels with the row, so selection() can read it back after moves, and names need
        // not be unique.
        item->setData(Qt::UserRole, QString::fromStdString(e.id));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool on = std::find(selection.begin(), selection.end(), e.id) != selection.end();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    corvane::installThemedScroller(list_);
    layout->addWidget(list_);
    auto* moves = new QHBoxLayout;
    auto* up = new corvane::AccentButton(QStringLiteral("Move Up"), false, this);
    auto* down = new corvane::AccentButton(QStringLiteral("Move Down"), false, this);
    connect(up, &QAbstractButton::clicked, this, [this] { move(-1); });
    connect(down, &QAbstractButton::clicked, this, [this] { move(1); });
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addStretch();
    auto* cancel = new corvane::AccentButton(QStringLiteral("Cancel"), false, this);
    auto* ok = new corvane::AccentButton(QStringLiteral("OK"), true, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    ok->setObjectName(QStringLiteral("ok"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    moves->addWidget(cancel);
    moves->addWidget(ok);
    layout->addLayout(moves);
}

// Shifts the current row one place up (-1) or down (1). With no current row, or at the end it
// would leave, nothing happens.
void EditWidgetDialog::move(int by) {
    const int row = list_->currentRow(), to = row + by;
    if (row < 0 || to < 0 || to >= list_->count()) return;
    // takeItem gives up the list's ownership, so the item must go back in. The target stays valid
    // with one row fewer: moving row 1 of A, B, C down leaves A, C and inserts B at 2, the end.
    QListWidgetItem* item = list_->takeItem(row);
    list_->insertItem(to, item);
    // Makes the moved row current again, so another click moves the same agent further.
    list_->setCurrentRow(to);
}

std::vector<std::string> EditWidgetDialog::selection() const {
    std::vector<std::string> out;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked) out.push_back(list_->item(i)->data(Qt::UserRole).toString().toStdString());
    return out;
}

WidgetSnapshot::CardsShown EditWidgetDialog::shown() const { return shown_; }

}  // namespace corvwidgets::host
