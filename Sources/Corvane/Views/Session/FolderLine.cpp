/*
 * Lays out a folder path beside a symbol and keeps it within a set number of lines. Path, font and
 * size changes go through relayout(), which asks fit() for the lines and hands them to the label
 * already broken. heightForWidth() uses the same lines, so the height a parent layout is told
 * matches the text shown.
 */
#include "Corvane/Views/Session/FolderLine.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/LabelInk.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

QStringList FolderLine::fit(const QString& text, const QFont& font, double width, int maxLines) {
    // lines() subtracts the symbol's column, which can leave zero or less in a narrow widget.
    width = std::max(width, 1.0);
    QStringList lines = Paint::wrapLines(text, font, width, true);
    if (lines.size() <= maxLines) return lines;
    // Cut in the middle to the room of the lines, then a character's width at a time until the cut
    // text wraps into them.
    const QFontMetricsF metrics(font);
    const double step = std::max(1.0, metrics.horizontalAdvance(QLatin1Char('m')));
    // Line ends waste some room, so text cut to the full total may still wrap onto a line too
    // many. With a width of 100, 2 lines and a step of 10, the tries are 200, 190, 180 and so on;
    // if none fits, one elided line is returned.
    for (double room = width * maxLines; room > step; room -= step) {
        lines = Paint::wrapLines(metrics.elidedText(text, Qt::ElideMiddle, room), font, width, true);
        if (lines.size() <= maxLines) return lines;
    }
    return {metrics.elidedText(text, Qt::ElideMiddle, width)};
}

FolderLine::FolderLine(QWidget* parent, FolderLineStyle style) : QWidget(parent), style_(style), label_(new QLabel(this)) {
    setObjectName("folderLine");
    label_->setObjectName("folderText");
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FolderLine::setPath(const QString& shown) {
    if (shown == path_) return;
    path_ = shown;
    relayout();
}

void FolderLine::setFont(const QFont& font) {
    font_ = font;
    label_->setFont(font);
    relayout();
}

QStringList FolderLine::lines(double width) const { return fit(path_, font_, width - textLeft(), style_.maxLines); }

int FolderLine::heightForWidth(int width) const {
    return int(std::ceil(QFontMetricsF(font_).lineSpacing() * lines(width).size()));
}

QSize FolderLine::sizeHint() const {
    // The whole path on one line, so a parent with room to spare need not wrap it.
    const double one = textLeft() + QFontMetricsF(font_).horizontalAdvance(path_) + 2;
    return QSize(int(std::ceil(one)), int(std::ceil(QFontMetricsF(font_).lineSpacing())));
}

// Narrow: the path wraps and is cut rather than widening the header.
QSize FolderLine::minimumSizeHint() const { return QSize(int(textLeft()) + 40, int(std::ceil(QFontMetricsF(font_).lineSpacing()))); }

void FolderLine::relayout() {
    label_->setText(lines(width()).join(QLatin1Char('\n')));
    label_->setGeometry(int(textLeft()), 0, std::max(0, width() - int(textLeft())), height());
    updateGeometry();
    update();
}

void FolderLine::resizeEvent(QResizeEvent*) { relayout(); }

void FolderLine::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

void FolderLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The symbol is centred on the first line, however many lines follow, and takes the label's
    // text colour.
    const double first = QFontMetricsF(font_).lineSpacing();
    Symbols::draw(p, QRectF(0, 0, style_.symbolColumn, first), "folder", style_.symbol, Weight::regular,
                  label_->palette().color(QPalette::WindowText));
}

}  // namespace corvane
