// The missing pictures of a frame's cards rendered at once on several threads: each has the pixels of
// the picture rendered on the painting thread, drawn where it belongs, whatever of its parts (shaped
// lines, chips, buttons, card chrome, glyphs, plain text) the workers are first to make. And the frame
// drawn from them in bands on several threads has the pixels of one painter's.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QThread>
#include <memory>
#include <optional>
#include <thread>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/ActionStrip.h"
#include "Corvane/Views/Components/BandedPaint.h"
#include "Corvane/Views/Components/ChipStrip.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/PictureBatch.h"
#include "Corvane/Views/Components/StripKit.h"

namespace picture_batch_tests {

using namespace corvane;

namespace {

// A card's static layer made of the parts the dashboard's cards are made of. `tag` makes its texts its
// own, so that whichever thread draws it first makes their cached pictures and shaped lines.
struct Card {
    ludrel::AgentID agent;
    QString title, chip, action;
    QSizeF size;
    bool hover;
    Paint::CachedPicture picture;
};

std::vector<std::unique_ptr<Card>> cards(const QString& tag) {
    std::vector<std::unique_ptr<Card>> out;
    const auto& agents = ludrel::allAgentIDs();
    for (int i = 0; i < 24; ++i) {
        auto c = std::make_unique<Card>();
        c->agent = agents[size_t(i) % agents.size()];
        c->title = QString("%1 session %2: the index").arg(tag).arg(i);
        c->chip = QString("%1 %2h").arg(tag).arg(i % 5);
        c->action = QString("%1 Resume %2").arg(tag).arg(i % 3);
        c->size = QSizeF(220 + i % 4, 110 + (i % 3) * 7);
        c->hover = i % 7 == 0;
        out.push_back(std::move(c));
    }
    return out;
}

void paintCard(QPainter& p, const Card& c, Appearance a) {
    const AgentTheme& t = Themes::of(c.agent);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), c.size);
    GlassCard::paint(p, r, t, a, {14, c.hover, false, true});
    AgentGlyph::paint(p, QRectF(12, 10, 24, 24), c.agent, a);
    const Ink::Line title = Ink::line(c.title, 13, Weight::semibold, false, t.text.in(a));
    Ink::draw(p, title, 44, 24);
    Ink::drawGlyphs(p, Ink::line(c.title, 11, Weight::regular, true, t.muted.in(a)), 44.5, 40.25);
    Paint::text(p, QRectF(12, 44, r.width() - 24, 16), c.title + " (plain)", Fonts::font(11, Weight::medium), t.text2.in(a));
    std::vector<ChipStrip::Item> chips = {{std::string("clock"), c.chip, std::nullopt, false, false, std::nullopt},
                                          {std::nullopt, c.chip + " $", QColor("#30A46C"), true, true, std::nullopt}};
    std::vector<QSizeF> sizes;
    for (const auto& item : chips) sizes.push_back(ChipStrip::size(item));
    ChipStrip::paintItems(p, QRectF(12, 62, r.width() - 24, 24), chips, WrapGeometry::wrap(sizes, r.width() - 24, 6, 6), t, a);
    ActionStrip::Action act;
    act.id = "resume";
    act.icon = std::string("play.fill");
    act.title = c.action;
    act.style.kind = ActionStrip::Kind::accent;
    const std::vector<ActionStrip::Action> actions = {act};
    ActionStrip::paintActions(p, QRectF(12, r.height() - 30, r.width() - 24, 26), actions,
                              ActionStrip::frames({ActionStrip::size(act)}, actions, r.width() - 24, 4), t, a);
}

QImage ground(Appearance a, double scale) {
    QImage img(int(980 * scale), int(900 * scale), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Themes::corv().bg.in(a));
    return img;
}

// Where a frame draws the card (a half point right on every other column).
QPointF cardAt(size_t i) { return QPointF(10 + double(i % 4) * 240 + 0.5 * double(i % 2), 10 + double(i / 4) * 145); }

// Draws every card's picture on one frame, rendering those still missing on the painting thread.
QImage frame(std::vector<std::unique_ptr<Card>>& all, Appearance a, double scale) {
    QImage img = ground(a, scale);
    QPainter p(&img);
    for (size_t i = 0; i < all.size(); ++i) {
        Card& c = *all[i];
        c.picture.draw(p, cardAt(i), c.size, size_t(a), [&](QPainter& cp) { paintCard(cp, c, a); }, 20);
    }
    return img;
}

// What a frame draws over a card's picture, across its bottom edge (and so across bands): a pulsing
// ring and a label, antialiased.
void overlay(QPainter& p, QPointF at, const Card& c) {
    p.setPen(QPen(QColor(40, 160, 90, 150), 1.5));
    p.setBrush(QColor(40, 160, 90, 60));
    p.drawEllipse(QPointF(at.x() + c.size.width() - 30, at.y() + c.size.height()), 13.3, 9.7);
    p.setPen(QColor(20, 20, 30));
    p.setFont(Fonts::font(11, Weight::medium));
    p.drawText(QPointF(at.x() + 40, at.y() + c.size.height() + 4.5), c.chip);
}

}  // namespace

