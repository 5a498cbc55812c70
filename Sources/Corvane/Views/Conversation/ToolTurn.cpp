/*
 * Builds a card for one tool call and its result out of two painted children, a card background
 * and a clickable header, over an optional section of code blocks. Both children hold a pointer
 * back to the ToolTurn and read its call, result, style and open flag when they paint, so they
 * keep no state of their own to update. A left click on the header goes to setOpen, which creates
 * or drops the section, asks for a new layout and repaint, and then emits openChanged. The
 * constructor must have set layout_ before it calls setOpen.
 */
#include "Corvane/Views/Conversation/ToolTurn.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <array>

#include "Ludrel/Util/TextFold.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/CardFrame.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Markdown/CodeBlock.h"

namespace corvane {

class ToolHeader final : public QWidget {
public:
    explicit ToolHeader(ToolTurn* turn) : QWidget(turn), turn_(turn) {
        const ToolTurnStyle& s = turn->style_;
        // The font height is rounded up and the padding cut to whole pixels: a font 17.3 high with
        // headerPadY 7 gives 18 + 14 = 32.
        setFixedHeight(int(std::ceil(QFontMetricsF(s.titleFont).height())) + int(2 * s.headerPadY));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const ToolTurnStyle& s = turn_->style_;
        const double h = height();
        Symbols::draw(p, QRectF(s.padX, (h - s.iconSize) / 2, s.iconWidth, s.iconSize),
                      ToolTurn::icon(turn_->call_ ? turn_->call_->toolName : std::nullopt), s.iconSize, Weight::semibold,
                      t.accent.in(a));
        // Right side: chevron, then the status mark before it.
        double right = width() - s.padX;
        p.save();
        // With the origin moved to the chevron's centre, the rotation turns it in place, from
        // pointing right to pointing down; save and restore keep the turned axes from reaching the
        // mark and the title.
        p.translate(right - s.chevronSize / 2, h / 2);
        if (turn_->open_) p.rotate(90);
        Symbols::draw(p, QRectF(-s.chevronSize / 2, -s.chevronSize / 2, s.chevronSize, s.chevronSize), "chevron.right",
                      s.chevronSize, Weight::bold, t.muted.in(a));
        p.restore();
        right -= s.chevronSize + s.gap;
        const std::string status = turn_->statusSymbol();
        if (!status.empty()) {
            QColor c = t.muted.in(a);
            if (turn_->result_) c = turn_->result_->isError ? t.danger.in(a) : Paint::alpha(t.success.in(a), s.successInk);
            Symbols::draw(p, QRectF(right - s.statusSize, (h - s.statusSize) / 2, s.statusSize, s.statusSize), status,
                          s.statusSize, Weight::regular, c);
            right -= s.statusSize + s.gap;
        }
        p.setFont(s.titleFont);
        p.setPen(t.text2.in(a));
        const double titleLeft = s.padX + s.iconWidth + s.gap;
        const QRectF titleRect(titleLeft, 0, std::max(0.0, right - titleLeft), h);
        // simplified() folds line breaks and runs of spaces into single spaces, so a summary of
        // several lines still fits this one line before it is cut with an ellipsis.
        p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(s.titleFont).elidedText(ToolTurn::title(turn_->call_).simplified(), Qt::ElideRight, titleRect.width()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Testing the release point lets the user cancel a click by dragging off the header first.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) turn_->setOpen(!turn_->open_);
    }

private:
    ToolTurn* turn_;
};

// Paints the card's fill and outline behind the header and the open section.
class ToolCard final : public QWidget {
public:
    explicit ToolCard(ToolTurn* turn) : QWidget(turn), turn_(turn) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const ToolTurnStyle& s = turn_->style_;
        CardFrame::paint(p, QRectF(rect()),
                         {.radius = s.radius,
                          .fill = turn_->failed() ? Paint::alpha(t.danger.in(a), s.failedFill) : Paint::alpha(t.surface.in(a), s.fill),
                          .border = Paint::alpha(t.border.in(a), s.border),
                          .borderWidth = s.borderWidth});
    }

private:
    ToolTurn* turn_;
};

