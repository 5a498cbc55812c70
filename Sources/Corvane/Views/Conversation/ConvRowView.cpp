/*
 * Builds the widget tree for one conversation row, choosing a builder by the kind of its item. The
 * builders combine a header, Markdown and thumbnails with two small painted helpers: a rounded
 * plate behind the content and a one-line button that opens or closes it. Open state lives in the
 * widgets themselves, as a body's visibility or the presence of a Markdown child. The static text
 * rules decide what a preview shows and whether a turn can open or starts open.
 */
#include "Corvane/Views/Conversation/ConvRowView.h"
#include "Corvane/Probe/DevProbe.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/TextFold.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/CardFrame.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/ImageThumb.h"
#include "Corvane/Views/Conversation/ToolTurn.h"
#include "Corvane/Views/Conversation/TurnHeader.h"
#include "Corvane/Views/Markdown/MarkdownView.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {
namespace {

using TurnKind = ludrel::TranscriptItem::Kind;

// A rounded fill behind its content: the user's bubble, the thinking card, the note capsule.
class Plate final : public QWidget {
public:
    Plate(Tone tone, double alpha, double radius, QWidget* parent) : QWidget(parent), tone_(tone), alpha_(alpha), radius_(radius) {}
    // While set, the corner radius is half the current height and the radius given to the
    // constructor is ignored. systemTurn switches it as a note opens and closes.
    bool capsule = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up at paint time from the tone, theme and appearance, so the plate
        // stores no colour that could go stale.
        CardFrame::paint(p, QRectF(rect()),
                         {.radius = capsule ? height() / 2.0 : radius_,
                          .fill = Paint::alpha(toneColor(tone_, themeOf(this), appearanceOf(this)), alpha_)});
    }

private:
    Tone tone_;
    double alpha_;
    double radius_;
};

// A one-line clickable label with a leading symbol (disclosure labels, the note's button).
class LineButton final : public QWidget {
public:
    LineButton(std::string symbol, QString bold, QString text, Tone tone, double symbolSize, double textSize,
               const ConvRowStyle& style, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), bold_(std::move(bold)), text_(std::move(text)), tone_(tone),
          size_(symbolSize), textSize_(textSize), gap_(style.lineGap) {
        // The height is fixed from the regular font plus the padding above and below: a linePadY
        // of 1 adds 2. Symbol and texts are centred within it.
        setFixedHeight(int(std::ceil(QFontMetricsF(Fonts::font(textSize_)).height())) + int(2 * style.linePadY));
        setCursor(Qt::PointingHandCursor);
    }
    // May stay empty: a note that has nothing more to show sets no handler, and the click is then
    // ignored.
    std::function<void()> onClick;
    void setText(QString bold, QString text) {
        bold_ = std::move(bold);
        text_ = std::move(text);
        update();
    }
    // Adds up the same advances paintEvent uses, so change both together. With a symbol of 10, a
    // gap of 6, a bold word of 50 and a text of 100 this gives 10 + 6 + (50 + 6) + 100 = 172, and
    // 2 spare makes 174. Without a bold word its gap goes too.
    QSize sizeHint() const override {
        QFontMetricsF b(Fonts::font(textSize_, Weight::semibold)), r(Fonts::font(textSize_));
        double w = size_ + gap_ + (bold_.isEmpty() ? 0 : b.horizontalAdvance(bold_) + gap_) + r.horizontalAdvance(text_);
        return {int(std::ceil(w)) + 2, height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = toneColor(tone_, themeOf(this), appearanceOf(this));
        Symbols::draw(p, QRectF(0, (height() - size_) / 2, size_, size_), symbol_, size_, Weight::regular, c);
        double x = size_ + gap_;
        p.setPen(c);
        if (!bold_.isEmpty()) {
            QFont b = Fonts::font(textSize_, Weight::semibold);
            p.setFont(b);
            p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, bold_);
            x += QFontMetricsF(b).horizontalAdvance(bold_) + gap_;
        }
        QFont r = Fonts::font(textSize_);
        p.setFont(r);
        // Only this text is elided, to the width left after the symbol and the bold word; the bold
        // word is drawn uncut.
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(r).elidedText(text_, Qt::ElideRight, width() - x));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onClick) onClick();
    }

private:
    std::string symbol_;
    QString bold_, text_;
    Tone tone_;
    double size_;
    double textSize_;
    double gap_;
};

