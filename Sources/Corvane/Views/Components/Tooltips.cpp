/*
 * Passes the widget and its text straight to Tooltips::attach.
 */
#include "Corvane/Views/Components/Tooltips.h"

#include "Corvane/Views/Overlay/AppTooltips.h"

namespace corvane {

void tip(QWidget* widget, const QString& text) { Tooltips::attach(widget, text); }

}  // namespace corvane
