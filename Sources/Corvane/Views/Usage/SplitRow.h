#pragma once
// Two cards side by side when the row is wide enough, stacked otherwise: the first gets
// `leadingShare` of the width left after the spacing (rounded to whole points), the second the rest.

#include <QRect>
#include <QWidget>
#include <functional>

namespace corvane {

class SplitRow final : public QWidget {
public:
    static constexpr double threshold = 820;

    struct Placement {
        QRectF first, second;
        double height = 0;
        bool sideBySide = false;
    };
    // Where the two children go in `width`, given each child's height for a width.
    static Placement place(double width, double leadingShare, double spacing, double sideBySideFrom,
                           const std::function<double(double)>& firstHeight,
                           const std::function<double(double)>& secondHeight);

    SplitRow(QWidget* first, QWidget* second, double leadingShare, double spacing = 16, QWidget* parent = nullptr);
    Placement placement(double width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    QWidget* first_;
    QWidget* second_;
    double share_, spacing_;
};

}  // namespace corvane
