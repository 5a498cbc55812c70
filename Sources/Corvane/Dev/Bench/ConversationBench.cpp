/*
 * Renders one stored conversation in several ways, one after the other, and reports how long each
 * takes. The session picked from the agent's list is read into rows. From those come three
 * parallel inputs: row pointers, their texts, and the bodies of their code blocks. Each input is
 * wrapped in a builder that stacks one widget per item, and the timing object collects a line per
 * builder. The row pointers lead into the conversation and the builders refer to the extracted
 * content, so both stay alive until the report is written at the end.
 */
#include "Corvane/Dev/Bench/ConversationBench.h"

#include <QLabel>
#include <QVBoxLayout>
#include <memory>

#include "Corvane/Dev/Bench/DebugBench.h"
#include "Corvane/Dev/Bench/ViewTiming.h"
#include "Corvane/Store/AppModel.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Conversation/ConvRowView.h"
#include "Corvane/Views/Markdown/CodeBlock.h"
#include "Corvane/Views/Markdown/MarkdownCache.h"
#include "Corvane/Views/Markdown/MarkdownLabel.h"
#include "Corvane/Views/Markdown/MarkdownView.h"
#include "Ludrel/Model/ConvRowsBuilder.h"

namespace corvane::DebugBench {

namespace {
constexpr size_t maxRows = 20;
constexpr double textSize = 13.5;
constexpr double codeMaxHeight = 460;

QString count(const char* label, size_t n) { return QString::fromUtf8(label) + QString::number(n); }

// The builder copies `make` but keeps only a reference to `items`, so the vector must outlive each
// call of the builder. Callers name `T` themselves because it cannot be deduced from a lambda
// passed as a `std::function`.
template <class T>
ViewTiming::Builder stack(const std::vector<T>& items, std::function<QWidget*(const T&, QWidget*)> make) {
    return [&items, make](QWidget* parent) {
        auto* w = new QWidget(parent);
        auto* box = new QVBoxLayout(w);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(14);
        // Each item's widget gets the stack as its parent, so deleting the stack frees them all.
        for (const T& item : items) box->addWidget(make(item, w), 0, Qt::AlignTop);
        // The stretch takes the height left over, so a short stack is not spread over the host.
        box->addStretch(1);
        return w;
    };
}

QLabel* textLabel(const std::string& text, QWidget* parent, bool selectable) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    // QLabel guesses the format by default; set to plain, a transcript text that holds tags is
    // drawn as its characters and not parsed as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Fonts::font(textSize));
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
}  // namespace

ConversationContent conversationContent(const ludrel::ConvRowList& rows) {
    ConversationContent out;
    out.rows = keptRows(rows);
    // Cut before the texts are gathered, so the code blocks come from the drawn rows only: 35 kept
    // rows give 20 texts, 12 give 12.
    if (out.rows.size() > maxRows) out.rows.resize(maxRows);
    for (const ludrel::ConvRow* r : out.rows) {
        out.texts.push_back(r->item.text);
        // A row adds as many entries as it has code blocks, so `codes` may be empty or longer than
        // `rows`.
        for (const ludrel::MDBlock& b : MarkdownCache::shared().blocks(r->item.text))
            if (b.kind == ludrel::MDBlock::Kind::code) out.codes.push_back(b.text);
    }
    return out;
}

QString conversationHeader(ludrel::AgentID agent, int64_t messages, const ConversationContent& content) {
    const std::string_view raw = ludrel::rawValue(agent);
    // The raw name is a string view, which need not end in a null, so its length is passed along.
    return "conv " + QString::fromUtf8(raw.data(), int(raw.size())) + " · " + QString::number(messages) + " msgs · " +
           QString::number(content.rows.size()) + " rows · code blocks " + QString::number(content.codes.size());
}

void runConversation(AppModel& model, ludrel::AgentID agent, const QString& log, const std::function<double()>& clock,
                     ViewTiming::Options options) {
    const ludrel::SessionRef session = conversationSession(model.feed().store(agent).sessions());
    const std::optional<BenchConversation> conversation = readConversation(model, session, log);
    // A null session also ends here, with its report already written, which is why `session` can
    // be dereferenced below.
    if (!conversation) return;
    const ludrel::ConvRowList& rows = conversation->rows;
    const ConversationContent content = conversationContent(rows);
    const AgentTheme& theme = Themes::of(agent);

    ViewTiming timing(theme, clock, std::move(options));
    timing.lines() << conversationHeader(agent, session->messageCount, content);
    timing.measure(count("rows ×", content.rows.size()), stack<const ludrel::ConvRow*>(content.rows, [agent](const ludrel::ConvRow* r, QWidget* p) {
                       return new ConvRowView(*r, agent, std::nullopt, p);
                   }));
    timing.measure(count("markdown ×", content.texts.size()), stack<std::string>(content.texts, [](const std::string& t, QWidget* p) {
                       return new MarkdownView(t, std::nullopt, textSize, p);
                   }));
    timing.measure(count("plain Text ×", content.texts.size()),
                   stack<std::string>(content.texts, [](const std::string& t, QWidget* p) { return textLabel(t, p, false); }));
    timing.measure(count("selectable Text ×", content.texts.size()),
                   stack<std::string>(content.texts, [](const std::string& t, QWidget* p) { return textLabel(t, p, true); }));
    // Without code both variants would time an empty stack, so their lines are left out.
    if (!content.codes.empty()) {
        timing.measure(count("CodeBlock ×", content.codes.size()), stack<std::string>(content.codes, [](const std::string& c, QWidget* p) {
                           return new CodeBlock(c, QStringLiteral("swift"), std::nullopt, codeMaxHeight, p);
                       }));
        timing.measure(count("code Text only ×", content.codes.size()), stack<std::string>(content.codes, [&theme](const std::string& c, QWidget* p) {
                           auto* label = new MarkdownLabel(p);
                           label->setStyled(MarkdownCache::shared().code(QString::fromStdString(c), theme, std::nullopt));
                           label->setContentsMargins(12, 12, 12, 12);
                           return label;
                       }));
    }
    writeReport(log, timing.lines());
}

}  // namespace corvane::DebugBench