QWidget* userTurn(const ludrel::TranscriptItem& item, const std::optional<QString>& highlight, const ConvRowStyle& s,
                  QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(int(s.spacing));
    col->addWidget(new TurnHeader(QStringLiteral("You"), Tone::success, std::string("person.fill"), std::nullopt,
                                  std::nullopt, item.timestamp, w));
    auto* bubble = new Plate(Tone::success, s.bubbleFill, s.bubbleRadius, w);
    auto* inner = new QVBoxLayout(bubble);
    const int pad = int(s.bubblePad);
    inner->setContentsMargins(pad, pad, pad, pad);
    inner->setSpacing(int(s.bubbleSpacing));
    // Text and thumbnails are each added only when present, so a prompt of images alone has no
    // blank line above them.
    if (!item.text.empty()) inner->addWidget(new MarkdownView(item.text, highlight, s.bodySize, bubble));
    if (!item.images.empty()) {
        auto* thumbs = new QHBoxLayout();
        thumbs->setSpacing(int(s.bubbleSpacing));
        for (const ludrel::TranscriptImage& image : item.images) thumbs->addWidget(new ImageThumb(image, bubble));
        thumbs->addStretch(1);
        inner->addLayout(thumbs);
    }
    // With nothing inside, the bubble would shrink to its padding; a fixed square keeps it visible
    // as a prompt.
    if (item.text.empty() && item.images.empty()) bubble->setFixedSize(s.emptyBubble, s.emptyBubble);
    // The menu is built later, when the item reference may be gone, so the lambda keeps its own
    // copy. It copies the prompt's source text, not the rendered Markdown.
    const QString whole = QString::fromStdString(item.text);
    ContextMenus::attach(bubble, [whole] { return ContextMenus::copyItems(QStringLiteral("Copy Prompt"), whole); });
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(bubble, 0);
    row->addStretch(0);
    col->addLayout(row);
    return w;
}

QWidget* assistantTurn(const ludrel::ConvRow& row, ludrel::AgentID agent, const std::optional<QString>& highlight,
                       const ConvRowStyle& s, QWidget* parent) {
    const ludrel::TranscriptItem& item = row.item;
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(int(s.spacing));
    std::optional<QString> subtitle;
    // The model name needs both the row's flag and a model on the item; otherwise the header gets
    // no subtitle.
    if (row.showModel && item.model) subtitle = Fmt::model(QString::fromStdString(*item.model));
    col->addWidget(new TurnHeader(TurnHeader::agentTitle(agent), Tone::accent, std::nullopt, agent, subtitle, item.timestamp, w));
    auto* text = new MarkdownView(item.text, highlight, s.bodySize, w);
    text->setContentsMargins(int(s.replyIndent), 0, 0, 0);
    const QString whole = QString::fromStdString(item.text);
    ContextMenus::attach(text, [whole] { return ContextMenus::copyItems(QStringLiteral("Copy Reply"), whole); });
    col->addWidget(text);
    return w;
}

QWidget* thinkingTurn(const ludrel::TranscriptItem& item, const std::optional<QString>& highlight, const ConvRowStyle& s,
                      ConvRowView* owner) {
    auto* card = new Plate(Tone::inset, s.thinkingFill, s.thinkingRadius, owner);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(int(s.thinkingPadX), int(s.thinkingPadY), int(s.thinkingPadX), int(s.thinkingPadY));
    col->setSpacing(int(s.lineSpacing));
    auto* label = new LineButton("brain", QStringLiteral("Thinking"), ConvRowView::thinkingPreview(item.text), Tone::muted,
                                 s.thinkingSymbolSize, s.thinkingLabelSize, s, card);
    col->addWidget(label);
    auto* body = new QLabel(QString::fromStdString(item.text), card);
    body->setFont(s.thinkingFont);
    body->setWordWrap(true);
    // Thinking is shown literally: without a fixed format QLabel could take text that looks like
    // markup for rich text.
    body->setTextFormat(Qt::PlainText);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setInk(body, themeOf(owner).text2.in(appearanceOf(owner)));
    // Starts closed unless the search term occurs in the text, so that a match is not hidden
    // inside a folded card. This is decided once, when the card is built.
    body->setVisible(ConvRowView::termOpens(item.text, highlight));
    col->addWidget(body);
    // Body and label are both children of the card, so the captured pointer lives as long as the
    // button that uses it.
    label->onClick = [body] { body->setVisible(!body->isVisible()); };
    return card;
}