// The search is for substrings and the order of the groups settles ties: "WebSearch" holds both
// "search" and "web" and gets the magnifying glass because that group comes first. A name without
// a keyword gets the wrench.
std::string ToolTurn::icon(const std::optional<std::string>& toolName) {
    static const std::array<std::pair<std::vector<const char*>, const char*>, 7> groups = {{
        {{"bash", "shell", "exec", "command", "terminal"}, "terminal"},
        {{"edit", "write", "patch", "replace", "create"}, "pencil.line"},
        {{"read", "view", "open"}, "doc.text"},
        {{"grep", "search", "glob", "find"}, "magnifyingglass"},
        {{"web", "fetch", "browse"}, "globe"},
        {{"task", "agent"}, "person.2"},
        {{"todo"}, "checklist"},
    }};
    const std::string name = QString::fromStdString(toolName.value_or("")).toLower().toStdString();
    for (const auto& [keywords, symbol] : groups)
        for (const char* k : keywords)
            if (name.find(k) != std::string::npos) return symbol;
    return "wrench.and.screwdriver";
}

// Only presence is tested, so a summary that is set but blank still wins over the tool's name. A
// result without its call has neither and gets the fixed text.
QString ToolTurn::title(const std::optional<ludrel::TranscriptItem>& call) {
    if (call && call->toolSummary) return QString::fromStdString(*call->toolSummary);
    if (call && call->toolName) return QString::fromStdString(*call->toolName);
    return QStringLiteral("Tool output");
}

std::string ToolTurn::statusSymbol() const {
    if (result_) return result_->isError ? "xmark.circle.fill" : "checkmark.circle.fill";
    return call_ ? "circle.dotted" : "";
}

ToolTurn::ToolTurn(std::optional<ludrel::TranscriptItem> call, std::optional<ludrel::TranscriptItem> result,
                   std::optional<QString> highlight, QWidget* parent, ToolTurnStyle style)
    : QWidget(parent), call_(std::move(call)), result_(std::move(result)), highlight_(std::move(highlight)),
      style_(std::move(style)) {
    auto* card = new ToolCard(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    layout_ = new QVBoxLayout(card);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The header starts as a child of the turn, through which it reads the style; adding it to the
    // card's layout makes it a child of the card, so it draws over the card's fill.
    layout_->addWidget(new ToolHeader(this));
    // Opens by itself when built while the term occurs in the input or the output (not the name).
    if (highlight_ && !highlight_->isEmpty()) {
        std::string joined = call_ && call_->toolInput ? *call_->toolInput : std::string();
        if (result_) joined += result_->text;
        // The term and the text are folded alike before the search. Nobody can be connected yet,
        // so the openChanged sent from here reaches no one; whoever builds the card reads isOpen()
        // instead.
        if (ludrel::TextFold::fold(joined).find(ludrel::TextFold::fold(highlight_->toStdString())) != std::string::npos)
            setOpen(true);
    }
}

void ToolTurn::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    if (open_) {
        section_ = new QWidget(this);
        auto* col = new QVBoxLayout(section_);
        const int pad = int(style_.padX);
        col->setContentsMargins(pad, 0, pad, pad);
        col->setSpacing(int(style_.gap));
        if (call_ && call_->toolInput && !call_->toolInput->empty()) {
            std::optional<QString> language;
            if (call_->toolName) language = QString::fromStdString(*call_->toolName);
            col->addWidget(new CodeBlock(*call_->toolInput, language, highlight_, style_.inputMaxHeight, section_));
        }
        if (result_ && !result_->text.empty())
            col->addWidget(new CodeBlock(result_->text, result_->isError ? QStringLiteral("error") : QStringLiteral("output"),
                                         highlight_, style_.outputMaxHeight, section_));
        layout_->addWidget(section_);
    } else if (section_) {
        // deleteLater waits for the event loop, so the section leaves the layout and the pointer
        // is cleared at once; opening again builds new code blocks, and nothing of the old ones is
        // kept.
        section_->deleteLater();
        layout_->removeWidget(section_);
        section_ = nullptr;
    }
    updateGeometry();
    update();
    Q_EMIT openChanged(open_);
}

}  // namespace corvane
