#pragma once
// Text segments that follow the theme: an accent pill slides to the chosen segment. The selection is
// the caller's: a click emits selected(value) and shows it; setSelection follows the caller.

#include <QVariant>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

class QVariantAnimation;

namespace corvane {

// The sizes of text segments: the track in the theme's surface with a border, the pill in its accent,
// titles in its secondary text (on-accent when chosen).
struct TextSegmentsStyle {
    QFont title = Fonts::font(Metrics::Type::callout, Weight::medium);
    QFont chosenTitle = Fonts::font(Metrics::Type::callout, Weight::semibold);
    double padX = 11;   // on each side of a segment's content
    double padY = 4.5;  // above and below the chosen title's line
    double inset = 2;   // between the track's edge and the segments, and between segments
    double trackRadius = 7.5;
    double pillRadius = 5.5;
    double borderWidth = 0.6;
    double iconSize = 10.5;
    double iconGap = 5;
};

class TextSegments final : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QVariant value;
        QString title;
        std::optional<std::string> icon;
    };
    TextSegments(std::vector<Option> options, QVariant selection, QWidget* parent = nullptr,
                 TextSegmentsStyle style = {});
    // Retitles the option at `index` (a count that follows the data); the pill follows its new width.
    void setTitle(int index, const QString& title);
    // Moves the pill; `animated` slides it with the snappy spring.
    void setSelection(const QVariant& value, bool animated = false);
    QVariant selection() const { return selection_; }
    int selectedIndex() const;      // -1 when no option has the value
    QRectF segmentRect(int index) const;
    QRectF pillRect() const { return pill_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void selected(const QVariant& value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    double segmentWidth(int index) const;
    double segmentHeight() const;
    TextSegmentsStyle style_;
    std::vector<Option> options_;
    QVariant selection_;
    QRectF pill_;
    QVariantAnimation* anim_;
};


}  // namespace corvane
