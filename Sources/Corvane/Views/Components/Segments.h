#pragma once
// Two small segmented controls that follow the theme: text segments with an accent pill that slides to
// the chosen segment, and icon segments with an accent square and a tip per segment. The selection is
// the caller's: a click emits selected(value) and shows it; setSelection follows the caller.

#include <QVariant>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Theme/AgentTheme.h"

class QVariantAnimation;

namespace corvane {

class TextSegments final : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QVariant value;
        QString title;
        std::optional<std::string> icon;
    };
    TextSegments(std::vector<Option> options, QVariant selection, QWidget* parent = nullptr);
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
    std::vector<Option> options_;
    QVariant selection_;
    QRectF pill_;
    QVariantAnimation* anim_;
};


}  // namespace corvane
