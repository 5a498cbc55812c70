#pragma once
// The note on Claude Code's dashboard while one of its account roots deletes its history within a
// year: how many days Claude Code keeps sessions, "Keep for 1 Year" (writes 365 days to every such
// root), "Options…" (the Agents settings) and a close button that hides it for good. It shows nothing
// when no root is short-lived or the user dismissed it ("retentionNoteDismissed").

#include <QWidget>
#include <functional>

#include "Corvane/Store/AppContext.h"

class QLabel;

namespace corvane {

class Preferences;
class RetentionService;

class RetentionNote final : public QWidget {
public:
    struct Hooks {
        std::function<void()> openOptions;
        std::function<void(const QString& message, ToastKind kind)> toast;
    };

    RetentionNote(RetentionService& service, Preferences& prefs, Hooks hooks, QWidget* parent = nullptr);

    // Follows the service and the dismissal: shows or hides itself.
    void refresh();
    QString title() const;
    void keep();
    void dismiss();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    // A change of appearance while the note is shown recolours its text.
    void changeEvent(QEvent* event) override;

private:
    void retint();
    RetentionService& service_;
    Preferences& prefs_;
    Hooks hooks_;
    QLabel* title_;
    QLabel* detail_;
};

}  // namespace corvane
