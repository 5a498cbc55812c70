#pragma once
// Layout timing: how much main-thread time the layout of chosen widget classes takes. Once installed
// with a few class-name fragments, the application's event delivery times the handling of every
// layout request, resize and polish whose receiver's class name holds one of them, and adds it to a
// total per class; a call made while another timed one runs is also counted under "<class> (nested)".
// The report lists the 25 costliest labels. The real-window scroll benchmark installs it when
// CORVANE_LAYOUT_TIMING lists fragments ("LazyList,SessionCard"), clears the totals before its run and
// writes the report after it.
//
// Main thread only. Off (not installed) it costs event delivery one flag test.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

class QEvent;
class QObject;

namespace corvane {

class LayoutTiming final {
public:
    LayoutTiming() = delete;

    // The fragments of CORVANE_LAYOUT_TIMING's value (comma-separated, empty pieces dropped); none when
    // the variable is absent or empty.
    static std::optional<QStringList> fragmentsFrom(const std::optional<std::string>& variable);

    // Starts (or widens) timing for classes whose name holds one of the fragments.
    static void install(const QStringList& fragments);
    static bool installed() { return installed_; }
    // Empties the totals.
    static void clear();
    // "%8.1f ms %6d×  <label>" per label, the 25 largest totals first, joined by line feeds.
    static QString report();

    // The label of a class name: names holding "ModifiedContent<" keep what precedes it, "…" and the
    // next 90 characters; any label keeps its last 140 characters.
    static QString label(const QString& className);
    // Whether events of this kind to this receiver are timed.
    static bool times(const QObject* receiver, const QEvent* event);
    // Delivers an event through `deliver`, timing it when it is one of the timed ones.
    static bool deliver(QObject* receiver, QEvent* event, const std::function<bool()>& deliver);
    // Adds one timed call of `ms` milliseconds under the label (for the delivery and its tests).
    static void add(const QString& key, double ms);

private:
    static inline bool installed_ = false;
};

}  // namespace corvane
