// Painting a grid of 200 session cards (glass card, agent glyph, title, live dot, chip strip, usage bar
// and action strip) offscreen into an image: one frame of a full session grid. Target: under 16 ms.
//
// BM_PaintCardGrid: every frame draws every card from its parts (the caches of text lines, chip, button,
//   bar and dot pictures, symbols, shadows, chrome and logos warm), as the dashboard draws a frame whose
//   cards have no picture yet (the first paint after a change of size or data, and of a theme or
//   appearance shown before): the cards' pictures are rendered at once on the worker pool (the second
//   argument: 1 renders them on the painting thread alone, 0 on a thread a core), then the pictures,
//   each with its live dot over it, are drawn in bands of the frame at once on the same threads, as the
//   dashboard's viewport draws its cards' pictures over a raster backing store.
// BM_PaintCardGridCached: each card keeps the picture of its static layer, as the session cards do, and
//   a frame draws those pictures and the live dots (which animate) over them (the second argument: 1
//   on the painting thread alone, 0 in bands on a thread a core).
// Every frame first paints its ground, as the window's backdrop does, in bands on the same threads.
// BM_PaintCardWindow: as BM_PaintCardGrid, of the cards a main window of its default size shows (the
//   grid's width, 860 pixels tall): the frame a user waits for after a change of theme or size, since
//   the list paints only the cards on view.
// BM_PaintCardWindowResized: as BM_PaintCardWindow, with the cards a pixel wider at every frame, as
//   while the window is resized: each frame makes the cards' frames and shadows of the new size.
#include "Corvane/Views/Components/ActionStrip.h"
#include "Corvane/Views/Components/BandedPaint.h"
#include "Corvane/Views/Components/Bars.h"
#include "Corvane/Views/Components/ChipStrip.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/PictureBatch.h"
#include "Corvane/Views/Components/StripKit.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "Ludrel/Index/ColdStart.h"
#include "Ludrel/Index/WorkerPool.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace corvane;
using ludrel::AgentID;
using ludrel::LiveState;

