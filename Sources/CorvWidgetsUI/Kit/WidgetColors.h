#pragma once
// The widgets' colours: a palette's gradient and accent for one appearance, and the five fixed state
// colours. Every colour goes through the app's one hex rule (hexColor); nothing here fails or keeps
// state beyond the tones, made once.

#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QColor>
#include <vector>

namespace corvwidgets {

// The appearance's list (dark or light) in order; the brand colour alone when that list is empty, so
// the result is never empty.
std::vector<QColor> gradient(const WidgetSnapshot::Palette& palette, bool dark);
// The accent pair's entry for the appearance when the pair is complete (exactly two entries), else
// the first gradient colour.
QColor accentColor(const WidgetSnapshot::Palette& palette, bool dark);

namespace Tone {
QColor running();  // a running session, the working count, the working list's mark
QColor waiting();  // a tool is running
QColor open();     // the session waits for the user
QColor warning();  // a limit window used 75 % or more
QColor danger();   // a limit window used 90 % or more
// The colour of a limit figure: danger from 90, warning from 75 (on the unrounded value), else none.
std::optional<QColor> forPercent(double percent);
}  // namespace Tone

}  // namespace corvwidgets
