/*
 * Maps the settings' enum values to their texts and back, applies the chosen light or dark look to
 * the whole application, and finds the terminal programs on this machine. The texts work in both
 * directions: rawValue() gives them and the FromRaw functions search for the same ones. For
 * terminals, one ordered table serves both the search for an installed program and the lookup of a
 * program's launch arguments.
 */
#include "Corvane/Store/SettingsChoices.h"
#include "Corvane/Store/AppearanceCycle.h"

#include "CorvaneTheme/Appearance.h"

#include <QApplication>
#include <QFileInfo>
#include <QPalette>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>

namespace corvane {

// appearanceModeFromRaw() compares with these exact texts, so after changing one, the old text is
// no longer recognised. A value outside the enumerators reads as "System".
std::string_view rawValue(AppearanceMode v) {
    switch (v) {
        case AppearanceMode::system: return "System";
        case AppearanceMode::light: return "Light";
        case AppearanceMode::dark: return "Dark";
    }
    return "System";
}

std::string_view rawValue(MenuBarMetric v) {
    switch (v) {
        case MenuBarMetric::tightestLimit: return "Tightest limit";
        case MenuBarMetric::twoLimits: return "Two limits";
        case MenuBarMetric::everyAccount: return "Every account's limit";
        case MenuBarMetric::working: return "Agents working";
        case MenuBarMetric::todayCost: return "Today's cost";
        case MenuBarMetric::iconOnly: return "Icon only";
    }
    return "Tightest limit";
}

// Besides identifying the setting, this text is the terminal name that SessionScreenState puts in
// its snapshot.
std::string_view rawValue(TerminalApp v) {
    switch (v) {
        case TerminalApp::terminal: return "Terminal";
        case TerminalApp::iterm: return "iTerm";
        case TerminalApp::ghostty: return "Ghostty";
        case TerminalApp::warp: return "Warp";
    }
    return "Terminal";
}

// Compares through rawValue(), so there is no second table to keep in step. The match is exact and
// case-sensitive: "Dark" is found, "dark" gives none. A value missing from the `all` array is not
// found either.
template <class E, size_t N>
static std::optional<E> fromRaw(const std::array<E, N>& all, std::string_view raw) {
    for (E e : all)
        if (rawValue(e) == raw) return e;
    return std::nullopt;
}

std::optional<AppearanceMode> appearanceModeFromRaw(std::string_view raw) { return fromRaw(allAppearanceModes, raw); }
std::optional<MenuBarMetric> menuBarMetricFromRaw(std::string_view raw) { return fromRaw(allMenuBarMetrics, raw); }
std::optional<TerminalApp> terminalAppFromRaw(std::string_view raw) { return fromRaw(allTerminalApps, raw); }

// Cycles system, light, dark and back to system, so three steps return to the start.
AppearanceMode nextAppearance(AppearanceMode mode) {
    switch (mode) {
        case AppearanceMode::system: return AppearanceMode::light;
        case AppearanceMode::light: return AppearanceMode::dark;
        case AppearanceMode::dark: return AppearanceMode::system;
    }
    return AppearanceMode::system;
}


static QPalette darkPalette() {
    QPalette p;
    const QColor window(0x1f, 0x1f, 0x23), base(0x17, 0x17, 0x1a), text(0xe8, 0xe8, 0xec);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x92));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x6f, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6c, 0x9e, 0xff));
    // Colours set without a group apply to every group, so the disabled ones have to be set after
    // the general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x78));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x78));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x78));
    return p;
}

void applyAppearance(AppearanceMode mode) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication, for example under a plain QCoreApplication, there is no style or
    // palette to set.
    if (!app) return;
    // The system's preference is asked for only in system mode; an explicit choice ignores it.
    const bool dark = mode == AppearanceMode::dark || (mode == AppearanceMode::system && systemPrefersDark());
    if (QStyle* fusion = QStyleFactory::create("Fusion")) {
        // setStyle() takes ownership of the new style. When Fusion is already in use the new
        // object is not handed over, so it has to be deleted here.
        if (QString(app->style()->name()).compare("fusion", Qt::CaseInsensitive) != 0) app->setStyle(fusion);
        else delete fusion;
    }
    // Comes after the style change, because the light palette is the standard palette of the style
    // now in use.
    app->setPalette(dark ? darkPalette() : app->style()->standardPalette());
    // System mode clears the forced appearance; the other two modes force the one that matches the
    // palette just set.
    if (mode == AppearanceMode::system) AppearanceState::shared().setForced(std::nullopt);
    else AppearanceState::shared().setForced(dark ? Appearance::dark : Appearance::light);
}

namespace Terminals {

// The order is the priority: locate() takes the first entry that is installed. With only konsole
// and xterm present it picks konsole. Each entry holds up to two arguments, with nullptr for an
// unused place; kitty and foot have none, wezterm has two.
const std::array<TerminalCandidate, 12>& candidates() {
    static const std::array<TerminalCandidate, 12> table{{
        {"x-terminal-emulator", {"-e", nullptr}},
        {"gnome-terminal", {"--", nullptr}},
        {"konsole", {"-e", nullptr}},
        {"xfce4-terminal", {"-x", nullptr}},
        {"kitty", {nullptr, nullptr}},
        {"alacritty", {"-e", nullptr}},
        {"wezterm", {"start", "--"}},
        {"foot", {nullptr, nullptr}},
        {"ghostty", {"-e", nullptr}},
        {"tilix", {"-e", nullptr}},
        {"terminator", {"-x", nullptr}},
        {"xterm", {"-e", nullptr}},
    }};
    return table;
}

// Expects the bare executable name, not a path. warp-terminal is matched separately because it is
// not in the table, so the general Terminal choice does not pick it.
std::optional<TerminalCandidate> candidate(const QString& executableName) {
    for (const auto& c : candidates())
        if (executableName == QLatin1String(c.executable)) return c;
    if (executableName == "warp-terminal") return TerminalCandidate{"warp-terminal", {nullptr, nullptr}};
    return std::nullopt;
}

static std::optional<QString> find(const char* name) {
    // Searches the directories of PATH and returns an empty string when nothing executable is
    // found, which becomes none here.
    QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

// The general Terminal choice tries the whole table, while Ghostty and Warp look for their own
// program and do not fall back to another. iTerm gives none, so isInstalled() is false for it.
std::optional<QString> locate(TerminalApp app) {
    switch (app) {
        case TerminalApp::terminal:
            for (const auto& c : candidates())
                if (auto p = find(c.executable)) return p;
            return std::nullopt;
        case TerminalApp::iterm: return std::nullopt;
        case TerminalApp::ghostty: return find("ghostty");
        case TerminalApp::warp: return find("warp-terminal");
    }
    return std::nullopt;
}

// Searches again at each call, so a terminal installed while the application runs is noticed.
bool isInstalled(TerminalApp app) { return locate(app).has_value(); }

}  // namespace Terminals

}  // namespace corvane
