/*
 * Computes both children's rectangles in `place`, which touches no widget and learns heights
 * through the two callbacks. The row's reported height and the actual placement both go through
 * `placement`, so they match for a given width. Children are reparented to the row and positioned
 * by hand, without a QLayout, so it must answer their layout requests itself.
 */
#include "Corvane/Views/Usage/SplitRow.h"

#include <QEvent>
#include <cmath>

namespace corvane {

namespace {
double heightOf(const QWidget* w, double width) {
    return w->hasHeightForWidth() ? w->heightForWidth(int(width)) : w->sizeHint().height();
}
}  // namespace

SplitRow::Placement SplitRow::place(double width, double leadingShare, double spacing, double sideBySideFrom,
                                    const std::function<double(double)>& firstHeight,
                                    const std::function<double(double)>& secondHeight) {
    Placement out;
    if (width >= sideBySideFrom) {
        const double usable = width - spacing;
        // Only the first width is rounded; the second takes the remainder, so nothing is lost.
        // With width 1000, share 0.6 and spacing 16, usable is 984, a is 590 and b is 394, and the
        // second starts at 606.
        const double a = std::round(leadingShare * usable), b = usable - a;
        // Both get the taller height, so their bottom edges line up.
        out.height = std::max(firstHeight(a), secondHeight(b));
        out.first = QRectF(0, 0, a, out.height);
        out.second = QRectF(a + spacing, 0, b, out.height);
        out.sideBySide = true;
    } else {
        const double h1 = firstHeight(width), h2 = secondHeight(width);
        out.first = QRectF(0, 0, width, h1);
        out.second = QRectF(0, h1 + spacing, width, h2);
        out.height = h1 + spacing + h2;
    }
    return out;
}

SplitRow::SplitRow(QWidget* first, QWidget* second, double leadingShare, double spacing, QWidget* parent)
    : QWidget(parent), first_(first), second_(second), share_(leadingShare), spacing_(spacing) {
    first_->setParent(this);
    second_->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

SplitRow::Placement SplitRow::placement(double width) const {
    return place(width, share_, spacing_, threshold, [this](double w) { return heightOf(first_, w); },
                 [this](double w) { return heightOf(second_, w); });
}

int SplitRow::heightForWidth(int width) const { return int(std::ceil(placement(width).height)); }

// A width of 1000 is above the threshold, so the hint describes the side-by-side form.
QSize SplitRow::sizeHint() const { return QSize(1000, heightForWidth(1000)); }

void SplitRow::resizeEvent(QResizeEvent*) {
    const Placement p = placement(width());
    first_->setGeometry(p.first.toAlignedRect());
    second_->setGeometry(p.second.toAlignedRect());
}

bool SplitRow::event(QEvent* e) {
    // A child's new size hint (new figures) moves the row's own.
    if (e->type() == QEvent::LayoutRequest) {
        // Tells the outer layout that the hint changed. The children are then placed at once,
        // since no resize event comes if the row keeps its size; the null event is fine because
        // the handler ignores it.
        updateGeometry();
        resizeEvent(nullptr);
    }
    return QWidget::event(e);
}

}  // namespace corvane
