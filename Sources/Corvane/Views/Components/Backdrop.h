#pragma once
// The themed backdrop behind windows and overlay cards: the theme's background colour, a soft glow
// from its gradient and, for some themes, a faint texture that fades out downwards. WindowBackdrop
// cross-fades to a new theme in 0.45 s.
//
// Backdrops are static pictures: one is drawn per (theme, appearance, size) and kept as an image. A
// window-sized picture costs tens of milliseconds (most of it the first touch of its memory), so a
// new size starts its picture on a worker at once, and the paint that needs it takes it when it is
// done, or draws it itself when no worker has begun it yet. Workers hold only the picture's inputs and
// their result, never the widget. A window that knows its size before it is laid out has the memory
// of its first picture made ready beforehand (`reserve`).

#include "CorvaneTheme/AgentTheme.h"

#include <QLineF>
#include <QImage>
#include <QRectF>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QVariantAnimation;

namespace corvane {

namespace ThemedBackdrop {
// p0, p1, p2: first gradient stop (else accent), second stop (else accent2), last stop (else accent2).
std::array<AdaptiveColor, 3> palette(const AgentTheme& theme);
// The ground at the heart of each of the three glows: the backdrop at its most tinted, what text
// drawn straight on it (a section's caption) must still read against.
std::array<QColor, 3> glowGrounds(const AgentTheme& theme, Appearance appearance);
// The texture's elements for an area of w x h points.
std::vector<QLineF> gridLines(double w, double h);
std::vector<QRectF> dots(double w, double h);
std::vector<QRectF> scanlines(double w, double h);
// Colour, glow and texture of the theme over `rect` (textures and glow skipped with CV_PERF_FLATBG).
void paint(QPainter& p, const QRectF& rect, const AgentTheme& theme, Appearance appearance);
}  // namespace ThemedBackdrop

// Shows the backdrop of a theme and cross-fades when the theme's id changes. Lets every mouse event
// through to the widgets behind it.
class WindowBackdrop final : public QWidget {
    Q_OBJECT
public:
    explicit WindowBackdrop(const AgentTheme& theme, QWidget* parent = nullptr);
    ~WindowBackdrop() override;
    // Starts a fade to `theme` unless it has the current theme's id. While nobody can see the window
    // the new theme is shown at once.
    void setTheme(const AgentTheme& theme);
    // Memory for the first picture, of up to `size` points, made and touched on a worker now; the
    // first picture that fits in it is drawn into it.
    void reserve(QSize size);

    struct Layer {
        int id;
        const AgentTheme* theme;
        double opacity;
    };
    const std::vector<Layer>& layers() const { return layers_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    class Picture;
    class Memory;
    // The picture of `theme` at the current size, begun on a worker when `onWorker`; none made twice.
    std::shared_ptr<Picture> picture(const AgentTheme& theme, Appearance appearance, bool onWorker);
    std::vector<Layer> layers_;
    std::vector<QVariantAnimation*> fades_;
    class AnimationGate* gate_;
    std::vector<std::pair<QString, std::shared_ptr<Picture>>> cache_;
    std::shared_ptr<Memory> reserved_;
};

}  // namespace corvane
