#pragma once
// Chip-shaped controls for filter bars and tool rows: the chip background in its four looks, the dropdown
// that opens a popup menu under itself, the check toggle and the chip button.
//
// Popup menus belong to the overlay layer; the dropdown reaches it through a callback given its own
// rectangle in window coordinates (origin top left), so that the menu opens 5 pt under it.

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"

#include <QAbstractButton>
#include <functional>
#include <optional>
#include <string>

class QVariantAnimation;

namespace corvane {

namespace ChipBackground {
// Radius 9, 0.7 pt inside border: surface/border, elevated/border when hovered, tint (else accent) at 17 %
// (24 % hovered) without a border when active.
void paint(QPainter& p, const QRectF& rect, const AgentTheme& theme, Appearance appearance, bool hover, bool active,
           std::optional<QColor> tint = std::nullopt);
QColor fill(const AgentTheme& theme, Appearance appearance, bool hover, bool active, std::optional<QColor> tint);
}  // namespace ChipBackground

// Shared frame of the three chip controls: 32 pt high, 11 pt side padding, 6 pt between label parts.
class ChipControl : public QAbstractButton {
public:
    explicit ChipControl(QWidget* parent = nullptr);
    bool hovered() const { return hover_; }
    void setHoveredForTesting(bool on) { hover_ = on; update(); }
    QSize sizeHint() const override;

protected:
    struct Part {
        std::optional<std::string> symbol;
        QString text;
        QFont font;
        double symbolSize = 0;
        Weight symbolWeight = Weight::regular;
        QColor color;
    };
    virtual std::vector<Part> parts() const = 0;
    virtual void paintBackground(QPainter& p, const QRectF& r) = 0;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool hover_ = false;
};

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

protected:
    std::vector<Part> parts() const override;
    void paintBackground(QPainter& p, const QRectF& r) override;
    void showEvent(QShowEvent*) override;

private:
    std::optional<std::string> icon_;
    QString title_;
    std::function<void(const PopupRequest&)> open_;
};

class CheckToggle final : public ChipControl {
public:
    CheckToggle(QString title, bool on = false, QWidget* parent = nullptr);
    // The caller's flag changed: the look follows with a 0.12 s ease-out.
    void setOn(bool on);
    bool isOn() const { return isChecked(); }
    double onAmount() const { return amount_; }

protected:
    std::vector<Part> parts() const override;
    void paintBackground(QPainter& p, const QRectF& r) override;

private:
    QString title_;
    double amount_;
    QVariantAnimation* anim_;
};

class ChipButton final : public ChipControl {
public:
    ChipButton(QString title, std::optional<std::string> icon = std::nullopt, bool active = false,
               std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);
    void setActive(bool active);

protected:
    std::vector<Part> parts() const override;
    void paintBackground(QPainter& p, const QRectF& r) override;
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    std::optional<std::string> icon_;
    bool active_;
    std::optional<QColor> tint_;
};

}  // namespace corvane
