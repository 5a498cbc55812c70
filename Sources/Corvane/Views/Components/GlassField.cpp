/*
 * Wraps a plain text editor in a painted field with an optional icon, a clear button and a focus
 * border. A one-line field holds a line edit and has a fixed height, while a taller one holds a
 * plain text edit and grows with its wrapped text up to a limit. relayout() fits the editor
 * between the icon and the clear button, and runs on text, size and show changes as well as before
 * each paint. The editor owns the text and the focus; the field draws everything around it.
 */
#include "Corvane/Views/Components/GlassField.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <cmath>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Switches.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Components/ThemedScroller.h"

namespace corvane {

namespace {
QColor fieldInk(Appearance a) { return a == Appearance::dark ? QColor(Qt::white) : QColor(Qt::black); }
}  // namespace

void GlassChrome::paint(QPainter& p, const QRectF& rect, Shape shape, bool focused, const QColor& tint, Appearance a,
                        const Style& s) {
    // A capsule's radius follows its height, so a field 30 high gets 15. The other shape takes its
    // radius from the style, whatever number its name carries.
    double radius = shape == Shape::capsule ? rect.height() / 2 : s.radius;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (PerfFlags::noGlass()) {
        p.fillPath(Paint::rounded(rect, radius), Paint::alpha(fieldInk(a), s.plainFill));
        p.restore();
        return;
    }
    // No blur behind windows on Linux: a thin translucent fill stands in for the material.
    p.fillPath(Paint::rounded(rect, radius), a == Appearance::dark ? s.glassDark : s.glassLight);
    // The focus stroke takes the place of the plain border, so only one of the two is drawn.
    if (focused) Paint::strokeInside(p, rect, radius, s.focusWidth, Paint::alpha(tint, s.focus));
    else Paint::strokeInside(p, rect, radius, s.borderWidth, Paint::alpha(fieldInk(a), s.border));
    p.restore();
}

GlassField::GlassField(QString placeholder, std::optional<std::string> icon, bool monospaced, int lines, bool autofocus,
                       double height, QWidget* parent, GlassFieldStyle style)
    : QWidget(parent), style_(std::move(style)), placeholder_(std::move(placeholder)), icon_(std::move(icon)), lines_(lines),
      autofocus_(autofocus), minHeight_(height) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = Fonts::font(style_.textSize, Weight::regular, monospaced ? FontDesign::monospaced : FontDesign::standard);
    // The editors draw no background or border, so the chrome painted by the field beneath them
    // shows through.
    const QString sheet = QStringLiteral("background: transparent; border: none;");
    // Just one of line_ and multi_ is created here, and the rest of the class tests line_ to tell
    // which.
    if (lines_ < 2) {
        line_ = new QLineEdit(this);
        ContextMenus::attachEditMenu(line_);
        line_->setFrame(false);
        line_->setFont(f);
        line_->setPlaceholderText(placeholder_);
        line_->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(sheet));
        line_->installEventFilter(this);
        connect(line_, &QLineEdit::textChanged, this, [this](const QString& t) {
            update();
            Q_EMIT textChanged(t);
        });
    } else {
        multi_ = new QPlainTextEdit(this);
        multi_->setFont(f);
        multi_->setPlaceholderText(placeholder_);
        multi_->setFrameShape(QFrame::NoFrame);
        multi_->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(sheet));
        multi_->viewport()->setAutoFillBackground(false);
        multi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        multi_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Qt's default margin would push the text away from the icon's line and make it taller
        // than the height counted in bare lines.
        multi_->document()->setDocumentMargin(0);
        installThemedScroller(multi_);
        multi_->installEventFilter(this);
        connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
            // The new text may wrap to another number of lines, so the field takes its new height
            // and tells the parent layout before listeners hear of the change.
            relayout();
            updateGeometry();
            update();
            Q_EMIT textChanged(multi_->toPlainText());
        });
    }
    editor()->setFocusPolicy(Qt::StrongFocus);
    // Focus given to the field itself lands in the editor.
    setFocusProxy(editor());
    if (line_) setFixedHeight(int(std::ceil(std::max(minHeight_, lineHeight() + 2 * style_.padY))));
    relayout();
}

QWidget* GlassField::editor() const { return line_ ? static_cast<QWidget*>(line_) : multi_; }

QString GlassField::text() const { return line_ ? line_->text() : multi_->toPlainText(); }

// The change passes through the editor's own signal, so listeners to textChanged hear of it as
// they do of typing.
void GlassField::setText(const QString& t) {
    if (line_) line_->setText(t);
    else multi_->setPlainText(t);
}

bool GlassField::hasFieldFocus() const { return editor()->hasFocus(); }

int GlassField::visibleLines() const {
    if (line_) return 1;
    // Lines as they wrap at the editor's width (counted from the font, so that a field not yet laid out
    // sizes itself too), capped at the field's limit.
    QFontMetricsF m(multi_->font());
    // At least 1, since a viewport with no width yet would otherwise lead to a division by zero or
    // a negative count.
    double available = std::max(1.0, double(multi_->viewport()->width()) - style_.wrapSlack);
    int count = 0;
    for (const QString& line : multi_->toPlainText().split('\n'))
        count += std::max(1, int(std::ceil(m.horizontalAdvance(line) / available)));
    return std::clamp(count, 1, lines_);
}

