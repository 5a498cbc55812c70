#pragma once
// The app's fonts by size, weight and design, from the bundled faces so that metrics are the same on
// every machine: Inter for the system font (also standing in for the rounded design, which no bundled
// face offers), JetBrains Mono for the monospaced design, the desktop's serif for the serif design.
//
// Sizes are points of the design (one point is one device-independent pixel), so a 13 pt label is 13
// logical pixels tall whatever the screen's DPI. The sizes views use are named in Metrics.

#include "CorvaneTheme/AgentTheme.h"

#include <QFont>

namespace corvane {

enum class Weight { light, regular, medium, semibold, bold, heavy };

namespace Fonts {
// Registers the bundled faces with the font database, once, from any thread once the application
// object exists; a caller that comes while another thread registers them registers the faces that
// thread has not reached and waits for those under way. The app calls it on a worker at start, beside
// building its window; font() calls it too, so tests and tools need not.
void loadBundled();
// Whether the bundled faces were registered (false when the font database refused them).
bool bundledLoaded();
QFont font(double points, Weight weight = Weight::regular, FontDesign design = FontDesign::standard);
inline QFont mono(double points, Weight weight = Weight::regular) {
    return font(points, weight, FontDesign::monospaced);
}
QFont::Weight qtWeight(Weight weight);
}  // namespace Fonts

}  // namespace corvane
