#pragma once
// The small editors the settings open as sheets (an agent's data folder, an account's name, an added
// account folder): a title, a note, one field, an optional message under it in the theme's danger
// colour, and Cancel beside the primary button, which Return presses too. The primary button hands the
// field's text to `commit`, which says whether the sheet may close and may set the message.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace corvane {

class GlassField;

class EditorSheet final : public QWidget {
    Q_OBJECT
public:
    struct Form {
        QString title;
        QString note;
        QString placeholder;
        std::string icon;
        bool monospaced = false;
        QString text;         // the draft it opens with
        QString commitTitle;  // "Save", "Add"
        int width = 440;
        // Returns whether the sheet closes; `message` set: shown under the field.
        std::function<bool(const QString& text, std::optional<QString>& message)> commit;
        std::function<void()> close;  // dismisses the sheet
    };

    explicit EditorSheet(Form form, QWidget* parent = nullptr);

    GlassField* field() const { return field_; }
    QString message() const;  // "" when none
    void commit();
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restyle();

    Form form_;
    GlassField* field_;
    QLabel* title_;
    QLabel* note_;
    QLabel* message_;
};

// Presents `form` as a dismissable sheet of the main window's overlay layer, in the application's own
// theme; the sheet's own buttons close it.
void presentEditor(EditorSheet::Form form);

}  // namespace corvane