QWidget* systemTurn(const ludrel::TranscriptItem& item, const ConvRowStyle& s, ConvRowView* owner) {
    auto* w = new QWidget(owner);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* card = new Plate(Tone::inset, s.noteFill, s.noteRadius, w);
    card->capsule = true;
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(int(s.notePadX), int(s.notePadY), int(s.notePadX), int(s.notePadY));
    col->setSpacing(int(s.lineSpacing));
    const QString preview = QString::fromStdString(ludrel::TextClean::oneLine(item.text, 120));
    // The bold part is empty, so the preview follows the symbol directly.
    auto* button = new LineButton("info.circle", {}, preview, Tone::muted, s.noteSymbolSize, s.noteLabelSize, s, card);
    col->addWidget(button, 0, Qt::AlignHCenter);
    row->addWidget(card, 0);
    row->addStretch(1);
    if (ConvRowView::noteExpands(item.text)) {
        // The click handler outlives this call, so it captures copies of the text and sizes and
        // not the references to item and style.
        const std::string text = item.text;
        const double bodySize = s.noteBodySize;
        const int maxWidth = int(s.noteMaxWidth);
        button->onClick = [=] {
            // The Markdown child is itself the open flag: found, the note closes; not found, it
            // opens. Adding another MarkdownView to the card would break this.
            if (auto* open = card->findChild<MarkdownView*>()) {
                open->deleteLater();
                card->capsule = true;
                button->setText({}, preview);
            } else {
                // Built on opening, so a closed note costs no Markdown layout.
                auto* md = new MarkdownView(text, std::nullopt, bodySize, card);
                md->setMaximumWidth(maxWidth);
                col->addWidget(md, 0, Qt::AlignHCenter);
                // Half the height of an opened note would be far too round, so the plate changes
                // to its fixed noteRadius. Closing turns the capsule on again.
                card->capsule = false;
                button->setText({}, QStringLiteral("Hide"));
            }
        };
    } else {
        // LineButton sets a pointing hand for itself; a note that cannot open takes it back.
        button->setCursor(Qt::ArrowCursor);
    }
    return w;
}

}  // namespace

bool ConvRowView::noteExpands(const std::string& text) {
    // Well past the 120 characters of the preview, so the answer is known without building the
    // single line. A text of 200 characters returns here, while one of 130 goes on to the tests
    // below.
    if (ludrel::TextClean::characterCount(text) > 160) return true;
    // Also whenever the preview cannot show it whole: more than 120 characters on its one line, or
    // lines joined into one.
    if (text.find('\n') != std::string::npos) return true;
    return ludrel::TextClean::characterCount(ludrel::TextClean::oneLine(text, 121)) > 121;
}

QString ConvRowView::thinkingPreview(const std::string& text) {
    return QString::fromStdString(ludrel::TextClean::oneLine(text, 90));
}

bool ConvRowView::termOpens(const std::string& text, const std::optional<QString>& highlight) {
    // The empty term must be refused here: find() reports an empty string at position 0, which
    // would open every thinking card.
    if (!highlight || highlight->isEmpty()) return false;
    // Both sides are folded the same way, so the term "cafe" finds "Café".
    return ludrel::TextFold::fold(text).find(ludrel::TextFold::fold(highlight->toStdString())) != std::string::npos;
}

ConvRowView::ConvRowView(const ludrel::ConvRow& row, ludrel::AgentID agent, std::optional<QString> highlight,
                         QWidget* parent, const ConvRowStyle& style)
    : QWidget(parent) {
    HangDetector::count("ConvRowView.body");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each case leaves its widget in turn_, which is added to the layout after the switch.
    switch (row.item.kind) {
    case TurnKind::user: turn_ = userTurn(row.item, highlight, style, this); break;
    case TurnKind::assistant: turn_ = assistantTurn(row, agent, highlight, style, this); break;
    case TurnKind::thinking: turn_ = thinkingTurn(row.item, highlight, style, this); break;
    case TurnKind::toolCall:
    case TurnKind::toolResult: {
        // A call takes along the result joined to its row. A result that stands alone goes in the
        // second place with no call before it, so ToolTurn can tell the two apart.
        auto* tool = row.item.kind == TurnKind::toolCall ? new ToolTurn(row.item, row.result, highlight, this)
                                                     : new ToolTurn(std::nullopt, row.item, highlight, this);
        turn_ = tool;
        break;
    }
    case TurnKind::system:
    case TurnKind::subagent: turn_ = systemTurn(row.item, style, this); break;
    }
    layout->addWidget(turn_);
}

}  // namespace corvane