double GlassField::lineHeight() const { return Paint::lineHeight(Fonts::font(style_.textSize)); }

double GlassField::textLeft() const { return style_.padX + (icon_ ? style_.iconSize + style_.iconGap : 0); }

QRectF GlassField::clearButtonRect() const {
    const GlassFieldStyle& s = style_;
    // In a multi-line field the button stays level with the first line however tall the field
    // grows.
    double h = line_ ? height() : std::ceil(lineHeight()) + 2 * s.blockPadY;
    return QRectF(width() - s.padX - s.iconSize, 0, s.iconSize, h);
}

QSize GlassField::sizeHint() const {
    const GlassFieldStyle& s = style_;
    double lineH = lineHeight();
    // The same sums as the fixed heights set in relayout() and showEvent(); keep them in step, so
    // that the hint matches the real height.
    double h = line_ ? std::max(minHeight_, lineH + 2 * s.padY) : std::max(minHeight_, visibleLines() * lineH + 2 * s.blockPadY);
    return QSize(s.preferredWidth, int(std::ceil(h)));
}

void GlassField::relayout() {
    const GlassFieldStyle& s = style_;
    // The text ends before the clear button while that is shown, and gets the room back when it
    // goes.
    double right = width() - s.padX - (clearButtonShown() ? s.iconSize + s.iconGap : 0);
    double left = textLeft();
    if (line_) {
        line_->setGeometry(QRectF(left, 0, std::max(0.0, right - left), height()).toRect());
    } else {
        setFixedHeight(int(std::ceil(std::max(minHeight_, visibleLines() * lineHeight() + 2 * s.blockPadY))));
        // Scrolls only once it holds more lines than it grows to.
        QFontMetricsF m(multi_->font());
        double available = std::max(1.0, double(multi_->viewport()->width()) - style_.wrapSlack);
        // The same count as in visibleLines() but without the cap: six wrapped lines in a field
        // limited to four give 6 > 4, and the scroll bar may appear.
        int needed = 0;
        for (const QString& line : multi_->toPlainText().split('\n'))
            needed += std::max(1, int(std::ceil(m.horizontalAdvance(line) / available)));
        multi_->setVerticalScrollBarPolicy(needed > lines_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        multi_->setGeometry(QRectF(left, s.blockPadY, std::max(0.0, right - left), height() - 2 * s.blockPadY).toRect());
    }
}

void GlassField::resizeEvent(QResizeEvent*) { relayout(); }

void GlassField::showEvent(QShowEvent*) {
    if (line_) setFixedHeight(int(std::ceil(std::max(minHeight_, lineHeight() + 2 * style_.padY))));
    relayout();
    // Focus on the next turn of the event loop, once the field is in its window.
    if (autofocus_) QTimer::singleShot(0, editor(), [e = editor()] { e->setFocus(Qt::OtherFocusReason); });
}

bool GlassField::eventFilter(QObject* watched, QEvent* event) {
    // The border and icon colours depend on the editor's focus but are painted by the field, which
    // has to be redrawn when that focus changes.
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    if (watched == line_ && event->type() == QEvent::Resize) update();
    return QWidget::eventFilter(watched, event);
}

void GlassField::mousePressEvent(QMouseEvent* e) {
    // Tested before the focus is moved. The slop widens the target to the left and right only.
    if (clearButtonShown() && clearButtonRect().adjusted(-style_.clearSlop, 0, style_.clearSlop, 0).contains(e->position())) {
        setText(QString());  // the focus stays where it is
        // A line edit's text signal only asks for a repaint, so the editor is refitted here.
        relayout();
        return;
    }
    // A press on the padding or the icon puts the cursor in the editor.
    editor()->setFocus(Qt::MouseFocusReason);
}

void GlassField::paintEvent(QPaintEvent*) {
    // Typing in a one-line field only calls update(), so this is where the editor makes room for a
    // clear button that has just appeared.
    relayout();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    bool focused = hasFieldFocus();
    const GlassFieldStyle& s = style_;
    GlassChrome::paint(p, QRectF(rect()), line_ ? GlassChrome::Shape::capsule : GlassChrome::Shape::rounded12, focused,
                       t.accent.in(a), a, s.chrome);
    // Colours are read from the theme at each paint and handed to the editor, which draws its own
    // text and placeholder.
    QPalette pal = editor()->palette();
    pal.setColor(QPalette::Text, t.text.in(a));
    pal.setColor(QPalette::PlaceholderText, t.muted.in(a));
    editor()->setPalette(pal);
    double firstLine = line_ ? height() : std::ceil(lineHeight()) + 2 * s.blockPadY;
    if (icon_)
        Symbols::draw(p, QRectF(s.padX, 0, s.iconSize, firstLine), *icon_, s.iconSize, Weight::semibold,
                      focused ? t.accent.in(a) : t.muted.in(a));
    if (clearButtonShown()) Symbols::draw(p, clearButtonRect(), "xmark.circle.fill", s.iconSize, Weight::regular, t.muted.in(a));
}

}  // namespace corvane
