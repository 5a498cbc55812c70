#pragma once
// The update sheet: where the updater stands and the one or two next steps that make sense now
// (restart into a staged update, put it off, download from the website, try a failed check again,
// or close). It keeps nothing of its own: every part is derived again from the updater's activity,
// staged update, available release and notice whenever one of them changes.

#include <QFont>
#include <QWidget>
#include <functional>

#include "Corvane/Store/UpdateLine.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

class QVBoxLayout;

namespace corvane {

class Updater;

struct UpdateViewStyle {
    int width = 440;
    int padding = 22;
    int spacing = 14;
    int iconSize = 52;
    int headerGap = 12;
    int titleGap = 3;
    int notesMaxHeight = 220;
    int releaseNotesHeight = 140;
    double markdownSize = 13.5;
    double disabledOpacity = 0.45;
    QFont titleFont = Fonts::font(15, Weight::semibold);
    QFont versionFont = Fonts::font(12);
    QFont rowFont = Fonts::font(12);
};

class UpdateView final : public QWidget {
    Q_OBJECT
public:
    explicit UpdateView(Updater& updater, QWidget* parent = nullptr, UpdateViewStyle style = {});
    QString title() const;
    QStringList buttonTitles() const;

Q_SIGNALS:
    // A button closed the sheet.
    void closeRequested();

private:
    void rebuild();
    void press(UpdateSheetButton::Role role);
    Updater& updater_;
    UpdateViewStyle style_;
    QVBoxLayout* box_;
    std::vector<UpdateSheetButton> buttons_;
    QString title_;
};

class RootView;

namespace UpdateWindow {
// Presents the update sheet over the main window (tag "update"); `showMain` brings that window
// forward first. A sheet already shown is replaced by a fresh one.
void show(Updater& updater, const std::function<void()>& showMain = {});
// Makes the window follow the updater: the sidebar footer's update row and restart card (which open
// the sheet, restart, or put the restart off) and the What's New card (closed for good through the
// updater). The connections end with the window.
void attach(Updater& updater, RootView& window, std::function<void()> showSheet);
}  // namespace UpdateWindow

}  // namespace corvane
