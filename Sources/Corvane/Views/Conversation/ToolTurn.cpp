#include "Corvane/Views/Conversation/ToolTurn.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <array>

#include "Ludrel/Util/TextFold.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/CardFrame.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Markdown/CodeBlock.h"

namespace corvane {

class ToolHeader final : public QWidget {
public:
    explicit ToolHeader(ToolTurn* turn) : QWidget(turn), turn_(turn) {
        setFixedHeight(int(std::ceil(QFontMetricsF(Fonts::mono(11.5)).height())) + 14);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const double h = height();
        Symbols::draw(p, QRectF(10, (h - 10.5) / 2, 14, 10.5), ToolTurn::icon(turn_->call_ ? turn_->call_->toolName : std::nullopt),
                      10.5, Weight::semibold, t.accent.in(a));
        // Right side: chevron, then the status mark before it.
        double right = width() - 10;
        p.save();
        p.translate(right - 4.5, h / 2);
        if (turn_->open_) p.rotate(90);
        Symbols::draw(p, QRectF(-4.5, -4.5, 9, 9), "chevron.right", 9, Weight::bold, t.muted.in(a));
        p.restore();
        right -= 9 + 8;
        const std::string status = turn_->statusSymbol();
        if (!status.empty()) {
            QColor c = t.muted.in(a);
            if (turn_->result_) c = turn_->result_->isError ? t.danger.in(a) : Paint::alpha(t.success.in(a), 0.8);
            Symbols::draw(p, QRectF(right - 11, (h - 11) / 2, 11, 11), status, 11, Weight::regular, c);
            right -= 11 + 8;
        }
        QFont f = Fonts::mono(11.5);
        p.setFont(f);
        p.setPen(t.text2.in(a));
        const QRectF titleRect(10 + 14 + 8, 0, std::max(0.0, right - (10 + 14 + 8)), h);
        p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(f).elidedText(ToolTurn::title(turn_->call_).simplified(), Qt::ElideRight, titleRect.width()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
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
        CardFrame::paint(p, QRectF(rect()),
                         {.radius = 9,
                          .fill = turn_->failed() ? Paint::alpha(t.danger.in(a), 0.1) : Paint::alpha(t.surface.in(a), 0.75),
                          .border = Paint::alpha(t.border.in(a), 0.7),
                          .borderWidth = 0.6});
    }

private:
    ToolTurn* turn_;
};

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
                   std::optional<QString> highlight, QWidget* parent)
    : QWidget(parent), call_(std::move(call)), result_(std::move(result)), highlight_(std::move(highlight)) {
    auto* card = new ToolCard(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    layout_ = new QVBoxLayout(card);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(new ToolHeader(this));
    // Opens by itself when built while the term occurs in the input or the output (not the name).
    if (highlight_ && !highlight_->isEmpty()) {
        std::string joined = call_ && call_->toolInput ? *call_->toolInput : std::string();
        if (result_) joined += result_->text;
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
        col->setContentsMargins(10, 0, 10, 10);
        col->setSpacing(8);
        if (call_ && call_->toolInput && !call_->toolInput->empty()) {
            std::optional<QString> language;
            if (call_->toolName) language = QString::fromStdString(*call_->toolName);
            col->addWidget(new CodeBlock(*call_->toolInput, language, highlight_, 280.0, section_));
        }
        if (result_ && !result_->text.empty())
            col->addWidget(new CodeBlock(result_->text, result_->isError ? QStringLiteral("error") : QStringLiteral("output"),
                                         highlight_, 320.0, section_));
        layout_->addWidget(section_);
    } else if (section_) {
        section_->deleteLater();
        layout_->removeWidget(section_);
        section_ = nullptr;
    }
    updateGeometry();
    update();
    Q_EMIT openChanged(open_);
}

}  // namespace corvane
