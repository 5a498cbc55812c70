#pragma once
// A chip that opens a popup menu under itself. Popup menus belong to the overlay layer; the dropdown
// reaches it through a callback given its own rectangle in window coordinates (origin top left), so that
// the menu opens 5 pt under it.

#include <QRect>
#include <functional>

#include "Corvane/Views/Components/ChipControl.h"

namespace corvane {

class AgentTheme;

struct PopupRequest {
    QRect anchor;       // the button's frame in window coordinates
    QWidget* window;
    const AgentTheme* theme;
};

class DropdownButton final : public ChipControl {
public:
    // `open` is the popup-menu service: it builds the current items and shows them under the anchor.
    DropdownButton(std::optional<std::string> icon, QString title, std::function<void(const PopupRequest&)> open,
                   QWidget* parent = nullptr);
    PopupRequest request() const;
    const QString& title() const { return title_; }

protected:
    std::vector<Part> parts() const override;
    // Return, Enter and Space open the menu, as a click does.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintBackground(QPainter& p, const QRectF& r) override;

private:
    std::optional<std::string> icon_;
    QString title_;
    std::function<void(const PopupRequest&)> open_;
};

}  // namespace corvane
