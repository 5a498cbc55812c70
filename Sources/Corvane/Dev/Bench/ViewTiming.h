#pragma once
// Times how long a freshly built widget tree takes to be brought on screen: made the host's single
// child, laid out and painted synchronously. Every sample builds a new tree (untimed, inside the
// host so it reads the host's theme), times the mounting, then deletes the tree and pauses 40 ms so
// the application's own work runs between samples, never inside one. Each `measure` adds one report
// line with the median and the minimum (DebugBench::resultLine).
//
// The host is a frameless top-level widget that is never mapped (Qt::WA_DontShowOnScreen): it
// paints into its backing store only, so no window manager can place it on a screen.

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace corvane {

class AgentTheme;

class ViewTiming final {
public:
    struct Options {
        int samples = 7;
        QSize host{420, 9000};
        int contentWidth = 400;
        int pauseMs = 40;
        // Shown each measured tree once, mounted and painted, before it goes (the tests read what a
        // variant built).
        std::function<void(const QString& label, const QWidget& tree)> mounted;
    };
    // Builds one sample's tree as a hidden child of `parent`.
    using Builder = std::function<QWidget*(QWidget* parent)>;

    // `clock` gives seconds; the tests hand in a scripted one.
    ViewTiming(const AgentTheme& theme, std::function<double()> clock, Options options);
    ~ViewTiming();

    void measure(const QString& label, const Builder& build);
    QStringList& lines() { return lines_; }
    QWidget* host() const { return host_.get(); }

private:
    std::function<double()> clock_;
    Options options_;
    std::unique_ptr<QWidget> host_;
    QStringList lines_;
};

}  // namespace corvane
