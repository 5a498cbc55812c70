/*
 * Turns the end of one session's transcript into display items, reports figures about them, and
 * times how long a lazy list takes to lay them out from either end. Rows go from readConversation
 * into a shared list, through reproContent, which expands the tail and fills the report lines, and
 * on to pass, which runs once per anchor. Both passes read the same item vector, but each makes
 * its own window, list and delegate, so no item widget carries over from one timing to the other.
 * The report is written once, after the second pass.
 */
#include "Corvane/Dev/Bench/TailRepro.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPalette>
#include <QPointer>
#include <QSaveFile>
#include <QBuffer>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <map>
#include <set>
#include <variant>

#include "Corvane/Dev/Bench/DebugBench.h"
#include "Corvane/Store/AppModel.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Conversation/ConvItemView.h"
#include "Corvane/Views/List/LazyList.h"
#include "Corvane/Views/Markdown/MarkdownCache.h"
#include "Ludrel/Model/ConvRowsBuilder.h"

namespace corvane::DebugBench {

namespace {
using ludrel::ConvItem;
using ludrel::ConvRow;

// An upper bound: a shorter session is shown whole.
constexpr size_t tailRows = 120;
// Both the length of the wait in pass and the amount taken off its result, so the two must stay
// one value.
constexpr int settleMs = 1500;

// Counts surplus copies, not the values that repeat: {5, 5, 5, 7} has four entries and two
// distinct ones, giving 2.
template <class T>
size_t duplicates(const std::vector<T>& values) {
    return values.size() - std::set<T>(values.begin(), values.end()).size();
}

// Counts graphemes, so a letter followed by a combining accent is one. The finder starts at 0 and
// returns -1 past the end, so "ab" steps to 1, then 2, and gives 2; empty text gives 0.
size_t characters(const std::string& text) {
    const QString s = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    size_t n = 0;
    while (finder.toNextBoundary() > 0) ++n;
    return n;
}

// Keeps a bound item at its slot's size.
class SlotSizer final : public QObject {
public:
    using QObject::QObject;
    // Only direct children follow the slot, as deeper widgets belong to the item's own layout.
    // Returning false lets the slot handle the resize too.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize)
            if (auto* slot = qobject_cast<QWidget*>(watched))
                for (QWidget* child : slot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setGeometry(slot->rect());
        return false;
    }
};

// The display items of the tail in a lazy list; item widgets are built when first measured.
class TailDelegate final : public LazyListDelegate {
public:
    // The items are held by reference and must outlive the delegate. The pen is the hidden parent
    // where item widgets wait while no slot shows them.
    TailDelegate(const std::vector<ConvItem>& items, ludrel::AgentID agent, QWidget* pen) : items_(items), agent_(agent), pen_(pen) {}
    // One more than the items: the last index is a spacer one pixel high.
    int count() const override { return int(items_.size()) + 1; }
    // Measures the very widget that bindWidget later shows, so an item is built once for both. The
    // spacer is no ConvItemView and falls through to 1; items are held to at least 1 as well.
    double measure(int index, double width) override {
        QWidget* w = widgetAt(index);
        if (auto* item = qobject_cast<ConvItemView*>(w)) return std::max(1, item->measure(int(width)));
        return 1;
    }
    bool usesWidgets() const override { return true; }
    QWidget* createWidget(QWidget* parent) override {
        auto* slot = new QWidget(parent);
        // The sizer is a child of the slot it watches, so it goes when the slot does.
        slot->installEventFilter(new SlotSizer(slot));
        return slot;
    }
    void bindWidget(QWidget* slot, int index) override {
        // A recycled slot gives its former item back to the pen instead of deleting it, because
        // built_ still lists that widget for its index.
        for (QWidget* old : slot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->setParent(pen_);
        }
        QWidget* w = widgetAt(index);
        w->setParent(slot);
        w->setGeometry(slot->rect());
        // Needed because setParent hides a widget, even one that was visible before.
        w->show();
    }

private:
    QWidget* widgetAt(int index) {
        // If a slot is destroyed with its item inside, the QPointer turns null and the item is
        // built afresh on the next request.
        QPointer<QWidget>& w = built_[index];
        if (!w) {
            if (index < int(items_.size())) w = new ConvItemView(items_[size_t(index)], agent_, std::nullopt, false, pen_);
            else {
                w = new QWidget(pen_);
                w->setFixedHeight(1);
            }
        }
        return w;
    }

    const std::vector<ConvItem>& items_;
    ludrel::AgentID agent_;
    QWidget* pen_;
    std::map<int, QPointer<QWidget>> built_;
};

// Returns milliseconds from the first scroll call to the second repaint, less the settle time. The
// clock counts seconds: 1.62 s elapsed gives 1620 - 1500 = 120.
double pass(const std::vector<ConvItem>& items, ludrel::AgentID agent, bool bottom, const QString& picture,
            const std::function<double()>& clock) {
    QWidget host(nullptr, Qt::FramelessWindowHint);
    // Lets show() run the usual layout and show events without putting the window on the screen.
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.setFixedSize(1000, 800);
    host.move(-4000, -4000);
    setThemeOverride(&host, &Themes::of(agent));
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, Qt::black);
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    auto* pen = new QWidget(&host);
    pen->hide();
    auto* box = new QVBoxLayout(&host);
    box->setContentsMargins(0, 0, 0, 0);
    auto* list = new LazyList(&host);
    list->setMargins(QMargins(28, 18, 28, 18));
    // Declared after the host, so it is destroyed first, while the list still exists.
    TailDelegate delegate(items, agent, pen);
    list->setDelegate(&delegate);
    box->addWidget(list);
    host.show();
    // Read after show(), so building the window and showing it stay out of the figure.
    const double t0 = clock();
    if (bottom) {
        list->setStickToBottom(true);
        list->scrollToBottom();
    } else {
        list->scrollToTop();
    }
    // Activating the layout and repainting at once, rather than waiting for the event loop, brings
    // layout and painting inside the timed span.
    box->activate();
    host.repaint();
    pause(settleMs);
    box->activate();
    host.repaint();
    // Only the nominal wait is removed; if the pause overruns, the excess stays in the result.
    const double ms = (clock() - t0) * 1000 - settleMs;
    const QImage shot = host.grab().toImage();
    // QSaveFile replaces the target only on commit, so a failed encode leaves an earlier picture
    // as it was. The returned time does not depend on it.
    QSaveFile out(picture);
    if (!shot.isNull() && out.open(QIODevice::WriteOnly) && shot.save(&out, "PNG")) out.commit();
    // Detaches the list before the delegate leaves scope; otherwise the host would tear down a
    // list pointing at a dead object.
    list->setDelegate(nullptr);
    host.hide();
    return ms;
}
}  // namespace

