#pragma once
// The form that gives one session a new name, shown in the overlay layer's popover: the name field
// (starting with the session's own name), a line for the reader's refusal, and Cancel and Rename. The
// name is trimmed once and handed to the rename function, which tells the user when it worked.

#include <QWidget>
#include <functional>

#include <optional>
#include <string>

class QLabel;

namespace corvane {

class GlassField;
class OverlayButton;

class RenamePopover final : public QWidget {
    Q_OBJECT
public:
    // Renames to a name; the failure's sentence, or none when it worked (the form then closes).
    using Rename = std::function<std::optional<QString>(const QString& name)>;

    // `current`: the name the user gave before, which the field starts with.
    RenamePopover(const std::optional<std::string>& current, Rename rename, std::function<void()> close,
                  QWidget* parent = nullptr);

    // Renames with the field's text; on failure the reason stays in the form.
    void save();
    GlassField* field() const { return field_; }
    OverlayButton* renameButton() const { return rename_; }
    // The failure shown, empty when none.
    QString error() const;

private:
    void refreshButton();
    Rename renameFn_;
    std::function<void()> close_;
    GlassField* field_;
    QLabel* error_;
    OverlayButton* rename_;
};

}  // namespace corvane