namespace {

constexpr int kCards = 200, kColumns = 4;
constexpr double kCardW = 300, kCardH = 150, kGap = 12;

struct CardData {
    AgentID agent;
    QString title, project;
    LiveState live;
    double usage;
    std::vector<ChipStrip::Item> chips;
    std::vector<QRectF> chipRects;
    std::vector<ActionStrip::Action> actions;
    std::vector<QRectF> actionRects;
    Paint::CachedPicture picture;
};

std::vector<CardData> makeCards() {
    std::vector<CardData> cards;
    const auto& agents = ludrel::allAgentIDs();
    for (int i = 0; i < kCards; ++i) {
        CardData c;
        c.agent = agents[size_t(i) % agents.size()];
        c.title = QFontMetricsF(Fonts::font(13, Weight::semibold))
                      .elidedText(QString("Session %1: refactor the index and fix the flaky test").arg(i), Qt::ElideRight, kCardW - 28 - 60);
        c.project = QString("project-%1").arg(i % 17);
        c.live = LiveState(i % 4);
        c.usage = (i * 7) % 110;
        c.chips = {{std::string("clock"), Fmt::relative(1'700'000'000 - i * 900.0, 1'700'000'000), std::nullopt, false, false, QString("Started")},
                   {std::string("timer"), Fmt::duration(60.0 * (i % 300)), std::nullopt, false, false, std::nullopt},
                   {std::string("number"), Fmt::tokens(std::int64_t(i) * 12345), std::nullopt, false, true, std::nullopt},
                   {std::string("dollarsign.circle"), Fmt::money(i * 0.37), QColor("#30A46C"), true, false, std::nullopt}};
        std::vector<QSizeF> sizes;
        for (const auto& item : c.chips) sizes.push_back(ChipStrip::size(item));
        c.chipRects = WrapGeometry::wrap(sizes, kCardW - 28, 6, 6);
        auto action = [](std::string id, std::optional<std::string> icon, QString title, ActionStrip::Kind k, bool trailing) {
            ActionStrip::Action a;
            a.id = id;
            a.icon = icon;
            a.title = title;
            a.style.kind = k;
            a.trailing = trailing;
            return a;
        };
        c.actions = {action("conv", std::string("bubble.left.and.bubble.right"), "Conversation", ActionStrip::Kind::soft, false),
                     action("resume", std::string("play.fill"), "Resume", ActionStrip::Kind::accent, false),
                     action("more", std::string("ellipsis"), "", ActionStrip::Kind::quiet, true)};
        std::vector<QSizeF> asizes;
        for (const auto& a : c.actions) asizes.push_back(ActionStrip::size(a));
        c.actionRects = ActionStrip::frames(asizes, c.actions, kCardW - 28, 4);
        cards.push_back(std::move(c));
    }
    return cards;
}

void paintCard(QPainter& p, const QRectF& r, const CardData& c, const AgentTheme& theme, Appearance a, bool hover) {
    GlassCard::paint(p, r, theme, a, {16, hover, false, true});
    QRectF in = r.adjusted(14, 12, -14, -12);
    AgentGlyph::paint(p, QRectF(in.left(), in.top(), 26, 26), c.agent, a);
    // A card keeps its texts shaped (elided once for its width); the shaped lines come from the cache.
    const Ink::Line& title = Ink::line(c.title, 13, Weight::semibold, false, theme.text.in(a));
    const Ink::Line& project = Ink::line(c.project, 11, Weight::regular, true, theme.muted.in(a));
    Ink::draw(p, title, in.left() + 36, in.top() + 13);
    Ink::draw(p, project, in.left() + 36, in.top() + 28);
    LiveDotLook::paint(p, QRectF(in.right() - 13, in.top() + 6, 13, 13), c.live, 5);
    ChipStrip::paintItems(p, QRectF(in.left(), in.top() + 38, in.width(), 40), c.chips, c.chipRects, theme, a);
    UsageBarLook::paint(p, QRectF(in.left(), in.top() + 68, in.width(), 6), theme, a, c.usage, 6, 50.0, 0);
    ActionStrip::paintActions(p, QRectF(in.left(), in.bottom() - 28, in.width(), 28), c.actions, c.actionRects, theme, a);
}

void paintDot(QPainter& p, const QRectF& r, const CardData& c) {
    QRectF in = r.adjusted(14, 12, -14, -12);
    LiveDotLook::paint(p, QRectF(in.right() - 13, in.top() + 6, 13, 13), c.live, 5, 0.4);
}

// `grow`: pixels added to every card's width.
QRectF cardRect(int i, int grow = 0) {
    return QRectF(kGap + (i % kColumns) * (kCardW + grow + kGap), kGap + (i / kColumns) * (kCardH + kGap), kCardW + grow, kCardH);
}

// Room for the shadow: twice its blur plus its offset.
double pictureBleed(bool hover) { return hover ? 34 : 19; }

std::function<void(QPainter&)> cardPainter(const CardData& c, QSizeF size, Appearance a, bool hover) {
    return [&c, size, a, hover](QPainter& cp) {
        cp.setRenderHint(QPainter::Antialiasing);
        paintCard(cp, QRectF(QPointF(0, 0), size), c, Themes::of(c.agent), a, hover);
    };
}

// What a frame finds of the cards' pictures: all current, all of an old look (a theme or appearance
// shown before this frame's), or none (the cards are new).
enum class Pictures { kept, oldLook, none };

// Draws the cards on the image from their pictures, rendering the missing ones first (at once, on
// every core, or on the painting thread alone when `threads` is 1), as the dashboard does.
void paintGrid(QImage& img, std::vector<CardData>& cards, Appearance a, int grow = 0, int threads = 0,
               Pictures pictures = Pictures::none) {
    static size_t look = 0;  // the data of the bench's cards never changes: the key is the look's
    if (pictures == Pictures::oldLook) ++look;
    auto key = [&](bool hover) { return look * 4 + size_t(a) * 2 + size_t(hover); };
    const QRectF frame(QPointF(0, 0), img.size());
    PictureBatch batch;
    for (int i = 0; i < int(cards.size()); ++i) {
        QRectF r = cardRect(i, grow);
        if (!r.intersects(frame)) continue;
        CardData& c = cards[size_t(i)];
        if (pictures == Pictures::none) c.picture.invalidate();
        bool hover = i == 5;
        batch.add(c.picture, r.size(), key(hover), img.devicePixelRatio(), cardPainter(c, r.size(), a, hover), pictureBleed(hover));
    }
    batch.run(threads == 1);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    BandedPaint bands(p);
    for (int i = 0; i < int(cards.size()); ++i) {
        QRectF r = cardRect(i, grow);
        if (!r.intersects(frame)) continue;
        const CardData& c = cards[size_t(i)];
        const double bleed = pictureBleed(i == 5);
        bands.add(r.adjusted(-bleed, -bleed, bleed, bleed), [&c, r](QPainter& bp) {
            c.picture.drawRendered(bp, r.topLeft());
            paintDot(bp, r, c);
        });
    }
    bands.run(threads == 1);
}

// The frame's ground, standing for the window's backdrop, which paints under everything: a fill here, in
// bands on the same threads as the backdrop's picture is drawn (`threads` 1: on the painting thread).
void ground(QImage& img, Appearance a, int threads = 0) {
    QPainter p(&img);
    BandedPaint bands(p);
    const QColor bg = Themes::corv().bg.in(a);
    const QRect all = img.rect();
    if (bands.add(QRectF(all), [bg, all](QPainter& q) { q.fillRect(all, bg); })) bands.run(threads == 1);
    else img.fill(bg);
}

// The whole grid, or the top of it a window of `height` pixels shows.
QImage frame(int height = 0) {
    int rows = (kCards + kColumns - 1) / kColumns;
    int full = int(kGap + rows * (kCardH + kGap));
    QImage img(int(kGap + kColumns * (kCardW + kGap)), height > 0 ? std::min(height, full) : full,
               QImage::Format_ARGB32_Premultiplied);
    return img;
}

// Arguments: the appearance (1 dark), the threads (0: every core; 1: the painting thread alone), and the cards' pictures (0 of a
// look shown before, as after a change of theme or appearance; 1 none, as new cards).
void BM_PaintCardGrid(benchmark::State& state) {
    Appearance a = state.range(0) ? Appearance::dark : Appearance::light;
    const int threads = int(state.range(1));
    const Pictures pictures = state.range(2) ? Pictures::none : Pictures::oldLook;
    auto cards = makeCards();
    QImage img = frame();
    img.fill(Themes::corv().bg.in(a));
    paintGrid(img, cards, a, 0, threads, pictures);  // warm the caches: text, symbols, shadows, logos
    for (auto _ : state) {
        ground(img, a, threads);
        paintGrid(img, cards, a, 0, threads, pictures);
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["cards"] = kCards;
    state.counters["threads"] = threads == 1 ? 1.0 : double(ludrel::WorkerPool::activeProcessorCount());
}
BENCHMARK(BM_PaintCardGrid)
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 1})
    ->Args({0, 1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_PaintCardWindow(benchmark::State& state) {
    Appearance a = state.range(0) ? Appearance::dark : Appearance::light;
    auto cards = makeCards();
    QImage img = frame(860);
    img.fill(Themes::corv().bg.in(a));
    paintGrid(img, cards, a, 0, 0, Pictures::oldLook);
    for (auto _ : state) {
        ground(img, a);
        paintGrid(img, cards, a, 0, 0, Pictures::oldLook);
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["cards"] = std::ceil(860 / (kCardH + kGap)) * kColumns;
}
BENCHMARK(BM_PaintCardWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PaintCardWindowResized(benchmark::State& state) {
    Appearance a = state.range(0) ? Appearance::dark : Appearance::light;
    auto cards = makeCards();
    QImage img = frame(860);
    int grow = 0;
    for (auto _ : state) {
        grow = (grow + 1) % 240;
        ground(img, a);
        paintGrid(img, cards, a, grow);
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["cards"] = std::ceil(860 / (kCardH + kGap)) * kColumns;
}
BENCHMARK(BM_PaintCardWindowResized)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PaintCardGridCached(benchmark::State& state) {
    Appearance a = state.range(0) ? Appearance::dark : Appearance::light;
    auto cards = makeCards();
    QImage img = frame();
    img.fill(Themes::corv().bg.in(a));
    const int threads = int(state.range(1));
    paintGrid(img, cards, a, 0, threads, Pictures::kept);
    for (auto _ : state) {
        ground(img, a, threads);
        paintGrid(img, cards, a, 0, threads, Pictures::kept);
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["cards"] = kCards;
}
BENCHMARK(BM_PaintCardGridCached)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ludrel::ColdStart::prepare(false);  // the allocator as the application's warm start sets it
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
