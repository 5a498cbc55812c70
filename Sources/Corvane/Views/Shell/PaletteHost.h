#pragma once
// The command palette's layer: a black 0.18 backdrop over the whole window and the palette 90 pt below
// the top, both only while the model's palette flag is on. A click on the backdrop closes it; a fresh
// palette is made for every opening. While closed the layer takes no input.

#include <QPointer>
#include <QWidget>
#include <memory>

namespace corvane {

class AppModel;
class CommandPalette;
class PaletteModel;

// The palette's view of the root state.
std::unique_ptr<PaletteModel> makePaletteModel(AppModel& model);

class PaletteHost final : public QWidget {
    Q_OBJECT
public:
    PaletteHost(AppModel& model, QWidget* parent);
    ~PaletteHost() override;
    CommandPalette* palette() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    AppModel& model_;
    std::unique_ptr<PaletteModel> paletteModel_;
    QPointer<CommandPalette> palette_;
};

}  // namespace corvane
