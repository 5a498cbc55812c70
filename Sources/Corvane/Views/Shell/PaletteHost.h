#pragma once
// The command palette's layer: a black 0.18 backdrop over the whole window and the palette 90 pt below
// the top, both only while the navigation's palette flag is on. The backdrop fades and the palette fades
// while it slides 8 pt down into place, both on the snappy spring, and go back the same way; a click on
// the backdrop closes it; a fresh palette is made for every opening. Once closed (its way out included)
// the layer takes no input.
//
// While open it holds the keyboard as a modal layer does: Tab goes round the palette's own controls, and
// focus that lands behind it (a window behind takes no keys) comes back to its field, unless the modal
// overlay above it holds something.

#include <QPointer>
#include <QWidget>
#include <memory>

class QVariantAnimation;

namespace corvane {

class AppModel;
class CommandPalette;
class NavigationState;
class PaletteModel;

// The palette's view of the root state: the feed's stores, the navigation's seed, opening a session and
// a second main window.
std::unique_ptr<PaletteModel> makePaletteModel(AppModel& model);

class PaletteHost final : public QWidget {
    Q_OBJECT
public:
    // `navigation` outlives the layer; `model` is what each palette opened here reads and does.
    PaletteHost(NavigationState& navigation, std::unique_ptr<PaletteModel> model, QWidget* parent);
    ~PaletteHost() override;
    // The palette of the current opening; none while closed (one on its way out is not it).
    CommandPalette* palette() const;
    // The backdrop's share of its full darkness, 0 to 1.
    double backdrop() const { return backdrop_; }
    QVariantAnimation* backdropAnimation() const { return backdropAnim_; }

    // Where the palette comes from and goes back to: 8 pt above its place.
    static constexpr double slide = -8;
    static constexpr int top = 90;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void settle();
    void holdFocus(QWidget* now);
    NavigationState& navigation_;
    std::unique_ptr<PaletteModel> paletteModel_;
    QPointer<CommandPalette> palette_;
    QPointer<CommandPalette> leaving_;
    QVariantAnimation* backdropAnim_;
    double backdrop_ = 0;
};

}  // namespace corvane
