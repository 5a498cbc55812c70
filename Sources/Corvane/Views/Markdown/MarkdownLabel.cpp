#include "Corvane/Views/Markdown/MarkdownLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/InlineText.h"
#include "Corvane/Views/Components/OpenExternal.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

// The text laid out as QLabel lays it out to draw it, at the widths asked about. Left-aligned text
// narrower than the width it is drawn at lies exactly as on one line per paragraph, so that layout
// serves every width from the natural one up.
struct MarkdownLabel::Measure {
    QString text;
    QTextDocument doc;
    QSize natural;        // one line per paragraph
    int width = -1;       // the last width below the natural one asked about, and its height
    int height = 0;
    int laidOut = -1;     // the width the document is laid out at now; -1: one line per paragraph

    void layOut(int at) {
        if (at >= natural.width()) at = -1;
        if (at == laidOut) return;
        doc.setTextWidth(at);
        laidOut = at;
    }
};

MarkdownLabel::~MarkdownLabel() = default;

MarkdownLabel::MarkdownLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setOpenExternalLinks(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSelectable(true);
    connect(this, &QLabel::linkHovered, this, [this](const QString& target) { tip(this, target); });
    connect(this, &QLabel::linkActivated, this, [this](const QString& target) {
        switch (actionFor(target)) {
        case LinkAction::openExternally:
            if (!isSignalConnected(QMetaMethod::fromSignal(&MarkdownLabel::linkOpened)))
                openExternal(QUrl(target, QUrl::StrictMode));
            Q_EMIT linkOpened(target);
            return;
        case LinkAction::dispatchInApp:
            for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
                if (auto* handler = dynamic_cast<LinkHandler*>(w)) {
                    handler->openAppLink(QUrl(target, QUrl::StrictMode));
                    Q_EMIT linkOpened(target);
                    return;
                }
            }
            return;
        case LinkAction::refuse: return;
        }
    });
}

MarkdownLabel::LinkAction MarkdownLabel::actionFor(const QString& target) {
    if (InlineMarkdown::isOpenable(target)) return LinkAction::openExternally;
    QUrl url(target, QUrl::StrictMode);
    if (url.isValid() && url.scheme().compare(QLatin1String("tovarin"), Qt::CaseInsensitive) == 0)
        return LinkAction::dispatchInApp;
    return LinkAction::refuse;
}

void MarkdownLabel::setSelectable(bool on) {
    setTextInteractionFlags(on ? Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard
                               : Qt::LinksAccessibleByMouse);
}

void MarkdownLabel::setBaseTone(Tone tone) {
    if (tone == baseTone_) return;
    baseTone_ = tone;
    stamp_.clear();
    update();
}

void MarkdownLabel::setStyled(const StyledText& text) {
    if (text == styled_ && !stamp_.isEmpty()) return;
    styled_ = text;
    stamp_.clear();
    render();
}

MarkdownLabel::Measure* MarkdownLabel::measure() const {
    if (!wordWrap() || textFormat() != Qt::RichText) return nullptr;
    if (measure_ && measure_->text == text()) return measure_.get();
    measure_ = std::make_unique<Measure>();
    Measure& m = *measure_;
    m.text = text();
    m.doc.setUndoRedoEnabled(false);
    m.doc.setDefaultFont(font());
    QTextOption option = m.doc.defaultTextOption();
    option.setAlignment(alignment());
    option.setWrapMode(QTextOption::WordWrap);
    m.doc.setDefaultTextOption(option);
    m.doc.setHtml(m.text);
    QTextFrameFormat frame = m.doc.rootFrame()->frameFormat();
    frame.setMargin(0);
    m.doc.rootFrame()->setFrameFormat(frame);
    m.doc.setTextWidth(-1);
    m.laidOut = -1;
    const QSizeF natural = m.doc.documentLayout()->documentSize();
    m.natural = QSize(int(std::ceil(natural.width())), int(std::ceil(natural.height())));
    return measure_.get();
}

QSize MarkdownLabel::sizeHint() const {
    const Measure* m = measure();
    if (!m) return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    return m->natural.grownBy(margins);
}

QSize MarkdownLabel::minimumSizeHint() const {
    const Measure* m = measure();
    if (!m) return QLabel::minimumSizeHint();
    // A few characters wide (narrower than that, a layout shows the label's words cut), one line high.
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return QSize(std::min(m->natural.width(), 8 * metrics.averageCharWidth()), std::min(m->natural.height(), metrics.height()))
        .grownBy(margins);
}

int MarkdownLabel::heightForWidth(int width) const {
    Measure* m = measure();
    if (!m) return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    const int inner = std::max(0, width - margins.left() - margins.right());
    if (inner >= m->natural.width()) return m->natural.height() + margins.top() + margins.bottom();
    if (inner != m->width) {
        m->layOut(inner);
        m->width = inner;
        m->height = int(std::ceil(m->doc.documentLayout()->documentSize().height()));
    }
    return m->height + margins.top() + margins.bottom();
}

void MarkdownLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) measure_.reset();
    QLabel::changeEvent(event);
}

void MarkdownLabel::render() {
    const AgentTheme& theme = themeOf(this);
    const Appearance appearance = appearanceOf(this);
    stamp_ = QString::fromStdString(theme.id) + (appearance == Appearance::dark ? "/d" : "/l");
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, toneColor(baseTone_, theme, appearance));
    pal.setColor(QPalette::Text, toneColor(baseTone_, theme, appearance));
    pal.setColor(QPalette::Link, theme.accent.in(appearance));
    setPalette(pal);
    setText(toHtml(styled_, theme, appearance));
}

void MarkdownLabel::paintEvent(QPaintEvent* event) {
    const AgentTheme& theme = themeOf(this);
    const Appearance appearance = appearanceOf(this);
    if (stamp_ != QString::fromStdString(theme.id) + (appearance == Appearance::dark ? "/d" : "/l")) render();
    // QLabel keeps a document of its own and fills it when it first draws. A label nobody has
    // selected in or focused draws the measured document instead, so its text is parsed and laid out
    // once; QLabel's document is filled only when the label is used.
    Measure* m = measure();
    if (!m || hasSelectedText() || hasFocus() || !(alignment() & Qt::AlignLeft)) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = contentsRect();
    m->layOut(area.width());
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    if (foregroundRole() != QPalette::Text && isEnabled())
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
    painter.translate(area.topLeft());
    painter.setClipRect(QRect(QPoint(), area.size()));
    m->doc.documentLayout()->draw(&painter, context);
}

}  // namespace corvane
