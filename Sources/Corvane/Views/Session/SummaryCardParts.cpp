/*
 * Makes the card's building blocks and resolves their colours from a role, the widget's theme and
 * its appearance. The painted pieces look the colour up at every paint, so they follow a theme
 * change by repainting. Labels and inline texts get theirs once, from the parent, when they are
 * made. BriefView puts the smaller pieces together: it reads the brief in its constructor and
 * keeps only the style, so a changed brief needs a new view.
 */
#include "Corvane/Views/Session/SummaryCardParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "CorvaneTheme/Appearance.h"
#include "Corvane/Views/Components/InlineText.h"
#include "Corvane/Views/Components/LabelInk.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/SymbolMark.h"
#include "Ludrel/Summary/AIBrief.h"

namespace corvane::SummaryCardParts {

// Gives a pointer to the theme's member rather than a colour, so a caller can resolve it at once,
// as inkOf() does, or pass the role on, as symbolMark() does.
AdaptiveColor AgentTheme::*roleOf(Ink ink) {
    switch (ink) {
    case Ink::text: return &AgentTheme::text;
    case Ink::text2: return &AgentTheme::text2;
    case Ink::muted: return &AgentTheme::muted;
    case Ink::accent: return &AgentTheme::accent;
    case Ink::warning: return &AgentTheme::warning;
    case Ink::success: return &AgentTheme::success;
    case Ink::danger: return &AgentTheme::danger;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new role is not handled.
    return &AgentTheme::text;
}

QColor inkOf(const QWidget* w, Ink ink) { return (themeOf(w).*roleOf(ink)).in(appearanceOf(w)); }

QLabel* textLabel(const QString& text, const QFont& font, Ink ink, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // QLabel otherwise guesses the format, and a text holding tags such as <b> would be shown as
    // rich text instead of as written.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    setInk(l, inkOf(parent, ink));
    return l;
}

ElidedLabel::ElidedLabel(QString text, QFont font, Ink ink, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), ink_(ink) {
    // The font lives on the widget so that the size hint, the elision and the painting all measure
    // with the same one.
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName("elided");
    // The text is painted and sits in no QLabel, so the property makes it readable from outside.
    // The parameter has been moved from by now, hence the member.
    setProperty("text", text_);
}

QSize ElidedLabel::sizeHint() const {
    // Rounding up matters: a text 83.2 wide asks for 84, while 83 would already cut its end.
    return QSize(int(std::ceil(Paint::textWidth(text_, font()))), int(std::ceil(Paint::lineHeight(font()))));
}

// The small minimum lets a layout squeeze the label below its text's width; the elision in
// paintEvent() takes care of the rest.
QSize ElidedLabel::minimumSizeHint() const { return QSize(10, sizeHint().height()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
    Paint::text(p, QRectF(rect()), shown, font(), inkOf(this, ink_), Qt::AlignLeft | Qt::AlignVCenter);
}

SymbolMark* symbolMark(std::string name, double size, Weight weight, Ink ink, QWidget* parent, bool turned, int box) {
    // A box of 0 means the symbol's size plus 2, rounded up: 11 gives 13 and 11.5 gives 14.
    auto* mark = new SymbolMark(std::move(name), size, weight, roleOf(ink), box ? box : int(std::ceil(size + 2)), parent);
    mark->setTurned(turned);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    return mark;
}

Dot::Dot(Ink ink, int size, QWidget* parent) : QWidget(parent), ink_(ink) { setFixedSize(size, size); }

void Dot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(inkOf(this, ink_));
    p.drawEllipse(QRectF(rect()));
}

WashButton::WashButton(QWidget* parent, double radius) : QAbstractButton(parent), radius_(radius) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

// Without a layout the size is invalid and the height for a width is -1, which Qt reads as no
// preference.
QSize WashButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }
// Passing the layout's answer on lets a button with wrapping texts grow taller as it gets
// narrower.
bool WashButton::hasHeightForWidth() const { return layout() && layout()->hasHeightForWidth(); }
int WashButton::heightForWidth(int w) const { return layout() ? layout()->totalHeightForWidth(w) : -1; }

void WashButton::paintEvent(QPaintEvent*) {
    if (!underMouse()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Paint::rounded(QRectF(rect()), radius_), themeOf(this).inset.in(appearanceOf(this)));
}

// The wash depends on underMouse(), so both entering and leaving must ask for a repaint.
void WashButton::enterEvent(QEnterEvent*) { update(); }
void WashButton::leaveEvent(QEvent*) { update(); }

QLabel* columnLabel(const QString& text, int width, Ink ink, const SessionSummaryCardStyle& style, QWidget* parent) {
    QFont font = Fonts::font(style.columnLabelSize, Weight::semibold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.columnLabelSpacing);
    auto* l = textLabel(text.toUpper(), font, ink, parent);
    l->setFixedWidth(width);
    // The top alignment keeps the label level with the first line when the text beside it wraps.
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

InlineText* inlineText(const QString& source, double size, Ink ink, QWidget* parent) {
    auto* t = new InlineText(source, parent);
    t->setFont(Fonts::font(size));
    t->setWordWrap(true);
    setInk(t, inkOf(parent, ink));
    return t;
}

BriefView::BriefView(const ludrel::AIBrief& brief, const SessionSummaryCardStyle& style, QWidget* parent)
    : QWidget(parent), style_(style) {
    setObjectName("briefView");
    const auto& b = style_.brief;
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(b.padSide, b.padTop, b.padSide, b.padTop);
    box->setSpacing(b.gap);
    box->addLayout(part(QStringLiteral("Goal"), inlineText(QString::fromStdString(brief.goal), style_.textSize, Ink::text, this)));
    // An empty list adds no part at all, so no label stands without content; the status below is
    // treated the same way.
    if (!brief.done.empty()) {
        auto* list = new QWidget(this);
        auto* items = new QVBoxLayout(list);
        items->setContentsMargins(0, 0, 0, 0);
        items->setSpacing(b.itemGap);
        for (const std::string& item : brief.done) {
            auto* row = new QHBoxLayout();
            row->setSpacing(b.bulletGap);
            // The dot takes no stretch and stays at the top, beside the item's first line; the
            // text gets the remaining width.
            row->addWidget(new Dot(Ink::accent, b.bullet, list), 0, Qt::AlignTop);
            row->addWidget(inlineText(QString::fromStdString(item), style_.textSize, Ink::text, list), 1);
            row->setContentsMargins(0, 0, 0, 0);
            items->addLayout(row);
        }
        list->setObjectName("briefDone");
        box->addLayout(part(QStringLiteral("Done"), list));
    }
    if (!brief.status.empty())
        box->addLayout(part(QStringLiteral("Now"), inlineText(QString::fromStdString(brief.status), style_.textSize, Ink::text, this)));
}

void BriefView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset colour is thinned by the style's wash, so the background beneath shows through the
    // panel.
    p.fillPath(Paint::rounded(QRectF(rect()), style_.brief.radius),
               Paint::alpha(themeOf(this).inset.in(appearanceOf(this)), style_.brief.wash));
}

// The row is made without a parent and belongs to the outer layout once that adds it. Labels share
// one fixed width, so the contents of all parts start at the same column.
QHBoxLayout* BriefView::part(const QString& name, QWidget* content) {
    auto* row = new QHBoxLayout();
    row->setSpacing(style_.brief.labelGap);
    auto* label = columnLabel(name, style_.brief.labelWidth, Ink::accent, style_, this);
    label->setObjectName("briefPart");
    row->addWidget(label, 0, Qt::AlignTop);
    row->addWidget(content, 1);
    return row;
}

}  // namespace corvane::SummaryCardParts
