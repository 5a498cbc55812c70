/*
 * Turns a widget into a reproducible image and judges that image against a stored PNG. A test
 * normally grabs with stillShot, which needs the widget's event loop to run on the calling thread,
 * and hands the result to matchesBaseline. That saves the shot, cuts and averages it as asked,
 * then either rewrites the baseline or passes both images to compareShots. On a mismatch the
 * counts from the comparison become the failure text and shotDiff paints the differing pixels.
 * Pixel loops here work on Format_ARGB32 copies, because they read scan lines as QRgb.
 */
#include "Support/ShotBaseline.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Corvane/Views/Components/AnimationGate.h"

namespace corvane::testing {

namespace {

// The largest single channel decides, not the sum: (10, 20, 30, 255) against (12, 20, 25, 255)
// gives 5, just over the default channel tolerance of 4. Alpha counts like a colour.
int channelStep(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// Expects 32-bit ARGB lines; another format would be misread through the QRgb cast. An image
// without pixels counts as opaque.
bool opaque(const QImage& argb) {
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255) return false;
    }
    return true;
}

// Opaque shots are kept without their alpha channel: a quarter less to store.
QImage storable(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    return opaque(argb) ? argb.convertToFormat(QImage::Format_RGB888) : argb;
}

// Unset, empty and "0" mean off; any other value, even "false", turns rewriting on.
bool updating() {
    const QByteArray v = qgetenv("TOVARIN_UPDATE_SHOTS");
    return !v.isEmpty() && v != "0";
}

}  // namespace

ShotComparison compareShots(const QImage& expected, const QImage& actual, const ShotTolerance& tolerance) {
    ShotComparison c;
    c.sameSize = expected.size() == actual.size();
    // The counts stay zero here, yet matches() is still false because it asks for sameSize first.
    if (!c.sameSize) return c;
    // A baseline stored as RGB888 comes back with alpha 255 throughout, so it compares evenly with
    // an opaque ARGB shot.
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const qint64 total = qint64(e.width()) * e.height();
    // The larger limit wins: 1920 x 1080 has 2073600 pixels, whose share of 1e-4 is 207.36, so 207
    // may differ; 200 x 100 would allow 2, so the floor of 8 applies.
    c.allowed = std::max<qint64>(tolerance.floor, qint64(std::floor(double(total) * tolerance.fraction)));
    c.patch = tolerance.patch;
    // Differing pixels per 8 x 8 cell; a window is 2 x 2 cells, so any patch up to 9 pixels across lies
    // wholly inside one window.
    const int cols = (e.width() + 7) / 8, rows = (e.height() + 7) / 8;
    std::vector<int> cells(std::size_t(cols) * std::size_t(rows), 0);
    // Starts inside out, so the first differing pixel sets all four edges.
    int x0 = e.width(), y0 = e.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < e.height(); ++y) {
        const auto* le = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        for (int x = 0; x < e.width(); ++x) {
            const int step = channelStep(le[x], la[x]);
            // Taken before the tolerance test, so it also reports steps small enough to be
            // accepted.
            c.worst = std::max(c.worst, step);
            if (step <= tolerance.channel) continue;
            ++c.differing;
            ++cells[std::size_t(y / 8) * std::size_t(cols) + std::size_t(x / 8)];
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    }
    // Cells past the right or bottom edge count as empty, so windows starting in the last column
    // or row need no special case.
    auto cell = [&](int cx, int cy) {
        return cx < cols && cy < rows ? cells[std::size_t(cy) * std::size_t(cols) + std::size_t(cx)] : 0;
    };
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < cols; ++cx)
            c.densest = std::max(c.densest, cell(cx, cy) + cell(cx + 1, cy) + cell(cx, cy + 1) + cell(cx + 1, cy + 1));
    // Both corners are inclusive. With no differing pixel the rectangle stays null instead of
    // taking the inside-out start values.
    if (c.differing) c.bounds = QRect(QPoint(x0, y0), QPoint(x1, y1));
    return c;
}

QImage shotDiff(const QImage& expected, const QImage& actual, int channel) {
    if (expected.size() != actual.size()) return actual;
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    QImage out = actual.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        const auto* le = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        auto* lo = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (channelStep(le[x], lo[x]) > channel) {
                lo[x] = qRgb(255, 0, 0);
            } else {
                // Squeezes greys from 0..255 into 192..255, so even black strokes turn pale and
                // the red stands out. Overwriting in place is fine, since a pixel is compared
                // before it is replaced and no neighbour is read.
                const int grey = 192 + qGray(lo[x]) / 4;
                lo[x] = qRgb(grey, grey, grey);
            }
        }
    }
    return out;
}

QImage shotThumbnail(const QImage& image, int factor) {
    const QImage in = image.convertToFormat(QImage::Format_ARGB32);
    // Integer division drops the partial blocks: 1003 pixels at factor 8 give 125 columns, and the
    // last 3 pixels are left out.
    QImage out(in.width() / factor, in.height() / factor, QImage::Format_ARGB32);
    const int n = factor * factor;
    for (int y = 0; y < out.height(); ++y) {
        auto* lo = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            int r = 0, g = 0, b = 0, al = 0;
            for (int j = 0; j < factor; ++j) {
                const auto* li = reinterpret_cast<const QRgb*>(in.constScanLine(y * factor + j));
                for (int i = 0; i < factor; ++i) {
                    const QRgb p = li[x * factor + i];
                    r += qRed(p), g += qGreen(p), b += qBlue(p), al += qAlpha(p);
                }
            }
            // Adding n / 2 rounds to nearest: at factor 4 a sum of 40 over 16 pixels is 2.5 and
            // becomes 3.
            lo[x] = qRgba((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n, (al + n / 2) / n);
        }
    }
    return storable(out);
}

