#include "CorvaneWidgets/EditWidgetDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace corvwidgets::host {

EditWidgetDialog::EditWidgetDialog(const WidgetKind& kind, const std::vector<AgentEntity>& offered,
                                   const std::vector<std::string>& selection, WidgetSnapshot::CardsShown shown,
                                   QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Edit Widget"));
    auto* layout = new QVBoxLayout(this);
    if (kind.offersShown) {
        show_ = new QComboBox(this);
        show_->addItem(QStringLiteral("Newest"));
        show_->addItem(QStringLiteral("Favorites"));
        show_->setCurrentIndex(shown == WidgetSnapshot::CardsShown::favorites ? 1 : 0);
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("Show:"), show_);
        layout->addLayout(form);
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
    for (const auto& id : selection)
        for (const auto& e : offered)
            if (e.id == id) ordered.push_back(e);
    for (const auto& e : offered)
        if (std::find(selection.begin(), selection.end(), e.id) == selection.end()) ordered.push_back(e);
    for (const auto& e : ordered) {
        auto* item = new QListWidgetItem(QString::fromStdString(e.name), list_);
        item->setData(Qt::UserRole, QString::fromStdString(e.id));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool on = std::find(selection.begin(), selection.end(), e.id) != selection.end();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(list_);
    auto* moves = new QHBoxLayout;
    auto* up = new QPushButton(QStringLiteral("Move Up"), this);
    auto* down = new QPushButton(QStringLiteral("Move Down"), this);
    connect(up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(down, &QPushButton::clicked, this, [this] { move(1); });
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addStretch();
    layout->addLayout(moves);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void EditWidgetDialog::move(int by) {
    const int row = list_->currentRow(), to = row + by;
    if (row < 0 || to < 0 || to >= list_->count()) return;
    QListWidgetItem* item = list_->takeItem(row);
    list_->insertItem(to, item);
    list_->setCurrentRow(to);
}

std::vector<std::string> EditWidgetDialog::selection() const {
    std::vector<std::string> out;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked) out.push_back(list_->item(i)->data(Qt::UserRole).toString().toStdString());
    return out;
}

static WidgetSnapshot::CardsShown shownOf(const QComboBox* box) {
    return box && box->currentIndex() == 1 ? WidgetSnapshot::CardsShown::favorites : WidgetSnapshot::CardsShown::recent;
}

WidgetSnapshot::CardsShown EditWidgetDialog::shown() const { return shownOf(show_); }

}  // namespace corvwidgets::host
