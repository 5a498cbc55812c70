#pragma once
// One session as a painted line of the dashboard's compact list: the live mark, the title over a detail
// line (the folder cut at its start so its end stays in view, the branch, and a mark for a transcript
// the agent deleted), then fixed columns of account, model, prompts, tokens, cost and last activity,
// and the star. The list paints the lines; a line's tooltips (the whole title when it is cut, the help
// of the deleted mark) are found by the pointer's place in it.

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <string>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Agent/SessionCardContent.h"

class QPainter;
class QWidget;

namespace corvane {

// The sizes of a line of the compact list: its marks, columns and two lines of text; the inks come from
// the theme.
struct DashboardRowStyle {
    double height = 52;
    double radius = Metrics::Radius::row;
    double padLeft = 14;
    double padRight = 8;
    double gap = 12;           // between the marks, the columns and the text
    double selectMark = Metrics::Icon::medium;
    double selectColumn = 24;  // the selection mark and the room after it
    double liveFrame = 16;
    double liveDot = 6;
    double idleDot = 6;        // the plain dot of a session that is not live
    double star = Metrics::Icon::medium;
    QFont columnFont = Fonts::mono(Metrics::Type::footnote);
    QFont promptsFont = Fonts::font(Metrics::Type::footnote);
    double ageWidth = 80;
    double costWidth = 56;
    double tokensWidth = 60;
    double promptsWidth = 72;
    QFont modelFont = Fonts::font(Metrics::Type::footnote, Weight::medium);
    QFont accountFont = Fonts::font(Metrics::Type::footnote, Weight::medium);
    double accountMaxWidth = 120;
    double accountDot = 6;
    double accountDotGap = 5;
    QFont titleFont = Fonts::mono(Metrics::Type::label, Weight::semibold);
    double titleTop = 9;
    double titleHeight = 18;
    double titleMinWidth = 20;
    QFont detailFont = Fonts::mono(Metrics::Type::footnote);
    double detailGap = 2;  // between the title and the detail line
    double detailHeight = 15;
    double detailSpacing = 8;  // between the folder, the branch and the deleted mark
    double detailSymbol = 10;
    double detailSymbolGap = 4;
    double branchShare = 0.4;  // the most of the detail line the branch takes
};

namespace SessionRow {

// Where a line's parts lie in its rectangle.
struct Layout {
    QRectF title;
    bool titleCut = false;
    QString folder;  // the folder as shown, "~" for the home folder; may be empty
    QRectF folderRect;
    QString branch;  // "⎇ " and the branch; empty without one
    QRectF branchRect;
    QRectF removedRect;  // the deleted mark, empty unless the transcript is gone
};
Layout layout(const SessionCardValue& v, const QRectF& rect, const DashboardRowStyle& style);
// The star's place at the line's right end.
QRectF starRect(const QRectF& rect, const DashboardRowStyle& style);

// Paints the line into `rect`, in `owner`'s theme and appearance.
void paint(QPainter& p, const SessionCardValue& v, const QRectF& rect, bool hovered, bool focused, const DashboardRowStyle& style,
           const QWidget* owner);

// The tip for the pointer at `at` in a line painted into `rect`: the whole title over a cut title, the
// deleted mark's help over it (`agentName` names the agent in it), else empty.
QString tipAt(const SessionCardValue& v, const QRectF& rect, const QPointF& at, const DashboardRowStyle& style,
              const std::optional<std::string>& agentName);

inline const QString kRemovedText = QStringLiteral("transcript deleted");

}  // namespace SessionRow

}  // namespace corvane