::testing::AssertionResult matchesBaseline(const QImage& shot, const QString& suite, const QString& name,
                                           ShotDetail detail, QRect area) {
    // The whole program run in one process beside the one-test runs writes its shots elsewhere.
    const QString outDir = qEnvironmentVariable("TOVARIN_SHOTS_DIR", QStringLiteral(TOVARIN_ARTIFACTS)) + "/" + suite;
    QDir().mkpath(outDir);
    const QString shotFile = outDir + "/" + name + ".png";
    const QString comparedFile = outDir + "/" + name + ".compared.png";
    const QString diffFile = outDir + "/" + name + ".diff.png";
    // A diff left by an earlier failing run would speak for this one.
    QFile::remove(comparedFile);
    QFile::remove(diffFile);
    if (shot.isNull()) return ::testing::AssertionFailure() << name.toStdString() << ": the grab is empty";
    // Saved before any verdict, so a passing or updating run leaves its shot too.
    if (!shot.save(shotFile)) return ::testing::AssertionFailure() << "cannot write " << shotFile.toStdString();

    const int factor = detail == ShotDetail::full ? 1 : detail == ShotDetail::thumbnail ? 4 : 8;
    // The area is in pixels of the full shot and is cut before averaging, whereas the bounds in a
    // failure message count pixels of the averaged part.
    QImage compared = area.isEmpty() ? shot : shot.copy(area);
    if (factor > 1) compared = shotThumbnail(compared, factor);
    const QString baseDir = QDir::cleanPath(QStringLiteral(TOVARIN_FIXTURES) + "/shots/" + suite);
    const QString baseFile = baseDir + "/" + name + ".png";
    // Returns before the old baseline is read, so a missing or wrongly sized one can be replaced.
    if (updating()) {
        QDir().mkpath(baseDir);
        // Compression level 9: baselines are written seldom and kept in the repository.
        if (!storable(compared).save(baseFile, "PNG", 0))
            return ::testing::AssertionFailure() << "cannot write " << baseFile.toStdString();
        return ::testing::AssertionSuccess();
    }
    const QImage baseline(baseFile);
    // Null for a file that is absent and for one that does not decode.
    if (baseline.isNull())
        return ::testing::AssertionFailure() << "no baseline " << baseFile.toStdString() << " for " << shotFile.toStdString()
                                             << " (TOVARIN_UPDATE_SHOTS=1 writes it)";
    const ShotComparison c = compareShots(baseline, compared);
    if (c.matches()) return ::testing::AssertionSuccess();

    auto failure = ::testing::AssertionFailure() << suite.toStdString() << "/" << name.toStdString() << ": ";
    if (factor > 1) failure << "(averaged over " << factor << " x " << factor << " pixels) ";
    if (!area.isEmpty()) failure << "(the part at " << area.x() << "," << area.y() << ") ";
    if (!c.sameSize) {
        failure << "size " << compared.width() << "x" << compared.height() << ", baseline " << baseline.width() << "x"
                << baseline.height();
    } else {
        failure << c.differing << " pixels differ (at most " << c.allowed << " may), " << c.densest
                << " of them in one 16 x 16 patch (at most " << c.patch << " may), largest step " << c.worst
                << ", within x " << c.bounds.left() << ".." << c.bounds.right() << ", y " << c.bounds.top() << ".."
                << c.bounds.bottom();
    }
    QString what = "shot " + shotFile;
    // At full detail without an area the compared image is the shot itself, already on disk.
    if (factor > 1 || !area.isEmpty()) {
        compared.save(comparedFile);
        what += ", compared part " + comparedFile;
    }
    // With unequal sizes shotDiff would just hand back the compared image, so no diff is written.
    if (c.sameSize) {
        shotDiff(baseline, compared).save(diffFile);
        what += ", diff " + diffFile;
    }
    return failure << "; " << what.toStdString() << ", baseline " << baseFile.toStdString();
}

QImage stillShot(QWidget* widget) {
    const bool reduced = ReduceMotion::enabled();
    // Closes every animation gate: sparks show their first frame, pulses and backdrop fades stop.
    ReduceMotion::setEnabled(true);
    // Collected first and held by QPointer, because jumping one animation to its end can run
    // handlers that delete others, or delete itself when it stops. Children of a group are left to
    // the group, which drives their time. Endless loops have a loop count of -1 and no end to jump
    // to, so they are skipped.
    std::vector<QPointer<QAbstractAnimation>> running;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QAbstractAnimation* a : top->findChildren<QAbstractAnimation*>())
            if (!a->group() && a->state() == QAbstractAnimation::Running && a->loopCount() > 0) running.emplace_back(a);
    for (const QPointer<QAbstractAnimation>& a : running)
        if (a) a->setCurrentTime(a->totalDuration());
    // Repeated because handling events or deleting widgets can post further events.
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        // Without a running event loop nothing else deletes them: a card already closed would be shot.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const QImage image = widget->grab().toImage();
    // Must come after the grab, or the gates would open again before the picture is taken.
    ReduceMotion::setEnabled(reduced);
    return image;
}

void fitToHint(QWidget* widget) {
    // Stops after three turns in a row in which the size already equalled the hint, since a layout
    // can change the hint a turn late. The cap of 16 ends the loop for a widget whose hint keeps
    // moving.
    for (int turn = 0, still = 0; turn < 16 && still < 3; ++turn) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        still = widget->size() == widget->sizeHint() ? still + 1 : 0;
        widget->resize(widget->sizeHint());
    }
}

}  // namespace corvane::testing
