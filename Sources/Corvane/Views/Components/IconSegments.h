#pragma once
// A segmented control of symbols: one selected segment among a few.

#include <QVariant>
#include <QWidget>
#include <vector>

namespace corvane {

class IconSegments final : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QVariant value;
        std::string symbol;
        QString help;
    };
    IconSegments(std::vector<Option> options, QVariant selection, QWidget* parent = nullptr);
    void setSelection(const QVariant& value);
    QVariant selection() const { return selection_; }
    QRectF segmentRect(int index) const;
    int segmentAt(QPointF pos) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void selected(const QVariant& value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool event(QEvent*) override;

private:
    std::vector<Option> options_;
    QVariant selection_;
    int hovered_ = -1;
};

}  // namespace corvane
