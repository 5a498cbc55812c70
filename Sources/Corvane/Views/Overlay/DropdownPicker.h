#pragma once
// A compact chip showing the current choice's title and an up-down chevron; pressing it opens the
// application's popup menu of all options with the current one checked (and highlighted), at least as
// wide as the chip. Choosing writes the option's value back (also when it is the current one).

#include <QAbstractButton>
#include <QFont>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Overlay/PopupMenu.h"

namespace corvane {

// The sizes of a dropdown chip; it is drawn on the theme's surface (elevated when hovered) with its
// border, the title in its text colour and the symbols muted.
struct DropdownPickerStyle {
    QFont label = Fonts::font(Metrics::Type::body, Weight::medium);
    int height = 32;
    double padX = 11;  // on each side
    double gap = Metrics::Space::s;
    double radius = Metrics::Radius::chip;
    double borderWidth = 0.7;
    double iconSize = Metrics::Icon::compact;
    double chevronSize = Metrics::Icon::tag;
};

class DropdownPickerBase : public QAbstractButton {
    Q_OBJECT
public:
    explicit DropdownPickerBase(std::optional<QString> icon, QWidget* parent = nullptr, DropdownPickerStyle style = {});
    QSize sizeHint() const override;
    // The title shown: the first option equal to the selection, else empty.
    virtual QString currentTitle() const = 0;
    virtual std::vector<PopupItem> items() = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<QString> icon_;
    DropdownPickerStyle style_;
    bool hover_ = false;
};

template <class Value>
class DropdownPicker final : public DropdownPickerBase {
public:
    using Options = std::vector<std::pair<Value, QString>>;
    DropdownPicker(std::function<Value()> get, std::function<void(const Value&)> set, Options options,
                   std::optional<QString> icon = std::nullopt, QWidget* parent = nullptr)
        : DropdownPickerBase(std::move(icon), parent), get_(std::move(get)), set_(std::move(set)),
          options_(std::move(options)) {}

    QString currentTitle() const override {
        const Value v = get_();
        for (const auto& [value, title] : options_) {
            if (value == v) return title;
        }
        return {};
    }
    std::vector<PopupItem> items() override {
        std::vector<PopupItem> out;
        const Value current = get_();
        for (const auto& [value, title] : options_) {
            PopupItem item = PopupItem::make(title, [set = set_, value = value] { set(value); });
            item.checked = value == current;
            out.push_back(std::move(item));
        }
        return out;
    }

private:
    std::function<Value()> get_;
    std::function<void(const Value&)> set_;
    Options options_;
};

}  // namespace corvane
