#pragma once
// The form that keeps a page link by hand, shown as the overlay layer's "add-link" sheet: link, title,
// account (or another e-mail), note, the problem found, and Add. While the list is being saved Add
// reads "Adding…" and takes no second press; the form closes once the link is kept, or shows why not.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "Corvane/Store/PublishedPagesModel.h"

class QComboBox;
class QLabel;

namespace corvane {

class AccentButton;
class GlassField;

class AddLinkCard final : public QWidget {
    Q_OBJECT
public:
    // `alive` is the screen that opened the form: once it is gone, Add only closes the form.
    AddLinkCard(PublishedPagesModel& model, QPointer<QObject> alive, std::function<void()> close, QWidget* parent = nullptr);
    // Shows the form in the sheet of the window holding `from`, in Claude Code's theme.
    static void present(QWidget* from, PublishedPagesModel& model);

    void add();
    GlassField* linkField() const { return link_; }
    GlassField* titleField() const { return title_; }
    GlassField* noteField() const { return note_; }
    GlassField* emailField() const { return email_; }
    QComboBox* accountPicker() const { return account_; }
    QAbstractButton* addButton() const;
    // The problem shown, empty when none.
    QString problem() const;
    // An addition waits for the list to be saved.
    bool pending() const { return pending_; }

private:
    void refresh();
    PublishedPagesModel& model_;
    QPointer<QObject> alive_;
    std::function<void()> close_;
    GlassField *link_, *title_, *note_, *email_;
    QComboBox* account_;
    QLabel* problem_;
    AccentButton* add_;
    bool pending_ = false;
};

}  // namespace corvane
