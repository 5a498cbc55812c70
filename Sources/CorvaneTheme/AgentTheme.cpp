/*
 * Turns lines of hex words into themes and finds the one that applies to a widget. parseLine
 * splits a line into a PaletteSpec, the constructor pairs a light and a dark spec into adaptive
 * colours, and the registry builds every theme on first use and keeps it for the rest of the
 * program. Widgets carry an override as a dynamic property holding a theme's address, which
 * themeOf looks for up the parent chain. The palette functions at the end carry the result over to
 * what Qt draws by itself.
 */
#include "CorvaneTheme/AgentTheme.h"

#include "CorvaneTheme/HexColor.h"
#include "Ludrel/Model/AgentTraits.h"

#include <QWidget>
#include <algorithm>
#include <memory>
#include <sstream>

namespace corvane {

using ludrel::AgentID;

// The length of 7 includes the "#": "#FFFFFF" with "B0" becomes "#FFFFFFB0". Text of any other
// length comes back unchanged, so a colour that already has alpha digits keeps its own.
std::string withAlpha(const std::string& hex, const char* alphaDigits) {
    return hex.size() == 7 ? hex + alphaDigits : hex;
}

AgentTheme::AgentTheme(std::string id_, FontDesign font, std::string glyph_, Backdrop backdrop_, PaletteSpec L,
                       PaletteSpec D)
    : id(std::move(id_)), displayFont(font), glyph(std::move(glyph_)), backdrop(backdrop_),
      lightSpec(std::move(L)), darkSpec(std::move(D)) {
    // The parameters L and D have been moved from by now, so the body must read the members.
    const PaletteSpec& l = lightSpec;
    const PaletteSpec& d = darkSpec;
    bg = adaptiveColor(l.bg, d.bg);
    // Only surface, elevated and inset get alpha digits, with separate values for light and dark;
    // the other roles use the hex text as it stands.
    surface = adaptiveColor(withAlpha(l.surface, "B0"), withAlpha(d.surface, "7A"));
    elevated = adaptiveColor(withAlpha(l.elevated, "DC"), withAlpha(d.elevated, "A6"));
    inset = adaptiveColor(withAlpha(l.inset, "A8"), withAlpha(d.inset, "A0"));
    border = adaptiveColor(l.border, d.border);
    borderStrong = adaptiveColor(l.borderStrong, d.borderStrong);
    text = adaptiveColor(l.text, d.text);
    text2 = adaptiveColor(l.text2, d.text2);
    muted = adaptiveColor(l.muted, d.muted);
    accent = adaptiveColor(l.accent, d.accent);
    accent2 = adaptiveColor(l.accent2, d.accent2);
    onAccent = adaptiveColor(l.onAccent, d.onAccent);
    success = adaptiveColor(l.success, d.success);
    warning = adaptiveColor(l.warning, d.warning);
    danger = adaptiveColor(l.danger, d.danger);
    // A theme with a gradient on one side only is outside the data model; the side that has stops then
    // pairs with the other side's accent so nothing indexes an empty list.
    size_t n = std::max(l.gradient.size(), d.gradient.size());
    // The shorter list repeats its last stop: with three light stops and two dark ones, the third
    // pair is light 2 with dark 1. When both are empty the loop does not run and the gradient has
    // no colours.
    for (size_t i = 0; i < n; ++i) {
        const std::string& ls = l.gradient.empty() ? l.accent : l.gradient[std::min(i, l.gradient.size() - 1)];
        const std::string& ds = d.gradient.empty() ? d.accent : d.gradient[std::min(i, d.gradient.size() - 1)];
        gradientColors.push_back(adaptiveColor(ls, ds));
    }
    // Copied after the loop, since the stops lead the chart colours. The app's own theme gets 3 +
    // 4 = 7.
    chart = gradientColors;
    chart.push_back(accent2);
    chart.push_back(success);
    chart.push_back(warning);
    chart.push_back(muted);
    std::string b = d.accent;
    // Taken from the dark side alone. These two pale accents give way to the first dark gradient
    // stop if there is one. The comparison is on exact text, so the same colour in lower case
    // would not match.
    if ((b == "#FFFFFF" || b == "#ECECF1") && !d.gradient.empty()) b = d.gradient[0];
    brand = hexColor(b);
}

QLinearGradient AgentTheme::gradient(const QRectF& rect, Appearance appearance) const {
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    size_t n = gradientColors.size();
    // Spreads the stops evenly: three land at 0, 0.5 and 1. A single stop is put at 0, as the
    // formula would divide zero by zero.
    for (size_t i = 0; i < n; ++i)
        g.setColorAt(n == 1 ? 0.0 : double(i) / double(n - 1), gradientColors[i].in(appearance));
    return g;
}

namespace {

// The app's own theme in each appearance: the fifteen role colours, then the gradient stops after the
// slash. The agents' themes are in their rows of the agent table, in the same form.
constexpr const char* kCorvLight =
    "F4F5F7 FFFFFF FFFFFF EEF0F3 E1E4E9 CDD2DA 111318 3C414B 575C68 4F46E5 0EA5E9 FFFFFF 15803D B45309 DC2626"
    " / 6366F1 0EA5E9 10B981";
// Both pieces of text join into one line, and the space before the slash matters: without it the
// slash would stick to the last role colour and the gradient would never start.
constexpr const char* kCorvDark =
    "0C0D10 15171C 1C1F26 0A0B0E 262A33 343945 F2F4F8 C3C8D2 8A919E 8B8CFF 38BDF8 0C0D10 34D399 FBBF24 F87171"
    " / 8B8CFF 38BDF8 34D399";

// Words are split at white space and get their "#" here, so the table leaves it out. Everything
// after a free-standing slash is a gradient stop, in any number.
PaletteSpec parseLine(const std::string& rest) {
    std::istringstream in(rest);
    std::vector<std::string> v;
    std::string word;
    bool afterSlash = false;
    PaletteSpec p;
    while (in >> word) {
        if (word == "/") {
            afterSlash = true;
            continue;
        }
        if (afterSlash) p.gradient.push_back("#" + word);
        else v.push_back("#" + word);
    }
    // Makes the fixed indexes below valid for any line: a short one is padded with empty strings,
    // and role words past the fifteenth are dropped. The position alone decides the role, so the
    // order of words in every theme line must match these assignments.
    v.resize(15);
    p.bg = v[0]; p.surface = v[1]; p.elevated = v[2]; p.inset = v[3]; p.border = v[4]; p.borderStrong = v[5];
    p.text = v[6]; p.text2 = v[7]; p.muted = v[8]; p.accent = v[9]; p.accent2 = v[10]; p.onAccent = v[11];
    p.success = v[12]; p.warning = v[13]; p.danger = v[14];
    return p;
}

// The case for standard leaves the switch and shares the final return with any value outside the
// enum. With no default label, a compiler that checks switches can point out a font added later.
FontDesign fontOf(ludrel::FontDesign font) {
    switch (font) {
        case ludrel::FontDesign::serif: return FontDesign::serif;
        case ludrel::FontDesign::rounded: return FontDesign::rounded;
        case ludrel::FontDesign::monospaced: return FontDesign::monospaced;
        case ludrel::FontDesign::standard: break;
    }
    return FontDesign::standard;
}

// Same shape as fontOf, with plain as the result for whatever has no case of its own.
AgentTheme::Backdrop backdropOf(ludrel::AgentLook::Backdrop backdrop) {
    using B = AgentTheme::Backdrop;
    switch (backdrop) {
        case ludrel::AgentLook::Backdrop::glow: return B::glow;
        case ludrel::AgentLook::Backdrop::grid: return B::grid;
        case ludrel::AgentLook::Backdrop::aurora: return B::aurora;
        case ludrel::AgentLook::Backdrop::dots: return B::dots;
        case ludrel::AgentLook::Backdrop::scanlines: return B::scanlines;
        case ludrel::AgentLook::Backdrop::plain: break;
    }
    return B::plain;
}

// The app's theme first, then one per agent in the order of AgentID.
const std::vector<std::unique_ptr<AgentTheme>>& registry() {
    // A function-local static is initialised once, even when several threads arrive together. The
    // themes sit behind unique_ptr, so their addresses stay put while the vector grows, and
    // callers may keep the references and pointers they get.
    static const auto themes = [] {
        std::vector<std::unique_ptr<AgentTheme>> out;
        out.push_back(std::make_unique<AgentTheme>("corvane", FontDesign::rounded, "rectangle.stack.fill",
                                                   AgentTheme::Backdrop::aurora, parseLine(kCorvLight),
                                                   parseLine(kCorvDark)));
        // The lookup by agent relies on this order: the theme for enum value k has to end up at
        // position k + 1.
        for (AgentID agent : ludrel::allAgentIDs()) {
            const ludrel::AgentLook& look = ludrel::agentTraits(agent).look;
            out.push_back(std::make_unique<AgentTheme>(std::string(ludrel::rawValue(agent)), fontOf(look.font),
                                                       look.glyph, backdropOf(look.backdrop), parseLine(look.light),
                                                       parseLine(look.dark)));
        }
        return out;
    }();
    return themes;
}

}  // namespace

namespace Themes {
const AgentTheme& corv() { return *registry().front(); }
const AgentTheme& of(AgentID agent) {
    // Position 0 is the app's theme, so agent value 0 maps to 1. A value past the end falls back
    // to the app's theme.
    const auto i = 1 + size_t(agent);
    return i < registry().size() ? *registry()[i] : corv();
}
const AgentTheme& of(const std::optional<AgentID>& agent) { return agent ? of(*agent) : corv(); }
std::vector<const AgentTheme*> all() {
    // The pointers do not own the themes; they stay valid because the registry keeps them.
    std::vector<const AgentTheme*> out;
    for (const auto& t : registry()) out.push_back(t.get());
    return out;
}
}  // namespace Themes

const AgentTheme& themeOf(const QWidget* widget) {
    // Starts at the widget itself, so its own override wins over a parent's. A null widget skips
    // the loop and gets the app's theme.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant v = w->property("corvTheme");
        // The property holds a bare address with no type check, so only setThemeOverride should
        // write it.
        if (v.isValid()) return *reinterpret_cast<const AgentTheme*>(v.value<quintptr>());
    }
    return Themes::corv();
}

