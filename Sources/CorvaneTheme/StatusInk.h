#pragma once
// The status colours the app and its widgets show outside any agent's palette: running (a live session, a
// finished step, an update ready), waiting (a session waiting on a tool), open (a session open and idle)
// and attention (no login, an update that could not be checked). Live badges carry their colour as hex
// text, so the text is kept beside the colour.

#include <QColor>
#include <string_view>

#include "CorvaneTheme/HexColor.h"

namespace corvane::StatusInk {

inline constexpr std::string_view runningHex = "#34C759";
inline constexpr std::string_view waitingHex = "#FFB020";
inline constexpr std::string_view openHex = "#0A84FF";
inline constexpr std::string_view attentionHex = "#FF9500";

inline QColor running() { return hexColor(runningHex); }
inline QColor waiting() { return hexColor(waitingHex); }
inline QColor open() { return hexColor(openHex); }
inline QColor attention() { return hexColor(attentionHex); }

}  // namespace corvane::StatusInk
