#pragma once
// The entry through which a component gets the application's hover tip.

#include <QString>

class QWidget;

namespace corvane {

// Gives a widget the application's own hover tip (an empty text shows none) and sets its accessibility
// description to the text; it hands both to the overlay layer's tooltips, which leave the widget
// untouched when tips are switched off for benchmarks. Calling it again while the pointer is inside
// replaces the shown tip, which is how the strips give each of their items a tip of its own.
void tip(QWidget* widget, const QString& text);

}  // namespace corvane
