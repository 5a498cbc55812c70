#pragma once
// Themes: the app's own and one per agent, each a fixed set of role colours that adapt to light and dark.
//
// Views never hard-code theme colours: they ask the theme in effect where they are drawn (themeOf) for a
// role and resolve it against the appearance in effect (appearanceOf). Themes are built once, on first
// use, and are immutable afterwards, so any thread may read them.

#include "Ludrel/Model/AgentID.h"
#include "CorvaneTheme/Appearance.h"

#include <QLinearGradient>
#include <QPalette>
#include <array>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace corvane {

enum class FontDesign { standard, serif, rounded, monospaced };

// One appearance of a theme, colours as hex text in the form hexColor reads.
struct PaletteSpec {
    std::string bg, surface, elevated, inset, border, borderStrong, text, text2, muted, accent, accent2, onAccent;
    std::vector<std::string> gradient;
    std::string success, warning, danger;
    bool operator==(const PaletteSpec&) const = default;
};

class AgentTheme final {
public:
    enum class Backdrop { glow, grid, aurora, dots, scanlines, plain };

    AgentTheme(std::string id, FontDesign font, std::string glyph, Backdrop backdrop, PaletteSpec light,
               PaletteSpec dark);

    std::string id;
    FontDesign displayFont;
    std::string glyph;  // symbol name: the fallback mark and the empty-state symbol
    Backdrop backdrop;
    AdaptiveColor bg, surface, elevated, inset, border, borderStrong, text, text2, muted, accent, accent2, onAccent,
        success, warning, danger;
    std::vector<AdaptiveColor> gradientColors;  // light and dark paired by position
    std::vector<AdaptiveColor> chart;           // gradient stops, then accent2, success, warning, muted
    QColor brand;                               // the same in both appearances
    PaletteSpec lightSpec, darkSpec;

    // The theme gradient across `rect`, top-left to bottom-right.
    QLinearGradient gradient(const QRectF& rect, Appearance appearance) const;

    bool operator==(const AgentTheme& other) const { return id == other.id; }
};

// a(s, aa): the alpha digits appended only to a seven-character "#RRGGBB".
std::string withAlpha(const std::string& hex, const char* alphaDigits);

namespace Themes {
// The app's own theme ("corvane").
const AgentTheme& corv();
// The agent's theme; corv() when the table has none (cannot happen with the shipped table).
const AgentTheme& of(ludrel::AgentID agent);
// The agent's theme, or the app's own for a record that names no agent.
const AgentTheme& of(const std::optional<ludrel::AgentID>& agent);
// All 27 themes, the app's first, then the agents in registry order.
std::vector<const AgentTheme*> all();
}  // namespace Themes

// The theme a widget is drawn in: the nearest override up its parent chain, else Themes::corv().
const AgentTheme& themeOf(const QWidget* widget);
// Installs a theme for a widget and its children (none clears it) and repaints them.
void setThemeOverride(QWidget* widget, const AgentTheme* theme);

// The widget palette of a theme in one appearance: window and base from its background roles, texts
// from its text roles, so what Qt itself fills or writes (a grabbed window's ground, a label, a field)
// matches the colours the theme's own painting assumes.
QPalette themePalette(const AgentTheme& theme, Appearance appearance);
// A widget drawn in an appearance of its own (an override, not the application's) takes the palette
// of its theme in that appearance; otherwise it goes back to the application's palette. The overrides
// call this themselves.
void syncThemePalette(QWidget* widget);

}  // namespace corvane
