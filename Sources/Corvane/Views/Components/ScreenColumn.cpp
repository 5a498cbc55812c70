/*
 * Builds a scrolling page inside a screen and hands back the scroll area and the empty row layout
 * to fill. It installs the screen's top-level layout, so the screen must not have one yet. Qt's
 * parent ownership covers everything created here; the returned struct owns nothing.
 */
#include "Corvane/Views/Components/ScreenColumn.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "Corvane/Views/Components/ThemedScroller.h"

namespace corvane {

ScreenColumn ScreenColumn::install(QWidget* screen, int maxWidth, int spacing) {
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(screen);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    installThemedScroller(scroll, themeOf(screen).accent.in(appearanceOf(screen)));

    // Created without a parent because setWidget() below takes ownership.
    auto* page = new QWidget;
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(28, 22, 28, 22);
    auto* column = new QWidget(page);
    // In a page 1000 wide the margins leave 944; with a maxWidth of 800 the column sits in the
    // middle with 72 spare on each side.
    column->setMaximumWidth(maxWidth);
    centre->addWidget(column);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    scroll->setWidget(page);
    page->setAutoFillBackground(false);  // setWidget turns it on
    return {scroll, rows};
}

}  // namespace corvane
