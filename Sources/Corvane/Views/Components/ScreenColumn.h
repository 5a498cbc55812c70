#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace corvane {

// The page of a dashboard-like screen (Overview, Usage): a frameless, vertically scrolling area
// that fills `screen` with the app's themed bar, over a column centred in it and no wider than
// `maxWidth`. The screen adds its sections to `rows`. The page paints no ground of its own, so the
// window's shows through.
struct ScreenColumn {
    QScrollArea* scroll = nullptr;
    QVBoxLayout* rows = nullptr;

    static ScreenColumn install(QWidget* screen, int maxWidth, int spacing);
};

}  // namespace corvane
