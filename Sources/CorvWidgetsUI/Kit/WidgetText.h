#pragma once
// Text wrapped to a width within a line limit: the lines that fit, the last one ending in "…" when
// the text goes on, so a cut never falls unseen through a word or the middle of a line.

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace corvwidgets::WidgetText {

// The lines of `text` wrapped at word boundaries to `width`, at most `limit` of them.
QStringList wrapped(const QString& text, const QFont& font, double width, int limit);
// Draws `wrapped` lines from the top left of `rect`, one line spacing apart, in the painter's pen.
void paint(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, int limit);

}  // namespace corvwidgets::WidgetText
