#pragma once
// The command palette's layer: a black 0.18 backdrop over the whole window and the palette 90 pt below
// the top, both only while the navigation's palette flag is on. A click on the backdrop closes it; a fresh
// palette is made for every opening. While closed the layer takes no input.

#include <QPointer>
#include <QWidget>
#include <memory>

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
    CommandPalette* palette() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    NavigationState& navigation_;
    std::unique_ptr<PaletteModel> paletteModel_;
    QPointer<CommandPalette> palette_;
};

}  // namespace corvane
