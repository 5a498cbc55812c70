#pragma once
// The user's choices that the settings store keeps. Each raw text is both the stored form and the
// label the settings screen shows.

#include <QString>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class AppearanceMode { system, light, dark };
enum class MenuBarMetric { tightestLimit, twoLimits, everyAccount, working, todayCost, iconOnly };
// "Terminal" is the desktop's own terminal (the first found of the candidate table); "iTerm" is a
// choice a settings file may hold but no Linux desktop has, so resuming with it uses "Terminal".
enum class TerminalApp { terminal, iterm, ghostty, warp };

std::string_view rawValue(AppearanceMode v);
std::string_view rawValue(MenuBarMetric v);
std::string_view rawValue(TerminalApp v);
std::optional<AppearanceMode> appearanceModeFromRaw(std::string_view raw);
std::optional<MenuBarMetric> menuBarMetricFromRaw(std::string_view raw);
std::optional<TerminalApp> terminalAppFromRaw(std::string_view raw);

inline constexpr std::array<AppearanceMode, 3> allAppearanceModes{AppearanceMode::system, AppearanceMode::light,
                                                                  AppearanceMode::dark};
inline constexpr std::array<MenuBarMetric, 6> allMenuBarMetrics{
    MenuBarMetric::tightestLimit, MenuBarMetric::twoLimits, MenuBarMetric::everyAccount,
    MenuBarMetric::working,       MenuBarMetric::todayCost, MenuBarMetric::iconOnly};
inline constexpr std::array<TerminalApp, 4> allTerminalApps{TerminalApp::terminal, TerminalApp::iterm,
                                                            TerminalApp::ghostty, TerminalApp::warp};

// Applies the mode to the whole application: a light or dark palette and the forced appearance of
// the painted views; "System" follows the desktop's colour-scheme preference (freedesktop portal),
// light when the desktop says nothing. Does nothing before the application object exists.
void applyAppearance(AppearanceMode mode);
// The desktop's preference as the portal reports it: true for dark, false for light or no answer.
bool systemPrefersDark();

// One terminal program that can run a command: the executable and how it takes one.
struct TerminalCandidate {
    const char* executable;
    // Arguments put before the program to run (e.g. "-e", or "--" for gnome-terminal).
    std::array<const char*, 2> before;
};

namespace Terminals {
// The Linux terminals tried for "Terminal", in order of preference.
const std::array<TerminalCandidate, 12>& candidates();
// The path of the first installed executable of the terminal, or none.
std::optional<QString> locate(TerminalApp app);
// Whether the terminal can be found on PATH now (asked afresh on every call).
bool isInstalled(TerminalApp app);
// The candidate entry for an executable name, or none (ghostty, warp-terminal included).
std::optional<TerminalCandidate> candidate(const QString& executableName);
}  // namespace Terminals

}  // namespace corvane
