#pragma once
// Where the widgets' data lives and how a snapshot becomes bytes and back: the one contract between
// the application (the only writer) and the widget host (a reader).
//
// The folder is <support base>/Tovarin/Widgets, resolved the same way in both programs (the
// application's own HOME and XDG rules); the store never creates it, the writer does (mode 0700,
// files 0600, replaced atomically). Every member is static, keeps no state and may be used from any
// thread. Reading fails quietly: a missing, unreadable, oversized, truncated or foreign file is no
// snapshot.

#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvwidgets::WidgetStore {

// The widget kinds, in the order the host offers them; the first two are not insight widgets.
inline constexpr std::array<std::string_view, 9> kinds = {"limits", "working", "agents", "sessions", "today",
                                                          "projects", "year", "hours", "published"};
inline constexpr std::array<std::string_view, 2> islandKinds = {"limits", "working"};
inline constexpr std::string_view urlScheme = "tovarin";

// The widget host's name on the session bus and the call that makes it read the file again.
inline constexpr std::string_view reloadService = "com.quenmoor.Tovarin.Widgets";
inline constexpr std::string_view reloadPath = "/com/quenmoor/Tovarin/Widgets";
inline constexpr std::string_view reloadInterface = "com.quenmoor.Tovarin.Widgets";
inline constexpr std::string_view reloadMethod = "ReloadAllTimelines";
// The widget host's program, beside the application's.
inline constexpr std::string_view hostProgram = "tovarin-widgets";

// The most bytes read() takes; a snapshot is tens of kilobytes.
inline constexpr int64_t kMaxFileBytes = int64_t{8} << 20;

std::string directory();
std::string snapshotPath();
// "glyph-<agent>-dark.png" or "-light.png" in the folder.
std::string glyphFileName(std::string_view agent, bool dark);
std::string glyphPath(std::string_view agent, bool dark);

// Compact JSON with every object's keys sorted; dates as seconds since 1970. A number that is not
// finite never stops the write: an optional field holding one is left out, a required one is
// clamped (NaN to 0, infinities to the largest finite value), and the first such repair of the
// process is logged; text that is not UTF-8 is written with U+FFFD. So every snapshot encodes; the
// optional is the readers' contract, kept for the callers' one failure path.
std::optional<std::string> encode(const WidgetSnapshot& snapshot);
// All or nothing: a missing or null required key, a value of the wrong type, an unknown session
// state or text that is not JSON anywhere gives none. Unknown keys are ignored.
std::optional<WidgetSnapshot> decode(std::string_view bytes);
// decode() of the file at snapshotPath(); none when it cannot be read (not a regular file, larger
// than kMaxFileBytes, no permission) or decoded. Never blocks on a FIFO.
std::optional<WidgetSnapshot> read();
std::optional<WidgetSnapshot> readFile(const std::string& path);

}  // namespace corvwidgets::WidgetStore