void setThemeOverride(QWidget* widget, const AgentTheme* theme) {
    if (!widget) return;
    // An invalid QVariant removes a dynamic property, so clearing an override lets the parent
    // chain decide again. Only the address is stored: the theme must live as long as the override.
    widget->setProperty("corvTheme", theme ? QVariant::fromValue(reinterpret_cast<quintptr>(theme)) : QVariant());
    // Comes after the property is set, because it looks the theme up through themeOf.
    syncThemePalette(widget);
    widget->update();
    // findChildren goes through all levels, so deeper descendants that inherit the theme repaint
    // too.
    for (QWidget* child : widget->findChildren<QWidget*>()) child->update();
}

QPalette themePalette(const AgentTheme& t, Appearance a) {
    QPalette p;
    const QColor ground = t.bg.in(a), text = t.text.in(a), muted = t.muted.in(a);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase}) p.setColor(role, ground);
    p.setColor(QPalette::Base, t.inset.in(a));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        p.setColor(role, text);
    p.setColor(QPalette::ToolTipBase, t.elevated.in(a));
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Highlight, t.accent.in(a));
    p.setColor(QPalette::HighlightedText, t.onAccent.in(a));
    p.setColor(QPalette::Link, t.accent.in(a));
    // Must follow the loop above: setting a role without a group writes all groups, and would
    // overwrite the disabled text with the normal colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    return p;
}

void syncThemePalette(QWidget* widget) {
    if (!widget) return;
    // Only where the appearance differs from the application's can Qt's own palette disagree with the
    // theme: a screen drawn dark in a light application would otherwise be grabbed and labelled light.
    bool own = false;
    // An appearance override on the widget or on any ancestor counts. A theme override alone does
    // not lead to a palette of its own.
    for (const QWidget* w = widget; w && !own; w = w->parentWidget()) own = w->property("corvAppearance").isValid();
    if (own) widget->setPalette(themePalette(themeOf(widget), appearanceOf(widget)));
    else if (widget->testAttribute(Qt::WA_SetPalette)) widget->setPalette(QPalette());
}

}  // namespace corvane
