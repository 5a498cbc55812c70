#pragma once
// A tooltip's pill drawn apart from the shared tip window, for offscreen samples: the same face,
// colours and wrapping, in the darkness asked for, sized to the text and never shown.

#include <QString>

class QWidget;

namespace corvane::Tooltips {

// A new widget without a parent (the caller owns it), already at its size; render it where needed.
QWidget* preview(const QString& text, bool dark);

}  // namespace corvane::Tooltips
