#pragma once
// Widths of text and symbols and line heights as strips and menus lay them out, cached because the
// same few labels are measured over and over; and the key the caches (and the strips' shaped lines)
// are looked up by. Thread-safe.

#include <QFont>
#include <QRgb>
#include <QString>
#include <string>

#include "CorvaneTheme/Fonts.h"

namespace corvane {

// A text (or symbol name) at a size, weight and face, with a colour where the cached thing has one.
struct TextKey {
    QString text;
    int size;  // hundredths of a point
    int weight;
    bool mono;
    QRgb rgba = 0;
    bool operator==(const TextKey&) const = default;
};
struct TextKeyHash {
    size_t operator()(const TextKey& k) const;
};

// The system or monospaced font at a size and weight.
QFont textFont(double size, Weight weight, bool mono);

namespace Metrics {
// Width of the text in the system (or monospaced) font, rounded up; the cache is emptied whole when it
// holds more than 20000 entries and a new one is to be added.
double width(const QString& text, double size, Weight weight, bool mono);
// Width of a symbol, rounded up (its point size for an unknown name, which is stored all the same).
double symbolWidth(const std::string& name, double size, Weight weight);
// Line height (ascent + descent + leading) of the font, rounded up.
double lineHeight(double size, Weight weight, bool mono);
size_t widthCount();
size_t symbolWidthCount();
}  // namespace Metrics

}  // namespace corvane
