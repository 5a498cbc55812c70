#pragma once
// The scripted run's shared state and the small helpers its steps use: the shots folder, the capture
// flag the hang detector reads, PNG captures of the application's windows (in the order the
// application first showed them), the main window, whole-screen images, the run's log and the keyboard
// focus written into it, and where a rendered card ends in its image. The flag `scripted` and the
// current step's name live in Probe/DevProbe.h, so views can read them.
//
// Main thread only. Nothing here reports a failure: a window without an image, a file that cannot be
// written or a folder that does not exist are skipped, and the caller goes on.

#include <QImage>
#include <QString>
#include <vector>

#include "Corvane/Probe/DevProbe.h"

class QScreen;
class QWidget;

namespace corvane {
class AppModel;
}

namespace corvane::DebugSnapshots {

// Where every file of the run goes; empty until a run starts.
const QString& shotsDir();
void setShotsDir(QString dir);

// True while the run captures its windows: a long pass then is the capture's, not a stall.
bool capturing();
void setCapturing(bool on);

// Starts keeping the application's top-level windows in the order they were first shown (those shown
// already come first, the main window before the others). Idempotent.
void trackWindows();
// The kept windows that still exist, in that order (hidden ones too: their place names the files).
std::vector<QWidget*> windows();

// One PNG per visible window wider than 120: "<name>.png" for the first kept window, "<name>-w<i>.png"
// for the one at place i (so the numbers may have gaps).
void capture(const QString& name, const QString& dir);
// The whole screen as the display server shows it; a null image where it cannot be read (offscreen,
// Wayland).
QImage screenImage(QScreen* screen);
// The application's main window (the sidebar window); without one, the first visible ordinary window
// kept; none when there is neither.
QWidget* mainWindow();

// Appends the line and a line feed to "log.txt" in the shots folder.
void appendLog(const QString& line);
// Appends a line describing the keyboard focus, the palette and the selected agent's search.
void logResponder(const QString& label, AppModel& model);
// The line `logResponder` writes (for its tests and for steps that print it elsewhere).
QString responderLine(const QString& label, AppModel& model);

// How far down a rendered card reaches: the number of rows from the top to the lowest row whose middle
// pixel is more than 200 opaque (of 255), 0 when none is.
double cardBottom(const QImage& image);

// A test copy of the application unregisters itself before it quits where the desktop keeps such a
// registry; the desktop entry here is written by the installed copy only, so there is nothing to undo.
inline void forgetTestCopy() {}

}  // namespace corvane::DebugSnapshots

namespace corvane::DiagnosticsFiles {
// Appends the line and a line feed to the file (made when missing); a failure is ignored.
void appendLine(const QString& path, const QString& line);
// Replaces the file with the text, atomically; a failure is ignored.
void writeWhole(const QString& path, const QByteArray& bytes);
}  // namespace corvane::DiagnosticsFiles
