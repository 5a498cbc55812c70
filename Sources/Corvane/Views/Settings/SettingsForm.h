#pragma once
// What every settings tab is made of: titled sections, each a rounded card of rows (a labelled control,
// a switch with its label, a caption). Texts are plain text, never rich text: a path or a vendor's
// message shows as written. Colours follow the theme where the form is shown (`restyle`).

#include <QLabel>
#include <QWidget>
#include <functional>

namespace corvane {

class Switch;

class SettingsSection final : public QWidget {
public:
    // No title: the card alone.
    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);
    // Appends a row to the card; the card takes it.
    void addRow(QWidget* row);
    QWidget* card() const { return card_; }
    QString title() const { return title_ ? title_->text() : QString(); }

private:
    QLabel* title_ = nullptr;
    QWidget* card_;
};

namespace SettingsForm {

// A column that holds a tab's sections, with the frame every tab has.
QWidget* column(const QString& objectName, QWidget* parent = nullptr);
// A caption: the small secondary text under a control, wrapped.
QLabel* caption(const QString& text, QWidget* parent = nullptr);
// Shows `caption` in the theme's warning colour, kept when the form is restyled.
void markWarning(QLabel* caption);
// A label in the body text.
QLabel* text(const QString& text, QWidget* parent = nullptr);
// A row of `label` at the start and `control` at the end; named "row:<label>".
QWidget* labelled(const QString& label, QWidget* control, QWidget* parent = nullptr);
// A row of `label` and a switch at the end that calls `flip` with the new value on a click; named
// "row:<label>".
QWidget* switchRow(const QString& label, bool on, std::function<void(bool)> flip, QWidget* parent = nullptr);
// The switch of the row named "row:<label>" under `root`, or none.
Switch* switchOf(const QWidget* root, const QString& label);
// Turns that switch to `on` where it shows otherwise (a switch already `on` is not touched).
void setSwitch(const QWidget* root, const QString& label, bool on);
// The row named "row:<label>" under `root`, or none.
QWidget* rowOf(const QWidget* root, const QString& label);
// Empties `box`'s layout. Its widgets are hidden at once and deleted later, so a section rebuilt from
// inside one of its own signals (a click on a row it is about to drop) never deletes the sender.
void clear(QWidget* box);
// Gives every label under `root` the theme's text colour, captions its secondary one and a caption
// marked as a warning (`markWarning`) the warning colour.
void restyle(QWidget* root);
// Restyles `root` (the view itself when none) whenever `view` is shown or its palette changes, so a
// tab built in one appearance and shown in another never keeps the old colours.
void followTheme(QWidget* view, QWidget* root = nullptr);

}  // namespace SettingsForm

}  // namespace corvane
