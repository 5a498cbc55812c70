/*
 * Turns the updater's activity, staged update, available release and notice into the words and
 * buttons the user sees. Nothing is stored: each call decides from its arguments, and the first
 * matching test wins. The line puts a running activity before a staged update, while the title and
 * the buttons put a staged update before a download or a check, so they can differ while another
 * release downloads. The buttons reuse the line's action to learn which notices call for a
 * download by hand.
 */
#include "Corvane/Store/UpdateLine.h"
#include "CorvaneTheme/QtString.h"

#include <cmath>

namespace corvane {

namespace {

using A = Updater::Activity::Kind;
using N = Updater::Notice::Kind;
using ludrel::InstallProblem;

}  // namespace

std::optional<UpdateLine> UpdateLine::make(const Updater::Activity& activity, const std::optional<ludrel::StagedUpdate>& staged,
                                           const std::optional<Updater::Notice>& notice) {
    switch (activity.kind) {
        case A::downloading: {
            QString text = "Downloading Tovarin " + q(activity.version) + "…";
            // Rounded down, so 0.999 reads 99% and 100% appears only once the progress reaches 1.
            // Before the first report progress is empty and the line carries no number.
            if (activity.progress) text += " " + QString::number(int64_t(std::floor(*activity.progress * 100))) + "%";
            return UpdateLine{text, std::nullopt, Kind::working, std::nullopt};
        }
        case A::verifying: return UpdateLine{"Checking Tovarin " + q(activity.version) + "…", std::nullopt, Kind::working, std::nullopt};
        case A::checking: return UpdateLine{"Checking for updates…", std::nullopt, Kind::working, std::nullopt};
        case A::restarting: return UpdateLine{"Restarting…", std::nullopt, Kind::working, std::nullopt};
        // Only idle goes on past the switch, so a staged update or a notice stays hidden from the
        // line while work is running.
        case A::idle: break;
    }
    if (staged)
        return UpdateLine{"Restart to update · Tovarin " + q(staged->version),
                          QString("Downloaded and checked. Quitting installs it too."), Kind::ready, Action::restart};
    if (!notice) return std::nullopt;
    const QString v = q(notice->version);
    switch (notice->kind) {
        case N::downloadFailed: return UpdateLine{"Couldn’t download Tovarin " + v + ". It tries again later.", {}, Kind::problem, {}};
        case N::notInstalled: return UpdateLine{"Tovarin " + v + " didn’t pass its checks, so it wasn’t installed.", {}, Kind::problem, {}};
        case N::diskFull: return UpdateLine{"Not enough disk space to download Tovarin " + v + ".", {}, Kind::problem, {}};
        case N::needsMacOS:
            return UpdateLine{"Tovarin " + v + " needs glibc " + q(notice->minimum) + " or later.", {}, Kind::problem, {}};
        case N::cantReplace:
            switch (notice->problem) {
                case InstallProblem::readOnly:
                case InstallProblem::translocated:
                    return UpdateLine{"Install Tovarin in a folder of your own to update it automatically.",
                                      "Or download Tovarin " + v + " from the website.", Kind::problem, Action::download};
                case InstallProblem::notWritable:
                    return UpdateLine{"Tovarin can’t update itself in this folder. Download the update from the website.",
                                      "Tovarin " + v + " is available.", Kind::problem, Action::download};
                // The action is download even when the version is empty; only the detail line
                // depends on it.
                case InstallProblem::missing:
                    // Outside an install of its own: the build tree, or a copy a package manager keeps.
                    // Without a version the feed could not be read, and nothing is said of a release.
                    return UpdateLine{"This copy of Tovarin doesn’t update itself. A copy under /usr updates with your "
                                      "package manager; otherwise download the update from the website.",
                                      v.isEmpty() ? std::nullopt : std::optional<QString>("Tovarin " + v + " is available."),
                                      Kind::problem, Action::download};
                case InstallProblem::inTrash:
                    return UpdateLine{"Tovarin is in the Trash. Install it in a folder of your own to update it automatically.",
                                      {}, Kind::problem, Action::download};
            }
            // Reached by a problem that has no case above. It gets no line at all, and without
            // this break it would be told that the app is up to date.
            break;
        case N::upToDate: return UpdateLine{"Tovarin is up to date.", {}, Kind::done, {}};
        case N::checkFailed: return UpdateLine{"Couldn’t check for updates. Check your connection and try again.", {}, Kind::problem, {}};
        case N::restartFailed:
            return UpdateLine{"Couldn’t install the update. Try Restart again, or download it from the website.", {},
                              Kind::problem, Action::download};
    }
    return std::nullopt;
}

QString updateSheetTitle(const Updater::Activity& activity, const std::optional<ludrel::StagedUpdate>& staged,
                         const std::optional<ludrel::UpdateRelease>& available, const std::optional<Updater::Notice>& notice) {
    // Tested before the staged update, which is still set while a restart applies it; the other
    // way round the title would stay at "is ready".
    if (activity.kind == A::restarting) return "Restarting…";
    // A staged update can be installed at once, so it keeps the title even if another release is
    // downloading or a check is running.
    if (staged) return "Tovarin " + q(staged->version) + " is ready";
    if (activity.kind == A::downloading || activity.kind == A::verifying) return "Downloading Tovarin " + q(activity.version);
    if (activity.kind == A::checking) return "Checking for updates…";
    if (available) return "Tovarin " + q(available->version) + " is available";
    // An upToDate notice falls through to the last line and reads the same as no notice.
    if (notice && notice->kind != N::upToDate) return "Software update";
    return "Tovarin is up to date";
}

std::vector<UpdateSheetButton> updateSheetButtons(const Updater::Activity& activity,
                                                  const std::optional<ludrel::StagedUpdate>& staged,
                                                  const std::optional<ludrel::UpdateRelease>& available,
                                                  const std::optional<Updater::Notice>& notice) {
    using R = UpdateSheetButton::Role;
    // The button stays in view but disabled, so a second click cannot ask for another restart.
    if (activity.kind == A::restarting) return {{R::restart, "Restart", false}};
    if (staged) return {{R::later, "Later"}, {R::restart, "Restart"}};
    if (activity.kind != A::idle) return {{R::hide, "Hide"}};
    if (available) return {{R::close, "Close"}, {R::download, "Download"}};
    if (notice) {
        // The activity is idle by now and the staged update is passed as empty, so the line
        // depends on the notice alone. A cantReplace or restartFailed notice with the download
        // action gives Close and Download, without a second list of such notices here.
        const auto line = UpdateLine::make(activity, std::nullopt, notice);
        if (line && line->action == UpdateLine::Action::download) return {{R::close, "Close"}, {R::download, "Download"}};
        // What is left can be tried again: downloadFailed, for example, has a line without an
        // action and gives Close and Try Again.
        if (notice->kind != N::upToDate) return {{R::close, "Close"}, {R::tryAgain, "Try Again"}};
    }
    return {{R::ok, "OK"}};
}

}  // namespace corvane
