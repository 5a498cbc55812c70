#pragma once
// Screenshots checked against the baselines kept under Tests/fixtures/shots/<suite>/<name>.png.
//
// A shot is written to TOVARIN_ARTIFACTS/<suite>/<name>.png (TOVARIN_SHOTS_DIR in the environment, when set,
// stands for TOVARIN_ARTIFACTS) for review and compared with its baseline:
// the sizes must match exactly; a pixel differs when one of its channels moves by more than a small
// step (Qt's raster engine blends with different SIMD paths on different CPUs, which moves a channel by
// one or two), and the shot fails when more than a small share of its pixels differ or when differing
// pixels gather in one patch (a dot in another colour is a few dozen pixels together; noise is
// scattered). On failure the
// diff image (the shot greyed, differing pixels red) is written beside the shot and both are named in
// the message. With TOVARIN_UPDATE_SHOTS=1 in the environment every compared shot rewrites its
// baseline instead and passes.
//
// A baseline holds every pixel, or for a variant of a view whose strokes another baseline holds at full
// detail (the other appearance, another theme's colours, a real home's data) the shot box-averaged over
// 4 x 4 pixels (`thumbnail`: colours and layout, not single strokes) or, where the thumbnail of the
// same layout is kept too, over 8 x 8 (`coarse`: colours and blocks). Either costs a small part of the
// room a full baseline takes.
//
// Baselines are made by tests run one to a process, as CTest runs them: in one process after other
// tests, what those leave behind (hover, focus, a card still open) shows in the shots.
//
// A grab is made still first (`stillShot`): looping marks stop at their first frame, running fades and
// moves jump to their end and widgets closed with deleteLater are deleted, so two runs of a test give
// the same pixels.

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

namespace corvane::testing {

struct ShotTolerance {
    int channel = 4;         // largest channel step that still counts as the same pixel
    double fraction = 1e-4;  // share of the pixels that may differ
    int floor = 8;           // differing pixels always allowed, for small shots
    int patch = 8;           // most differing pixels in any 16 x 16 window (at steps of 8)
};

struct ShotComparison {
    bool sameSize = false;
    qint64 differing = 0;  // pixels over the channel step
    qint64 allowed = 0;
    int worst = 0;         // largest channel step seen
    int densest = 0;       // differing pixels in the 16 x 16 window that holds most
    int patch = 0;         // the most allowed there
    QRect bounds;          // of the differing pixels
    bool matches() const { return sameSize && differing <= allowed && densest <= patch; }
};

ShotComparison compareShots(const QImage& expected, const QImage& actual, const ShotTolerance& tolerance = {});
// `actual` greyed and faded, with the pixels over `channel` in red; `actual` itself when the sizes differ.
QImage shotDiff(const QImage& expected, const QImage& actual, int channel = ShotTolerance{}.channel);
// The image averaged over `factor` x `factor` blocks (a partial block at the edge is dropped), opaque
// images as RGB888, others as ARGB32.
QImage shotThumbnail(const QImage& image, int factor);

enum class ShotDetail { full, thumbnail, coarse };

// Writes the shot for review, then compares `area` of it (all of it when empty) with the baseline
// Tests/fixtures/shots/<suite>/<name>.png, or rewrites the baseline under TOVARIN_UPDATE_SHOTS=1.
::testing::AssertionResult matchesBaseline(const QImage& shot, const QString& suite, const QString& name,
                                           ShotDetail detail = ShotDetail::full, QRect area = {});

// `widget` grabbed with every animation at rest (see above); the animations run on afterwards.
QImage stillShot(QWidget* widget);

// `widget` resized to its size hint over as many turns of the event loop as its parts take to find
// their heights (each lays out at the width the last turn gave it), as a window that follows its
// content would be.
void fitToHint(QWidget* widget);

}  // namespace corvane::testing