// A frame of card pictures and what goes over them, drawn in bands on several threads, has the pixels
// of drawing them one after another; one card moved by a pixel does not.
TEST(BandedPaint, AFrameDrawnInBandsHasThePixelsOfOnePainter) {
    for (const auto& look : {std::pair{Appearance::light, 1.0}, {Appearance::dark, 1.5}, {Appearance::light, 2.0}}) {
        const Appearance a = look.first;
        const double scale = look.second;
        SCOPED_TRACE(scale);
        auto all = cards(QString("bp%1").arg(scale));
        PictureBatch batch;
        for (auto& c : all) {
            Card* card = c.get();
            batch.add(card->picture, card->size, size_t(a), scale, [card, a](QPainter& cp) { paintCard(cp, *card, a); }, 20);
        }
        batch.run();
        QImage expected = ground(a, scale);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            for (size_t i = 0; i < all.size(); ++i) {
                all[i]->picture.drawRendered(p, cardAt(i));
                overlay(p, cardAt(i), *all[i]);
            }
        }
        const auto banded = [&](std::optional<size_t> moved, bool alone) {
            QImage img = ground(a, scale);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            BandedPaint bands(p);
            EXPECT_TRUE(bands.active());
            for (size_t i = 0; i < all.size(); ++i) {
                const QPointF at = cardAt(i) + QPointF(moved == i ? 1 / scale : 0, 0);
                const Card* c = all[i].get();
                bands.add(QRectF(at, c->size).adjusted(-20, -20, 20, 20), [c, at](QPainter& bp) {
                    c->picture.drawRendered(bp, at);
                    overlay(bp, at, *c);
                });
            }
            bands.run(alone);
            return img;
        };
        EXPECT_TRUE(banded(std::nullopt, false) == expected);
        EXPECT_TRUE(banded(std::nullopt, true) == expected);
        EXPECT_FALSE(banded(size_t(9), false) == expected);
    }
}

TEST(PictureBatch, RendersAFramesPicturesOnSeveralThreadsAsThePaintingThreadDoes) {
    struct Case {
        const char* tag;
        Appearance appearance;
        double scale;
        bool workersFirst;  // the workers make the parts' cached pictures, else the painting thread did
    };
    for (const Case& k : {Case{"pbA", Appearance::light, 1, false}, Case{"pbB", Appearance::dark, 2, false},
                          Case{"pbC", Appearance::light, 1, true}, Case{"pbD", Appearance::dark, 1.5, true}}) {
        SCOPED_TRACE(k.tag);
        auto serial = cards(k.tag);
        auto batched = cards(k.tag);
        const auto batchRun = [&] {
            PictureBatch batch;
            for (auto& c : batched) {
                Card* card = c.get();
                batch.add(card->picture, card->size, size_t(k.appearance), k.scale,
                          [card, a = k.appearance](QPainter& cp) { paintCard(cp, *card, a); }, 20);
            }
            EXPECT_EQ(batch.size(), batched.size());
            batch.run();
            EXPECT_EQ(batch.size(), 0u);
        };
        QImage expected;
        if (k.workersFirst) {
            batchRun();
            expected = frame(serial, k.appearance, k.scale);
        } else {
            expected = frame(serial, k.appearance, k.scale);
            batchRun();
        }
        for (const auto& c : batched) EXPECT_FALSE(c->picture.stale(c->size, size_t(k.appearance), k.scale, 20));
        // Drawn from the pictures the batch rendered: nothing is rendered again.
        const QImage got = frame(batched, k.appearance, k.scale);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
        // A picture current for the frame is not rendered again.
        PictureBatch again;
        for (auto& c : batched)
            again.add(c->picture, c->size, size_t(k.appearance), k.scale, [](QPainter&) { ADD_FAILURE() << "rendered again"; }, 20);
        EXPECT_EQ(again.size(), 0u);
    }
}

TEST(PictureBatch, AShapedLineDrawnOnAnotherThreadHasThePaintingThreadsPixels) {
    const Ink::Line line = Ink::line("Shaped once, drawn anywhere: ffi → ½", 13, Weight::semibold, false, QColor(30, 30, 40));
    const auto draw = [&] {
        QImage img(300, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        Ink::drawGlyphs(p, line, 4.25, 26);
        return img;
    };
    const QImage before = draw();
    QImage elsewhere;
    std::thread([&] { elsewhere = draw(); }).join();
    EXPECT_TRUE(elsewhere == before);
    EXPECT_TRUE(draw() == before);  // and the line the cache keeps still draws as it did
}

}  // namespace picture_batch_tests
