/*
 * Passes a link to a replaceable opener and raises a warning toast on the active window when that
 * fails.
 */
#include "Corvane/Views/Components/OpenExternal.h"

#include <QApplication>
#include <QDesktopServices>

#include "Corvane/Views/Overlay/Toaster.h"

namespace corvane {

namespace {
std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> o;
    return o;
}
}  // namespace

void setExternalOpener(std::function<bool(const QUrl&)> o) { opener() = std::move(o); }

bool openExternal(const QUrl& url) {
    // An invalid or scheme-less URL is not handed over and counts as a failure; an empty opener
    // falls back to the desktop's.
    const bool opened = url.isValid() && !url.scheme().isEmpty() &&
                        (opener() ? opener()(url) : QDesktopServices::openUrl(url));
    if (!opened) {
        if (Toaster* toaster = Toaster::of(QApplication::activeWindow()))
            toaster->show(QStringLiteral("Couldn’t open ") + url.toDisplayString(), Toaster::Kind::warning);
    }
    return opened;
}

}  // namespace corvane
