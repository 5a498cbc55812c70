#pragma once
// Screens shown and shot the way the app draws them: a theme, an appearance and the palette the app
// gives a window, then one shot per appearance named "<name>-light" or "<name>-dark".
//
// The dark shot repeats the strokes of the light one in other colours, so its baseline is kept one
// step coarser (see ShotBaseline.h): full light with a thumbnail dark, or a thumbnail light with a
// coarse dark.

#include <QSize>
#include <QString>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "Support/ShotBaseline.h"

class QWidget;

namespace corvane::testing {

// Shows `view` at `size` in `theme` and `appearance` and lets the event loop run until the first
// layout and paint are done.
void showThemed(QWidget& view, const AgentTheme& theme, Appearance appearance, QSize size);

// Compares a still shot of `view` with the baseline <suite>/<name>-light|dark, the light one at
// `lightDetail` and the dark one a step coarser.
void expectThemedShot(QWidget& view, const QString& suite, const QString& name, Appearance appearance,
                      ShotDetail lightDetail);

}  // namespace corvane::testing
