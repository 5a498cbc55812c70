#pragma once
// The application's one way to open a link outside it (a homepage, a release page, a link in a
// transcript): the desktop's program for the link's scheme. When no program takes it, the warning toast
// "Couldn't open <link>" says so instead of nothing happening.

#include <QUrl>
#include <functional>

namespace corvane {

// Opens `url`; false (after the toast) when it is not a valid link or no program opened it.
bool openExternal(const QUrl& url);

// Replaces the desktop's opener (tests; none: QDesktopServices). The opener returns whether it opened.
void setExternalOpener(std::function<bool(const QUrl&)> opener);

}  // namespace corvane
