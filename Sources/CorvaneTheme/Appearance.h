#pragma once
// Light or dark: which side of every adaptive colour is drawn.
//
// The app's appearance setting lives with the app state; this file only holds what painting needs: the
// appearance in effect for the application (forced by the setting, or the desktop's own), and a per-widget
// override so that one window (or a contact sheet of both looks) can be drawn in the other appearance.

#include <QColor>
#include <QObject>
#include <optional>

class QWidget;

namespace corvane {

enum class Appearance { light, dark };

// A colour with a light and a dark side, both parsed once.
struct AdaptiveColor {
    QColor light;
    QColor dark;
    QColor in(Appearance a) const { return a == Appearance::dark ? dark : light; }
    bool operator==(const AdaptiveColor&) const = default;
};

// Parses both texts with hexColor once.
AdaptiveColor adaptiveColor(std::string_view light, std::string_view dark);

// The application-wide appearance. The settings code calls setForced with the user's choice ("Light",
// "Dark") or with none for "System", which then follows the desktop (the window palette's lightness).
class AppearanceState final : public QObject {
    Q_OBJECT
public:
    static AppearanceState& shared();
    void setForced(std::optional<Appearance> forced);
    std::optional<Appearance> forced() const { return forced_; }
    Appearance current() const;

Q_SIGNALS:
    void changed();

private:
    AppearanceState() = default;
    std::optional<Appearance> forced_;
};

// The appearance a widget draws in: the nearest "corvAppearance" override up its parent chain, else the
// application's.
Appearance appearanceOf(const QWidget* widget);
// Sets (or with none clears) the override of a widget and repaints it with its children.
void setAppearanceOverride(QWidget* widget, std::optional<Appearance> appearance);

}  // namespace corvane