ReproContent reproContent(const std::string& title, size_t transcriptItems, const std::shared_ptr<const ludrel::ConvRowList>& rows,
                          const std::function<std::vector<ludrel::MDBlock>(const std::string&)>& blocks) {
    ReproContent out;
    std::vector<const ConvRow*> kept = keptRows(*rows);
    // The pointers refer into *rows, which must stay alive. With 300 kept rows this takes indexes
    // 180 to 299; the min keeps the start from falling before begin().
    std::vector<const ConvRow*> tail(kept.end() - std::ptrdiff_t(std::min(kept.size(), tailRows)), kept.end());
    out.items = ConvItem::expand(rows, tail, [&blocks](const ConvRow& row) {
        return std::make_shared<const std::vector<ludrel::MDBlock>>(blocks(row.item.text));
    });
    out.lines << QString::fromStdString("session " + title + " items " + std::to_string(transcriptItems) + " rows " +
                                        std::to_string(kept.size()) + " shown " + std::to_string(tail.size()) + " convItems " +
                                        std::to_string(out.items.size()));

    std::vector<std::string> itemIDs;
    // A block scrolls by its own id, any other item by its row's number, so two non-block items of
    // one row count as a duplicate. The variant keeps the number 7 and the text "7" apart.
    std::vector<std::variant<int64_t, std::string>> scrollIDs;
    for (const ConvItem& item : out.items) {
        itemIDs.push_back(item.id);
        if (item.kind == ConvItem::Kind::block) scrollIDs.emplace_back(item.id);
        else scrollIDs.emplace_back(item.row->id);
    }
    std::vector<int64_t> rowIDs;
    for (const ConvRow& r : *rows) rowIDs.push_back(r.id);
    out.lines << QString("dup item ids: %1  dup scroll ids: %2  dup row ids(all): %3")
                     .arg(duplicates(itemIDs))
                     .arg(duplicates(scrollIDs))
                     .arg(duplicates(rowIDs));

    // A vector with a linear search keeps that order, which a map would lose: kinds A, B, A give
    // A: 2, B: 1.
    std::vector<std::pair<std::string, int>> kinds;  // in order of first appearance
    for (const ConvRow* r : tail) {
        const std::string kind(ludrel::TranscriptItem::kindText(r->item.kind));
        auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == kind; });
        if (it == kinds.end()) kinds.emplace_back(kind, 1);
        else ++it->second;
    }
    QStringList pairs;
    for (const auto& [kind, n] : kinds) pairs << QString("\"%1\": %2").arg(QString::fromStdString(kind)).arg(n);
    out.lines << "kinds: " + (pairs.isEmpty() ? QStringLiteral("[:]") : "[" + pairs.join(", ") + "]");

    const ConvRow* longest = nullptr;
    size_t longestChars = 0;
    for (const ConvRow* r : tail) {
        const size_t n = characters(r->item.text);
        // The first row is taken even if its text is empty, so longest is null only for an empty
        // tail. The strict comparison keeps the earlier row on a tie.
        if (!longest || n > longestChars) {
            longest = r;
            longestChars = n;
        }
    }
    out.lines << (longest ? QString("longest row: %1 %2 chars, %3 blocks")
                                .arg(QString::fromUtf8(ludrel::TranscriptItem::kindText(longest->item.kind).data()))
                                .arg(longestChars)
                                .arg(blocks(longest->item.text).size())
                          : QStringLiteral("longest row: -"));
    return out;
}

void reproTail(AppModel& model, ludrel::AgentID agent, const std::string& query, const QString& log,
               const std::function<double()>& clock) {
    const ludrel::SessionRef session = reproSession(model.feed().store(agent).sessions(), query);
    std::optional<BenchConversation> conversation = readConversation(model, session, log);
    // Past this point the session is dereferenced, so a missing conversation has to end the run
    // here.
    if (!conversation) return;
    // Only the rows are moved out; the transcript beside them is still read for its item count.
    auto rows = std::make_shared<const ludrel::ConvRowList>(std::move(conversation->rows));
    ReproContent content = reproContent(session->title, conversation->transcript.items.size(), rows,
                                        [](const std::string& text) { return MarkdownCache::shared().blocks(text); });
    const QString folder = QFileInfo(log).absolutePath();
    for (const bool bottom : {true, false}) {
        const QString anchor = bottom ? QStringLiteral("bottom") : QStringLiteral("top");
        const double ms = pass(content.items, agent, bottom, QDir(folder).filePath("repro-" + anchor + ".png"), clock);
        content.lines << QString::asprintf("anchored=%s first layout %.0f ms", anchor.toUtf8().constData(), ms);
    }
    writeReport(log, content.lines);
}

}  // namespace corvane::DebugBench
