// The lazy list under load: 10,000 items of mixed heights painted with text, scrolled a frame at a
// time offscreen (each iteration scrolls and paints one frame into an image), and appends while pinned
// to the bottom. Target: a frame well under 8 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "Corvane/Views/List/LazyList.h"

#include "QtBenchMain.h"

namespace {

// The list is given a pointer to this delegate, so each benchmark declares its rows before the
// list and they are destroyed after it.
struct TextRows : corvane::LazyListDelegate {
    std::vector<QString> texts;
    QFont font;
    int count() const override { return int(texts.size()); }
    // The height must agree with paint(): 24 is the text's left and right inset (12 + 12), 20 its
    // top and bottom inset (10 + 10). Text 43.2 high gives 44 + 20 = 64. The width is kept to at
    // least 10, and the 1e6 height leaves wrapping unlimited.
    double measure(int index, double width) override {
        QFontMetricsF fm(font);
        const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(10.0, width - 24), 1e6), Qt::TextWordWrap,
                                         texts[size_t(index)]);
        return std::ceil(r.height()) + 20;
    }
    void paint(QPainter& p, int index, const QRectF& rect, const State& state) override {
        p.setPen(Qt::NoPen);
        p.setBrush(state.hovered ? QColor(0, 0, 0, 20) : QColor(0, 0, 0, 8));
        p.drawRoundedRect(rect.adjusted(4, 2, -4, -2), 10, 10);
        p.setPen(Qt::black);
        p.setFont(font);
        p.drawText(rect.adjusted(12, 10, -12, -10), Qt::TextWordWrap, texts[size_t(index)]);
    }
};

TextRows makeRows(int n) {
    TextRows rows;
    const QString word = QStringLiteral("session transcript line ");
    // Gives 1 to 23 repeats in a scattered but repeatable order: rows 0 to 4 get 1, 8, 15, 22 and
    // 6. Neighbours thus differ in height, and the number at the end makes every text distinct.
    for (int i = 0; i < n; ++i) rows.texts.push_back(word.repeated(1 + (i * 7919) % 23) + QString::number(i));
    return rows;
}

void BM_ScrollFrame(benchmark::State& state) {
    TextRows rows = makeRows(10000);
    corvane::LazyList list;
    list.resize(900, 800);
    list.show();
    list.setSpacing(6);
    list.setDelegate(&rows);
    QImage frame(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double y = 0;
    for (auto _ : state) {
        y += 97;  // a fast wheel: about one line per frame
        // The content height is asked for anew each frame, since it may change as rows are
        // measured.
        if (y > list.contentHeight()) y = 0;
        list.setScrollOffset(y);
        frame.fill(Qt::white);
        list.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    state.counters["measured"] = list.measuredCount();
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

void BM_JumpFrame(benchmark::State& state) {
    TextRows rows = makeRows(10000);
    corvane::LazyList list;
    list.resize(900, 800);
    list.show();
    list.setDelegate(&rows);
    QImage frame(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        // 3331 shares no factor with 10000, so every row is visited once before any repeats: 3331,
        // 6662, 9993, 3324 and so on.
        i = (i + 3331) % 10000;  // dragging the scroll bar: far jumps into unmeasured areas
        list.scrollToCenter(i);
        list.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_JumpFrame)->Unit(benchmark::kMillisecond);

void BM_AppendPinned(benchmark::State& state) {
    TextRows rows = makeRows(10000);
    corvane::LazyList list;
    list.resize(900, 800);
    list.show();
    list.setStickToBottom(true);
    list.setDelegate(&rows);
    // Start at the end, so that the first append already finds the view pinned.
    list.scrollToBottom();
    bool stayed = true;
    for (auto _ : state) {
        rows.texts.push_back(QStringLiteral("new turn"));
        // The text is added first, so count() and the new index are valid when the list hears of
        // it: the first append reports index 10000 of 10,001 rows.
        list.insertItems(int(rows.texts.size()) - 1, 1);
        // A single miss keeps this false for the rest of the run, and the error is raised once
        // after the loop.
        stayed = stayed && list.pinnedToBottom() &&
                 list.scrollOffset() == list.contentHeight() - list.viewport()->height();
    }
    if (!stayed) state.SkipWithError("the view left the bottom while pinned");
}
BENCHMARK(BM_AppendPinned)->Unit(benchmark::kMicrosecond);

}  // namespace

TOVARIN_QT_BENCHMARK_MAIN()
