/*
 * Times chosen layout events while they are handled and sums the time by class label. An event
 * enters through deliver, which asks times whether it counts, runs the handler and passes the
 * elapsed milliseconds to add; report later sorts what add gathered. The fragments, totals, label
 * cache and nesting depth live in one function-local static without a lock, so calls must stay on
 * one thread. Until install has been given a fragment, times turns events away at its first test.
 */
#include "Corvane/Dev/Diagnostics/LayoutTiming.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <algorithm>
#include <vector>

#include "Corvane/Probe/DevProbe.h"

namespace corvane {

namespace {

struct Total {
    int n = 0;
    double ms = 0;
};

struct Timings {
    QStringList fragments;
    QHash<QString, Total> totals;
    // An entry holding no label is a remembered refusal, so the class name is searched once per
    // meta-object and not on every event.
    QHash<const void*, std::optional<QString>> labels;  // per meta-object: the label, none when not timed
    int depth = 0;
};

Timings& timings() {
    static Timings s;
    return s;
}

}  // namespace

std::optional<QStringList> LayoutTiming::fragmentsFrom(const std::optional<std::string>& variable) {
    // An absent variable becomes an empty string, which splits into nothing just as "," does.
    // Pieces are not trimmed, so a blank after a comma stays part of its fragment.
    const QString value = variable ? QString::fromStdString(*variable) : QString();
    const QStringList fragments = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (fragments.isEmpty()) return std::nullopt;
    return fragments;
}

void LayoutTiming::install(const QStringList& fragments) {
    for (const QString& f : fragments)
        if (!f.isEmpty() && !timings().fragments.contains(f)) timings().fragments << f;
    // Classes that matched no fragment before may match a new one.
    timings().labels.clear();
    installed_ = !timings().fragments.isEmpty();
    EventTiming::setDelivery(installed_ ? &LayoutTiming::deliver : nullptr);
}

void LayoutTiming::clear() { timings().totals.clear(); }

QString LayoutTiming::label(const QString& className) {
    static const QString marker = QStringLiteral("ModifiedContent<");
    QString out = className;
    // With 60 characters before the marker and at least 90 after it, this gives 60 + 1 + 90 = 151
    // characters, and the cut to 140 then drops the first 11.
    if (const qsizetype at = className.indexOf(marker); at >= 0)
        out = className.left(at) + QStringLiteral("…") + className.mid(at + marker.size(), 90);
    return out.right(140);
}

bool LayoutTiming::times(const QObject* receiver, const QEvent* event) {
    if (!installed_ || !receiver) return false;
    switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Polish: break;
        default: return false;
    }
    const QMetaObject* meta = receiver->metaObject();
    auto it = timings().labels.find(meta);
    if (it == timings().labels.end()) {
        const QString name = QString::fromLatin1(meta->className());
        std::optional<QString> l;
        for (const QString& f : timings().fragments)
            if (name.contains(f)) l = label(name);
        it = timings().labels.insert(meta, l);
    }
    return it->has_value();
}

bool LayoutTiming::deliver(QObject* receiver, QEvent* event, const std::function<bool()>& deliver) {
    if (!times(receiver, event)) return deliver();
    // The label is copied before delivery because handling the event may delete the receiver. It
    // is certain to hold a value, since times has just found one in the cache.
    const QString key = *timings().labels.value(receiver->metaObject());
    QElapsedTimer timer;
    timer.start();
    ++timings().depth;
    const bool handled = deliver();
    --timings().depth;
    // The outer call's time includes the inner one's: a 10 ms resize containing a 4 ms polish adds
    // 10 to its own label and 4 to the other's nested label, so rows must not be summed.
    add(timings().depth >= 1 ? key + " (nested)" : key, timer.nsecsElapsed() / 1e6);
    return handled;
}

void LayoutTiming::add(const QString& key, double ms) {
    Total& t = timings().totals[key];
    ++t.n;
    t.ms += ms;
}

QString LayoutTiming::report() {
    std::vector<std::pair<QString, Total>> rows;
    for (auto it = timings().totals.cbegin(); it != timings().totals.cend(); ++it) rows.emplace_back(it.key(), it.value());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        // Equal totals fall back to the label, which keeps the order independent of the hash's
        // iteration order.
        return a.second.ms != b.second.ms ? a.second.ms > b.second.ms : a.first < b.first;
    });
    if (rows.size() > 25) rows.resize(25);
    QStringList lines;
    for (const auto& [key, t] : rows) lines << QString::asprintf("%8.1f ms %6d×  ", t.ms, t.n) + key;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace corvane
