#include "Views/Components/Tooltips.h"

#include "Views/Overlay/AppTooltips.h"

namespace corvane {

void tip(QWidget* widget, const QString& text) { Tooltips::attach(widget, text); }

}  // namespace corvane
