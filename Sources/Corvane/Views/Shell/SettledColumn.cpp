#include "Corvane/Views/Shell/SettledColumn.h"

#include <QResizeEvent>
#include <QTimer>
#include <cmath>

#include "CorvaneTheme/Switches.h"

namespace corvane {

bool SettledWidth::resized(double width) {
    if (!(width > 0)) return false;
    if (settled == 0) {
        settled = width;
        target = width;
        return false;
    }
    if (std::abs(width - target) > 0.5 || std::abs(width - settled) > 0.5) {
        target = width;
        return true;
    }
    return false;
}

SettledColumn::SettledColumn(KeptScreens* content, int delayMs, QWidget* parent)
    : QWidget(parent), content_(content), timer_(new QTimer(this)) {
    content_->setParent(this);
    timer_->setSingleShot(true);
    timer_->setInterval(delayMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        state_.fire();
        apply();
    });
}

void SettledColumn::apply() {
    // The stack always covers the column; only the shown screen's width waits for the settle.
    content_->setGeometry(rect());
    // The performance switch masks the content to the column's rectangle (a plain region, no
    // antialiasing), so every repaint of it goes through that clip.
    if (PerfFlags::clip()) content_->setMask(QRegion(content_->rect()));
    const auto w = state_.value();
    content_->setScreenWidth(w ? std::optional<int>(int(std::lround(*w))) : std::nullopt);
}

void SettledColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (state_.resized(width())) timer_->start();
    apply();
}

}  // namespace corvane
