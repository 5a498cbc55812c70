#include "Corvane/Dev/Bench/ViewBench.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "Corvane/Dev/Bench/DebugBench.h"
#include "Corvane/Dev/Bench/ViewTiming.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/DashboardScreenState.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Agent/AgentDashboardView.h"
#include "Corvane/Views/Agent/SessionCard.h"
#include "Corvane/Views/Agent/SessionCardContent.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Chip.h"
#include "Corvane/Views/Components/ChipStrip.h"
#include "Corvane/Views/Components/FlowLayout.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/QuietButton.h"
#include "Corvane/Views/Components/StripKit.h"

namespace corvane::DebugBench {

namespace {

using ludrel::SessionRef;
using Sessions = std::vector<SessionRef>;

// One column of items, one per session.
QWidget* column(QWidget* parent, int spacing, const Sessions& sessions, const std::function<QWidget*(const SessionRef&, QWidget*)>& item) {
    auto* w = new QWidget(parent);
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    // A negative spacing leaves the style's default in place; zero really means no gap.
    if (spacing >= 0) box->setSpacing(spacing);
    for (const SessionRef& s : sessions) box->addWidget(item(s, w));
    return w;
}

// Installs the layout on w, which then owns it, and returns it for the caller to fill. Spacing
// follows the same rule as in column.
QHBoxLayout* row(QWidget* w, int spacing = -1) {
    auto* box = new QHBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) box->setSpacing(spacing);
    return box;
}

// A fixed-size grey cell or a full-width grey bar.
class Swatch : public QWidget {
public:
    Swatch(QWidget* parent, int width, int height) : QWidget(parent) {
        // A width of 0 leaves the width free, so the layout stretches the swatch into a bar.
        if (width > 0) setFixedWidth(width);
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(128, 128, 128)); }
};

// A bar that follows the pointer and takes presses, doing nothing with either.
class HoverTapBar final : public Swatch {
public:
    explicit HoverTapBar(QWidget* parent) : Swatch(parent, 0, 20) {
        // Hover makes Qt repaint the bar as the pointer enters and leaves; tracking delivers moves
        // with no button held. The pair is what sets this bar apart from a plain Swatch.
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
    }

protected:
    void enterEvent(QEnterEvent*) override { hovered_ = true; }
    void leaveEvent(QEvent*) override { hovered_ = false; }
    // Ends the press here; QWidget's own handler would let it travel on to the parent.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

private:
    bool hovered_ = false;
};

// One list line drawn by the dashboard's own painter.
class ListLine final : public QWidget {
public:
    // The value is moved in and kept, so painting needs no lookup in the store. style_ is already
    // built when the body reads its height.
    ListLine(SessionCardValue value, QWidget* parent) : QWidget(parent), value_(std::move(value)) {
        setFixedHeight(int(style_.height));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        SessionRow::paint(p, value_, QRectF(rect()), false, false, style_, this);
    }

private:
    SessionCardValue value_;
    DashboardRowStyle style_;
};

// A card-like shell around a two-line title: rounded surface, accent bar, hairline border, and a
// soft drop shadow as a graphics effect.
class CardShell final : public QWidget {
public:
    // The theme is kept by reference here and in the chip and button below, so it must outlive the
    // widget.
    CardShell(const QString& title, const AgentTheme& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
        auto* label = new QLabel(title, this);
        label->setWordWrap(true);
        label->setFont(Fonts::font(15, Weight::semibold));
        // Caps the wrapped title at two lines; without it a long title would make its card taller
        // than the others.
        label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * 2);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(16, 16, 16, 16);
        box->addWidget(label);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        // An opacity of 0.06 becomes 15 of 255 after the cut to int.
        shadow->setColor(QColor(0, 0, 0, int(0.06 * 255)));
        shadow->setBlurRadius(10);
        shadow->setOffset(0, 2);
        // The widget takes ownership. With an effect set, Qt draws the card and its children into
        // an offscreen image before blurring, a cost that the other bars and strips do not have.
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = appearanceOf(this);
        // Half of the 0.6 pen width, so the border's outer edge stays inside the widget instead of
        // being clipped.
        const QRectF r = QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3);
        p.setPen(QPen(theme_.border.in(a), 0.6));
        p.setBrush(theme_.surface.in(a));
        p.drawRoundedRect(r, 16, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Paint::alpha(theme_.accent.in(a), 0.35));
        // Starts 14 from the top and stops 14 from the bottom: at height 60 it is 32 tall, from 14
        // to 46. The layout margins alone make 32, so the height stays positive in a laid-out
        // card.
        p.drawRoundedRect(QRectF(0, 14, 3, height() - 28), 2, 2);
    }

private:
    const AgentTheme& theme_;
};

// A symbol and an elided monospaced line, as the card's folder and branch lines.
class PathLine final : public QWidget {
public:
    PathLine(std::string symbol, QString text, Qt::TextElideMode elide, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), text_(std::move(text)), elide_(elide) {
        font_ = Fonts::font(11.5, Weight::regular, FontDesign::monospaced);
        // Only the height is fixed. The width comes from the layout, which is why the text is
        // elided while painting and not here.
        setFixedHeight(QFontMetrics(font_).height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const Appearance a = appearanceOf(this);
        // Looks the theme up from the widget on each paint, unlike the classes that are handed
        // one.
        const QColor ink = themeOf(this).text2.in(a);
        // Rendered for the screen's pixel ratio, so the symbol stays sharp on a dense display.
        const QImage mark = Ink::symbol(symbol_, 10, Weight::regular, devicePixelRatioF());
        // Dividing by 2.0 keeps the half pixel: a height of 15 puts the mark at 2.5.
        Ink::stencil(p, mark, QPointF(1.5, (height() - 10) / 2.0), ink);
        // Text starts at 19, clear of the mark, which begins at 1.5 and is 10 wide. The remaining
        // width is also the limit for eliding, so a resize shortens the text anew.
        const QRectF textRect(19, 0, width() - 19, height());
        p.setFont(font_);
        p.setPen(ink);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(font_).elidedText(text_, elide_, int(textRect.width())));
    }

private:
    std::string symbol_;
    QString text_;
    Qt::TextElideMode elide_;
    QFont font_;
};

// The trimmed chip: padded monospaced text with an optional symbol, on an optional capsule with an
// optional hairline border, every colour fixed by the theme.
class TrimChip final : public QWidget {
public:
    TrimChip(std::optional<std::string> symbol, QString text, bool stroke, bool bg, const AgentTheme& theme, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), text_(std::move(text)), stroke_(stroke), bg_(bg), theme_(theme) {
        font_ = Fonts::font(11, Weight::medium, FontDesign::monospaced);
        const QFontMetricsF m(font_);
        // The mark is followed by the width of one space. paintEvent repeats this sum when it
        // moves x, so the two must change together or the text will not fit.
        const double symbolWidth = symbol_ ? 9.5 + m.horizontalAdvance(' ') : 0;
        // The 14 is 7 of padding on each side. Rounding up keeps the last fraction from being cut:
        // text 46.2 wide with no symbol makes 60.2, so 61.
        setFixedSize(int(std::ceil(symbolWidth + m.horizontalAdvance(text_) + 14)), int(std::ceil(m.height() + 7)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = appearanceOf(this);
        const QRectF r(rect());
        if (bg_) {
            // The border belongs to the capsule, so stroke has no effect when bg is off.
            p.setPen(stroke_ ? QPen(theme_.border.in(a), 0.5) : Qt::NoPen);
            p.setBrush(theme_.inset.in(a));
            // A pen 0.5 wide reaches 0.25 to either side of its path; the inset keeps it within
            // the widget. Without a pen the fill may use the whole rectangle.
            const QRectF shape = stroke_ ? r.adjusted(0.25, 0.25, -0.25, -0.25) : r;
            // A radius of half the height makes the ends semicircles.
            p.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
        }
        const QColor ink = theme_.text2.in(a);
        double x = 7;
        if (symbol_) {
            const QImage mark = Ink::symbol(*symbol_, 9.5, Weight::semibold, devicePixelRatioF());
            Ink::stencil(p, mark, QPointF(x, (height() - 9.5) / 2), ink);
            x += 9.5 + QFontMetricsF(font_).horizontalAdvance(' ');
        }
        p.setFont(font_);
        p.setPen(ink);
        // The rectangle runs to the right edge, over the right padding; left alignment and the
        // fixed width keep that padding clear.
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
    }

private:
    std::optional<std::string> symbol_;
    QString text_;
    bool stroke_, bg_;
    const AgentTheme& theme_;
    QFont font_;
};

// The benchmark's own minimal button: the accent button's font, insets, fills and corner, with a
// pressed look of opacity alone. `oneText` lays the label out as one text run with the symbol in
// its leading room, instead of a symbol and a title measured apart.
class SlimButton final : public QAbstractButton {
public:
    SlimButton(const QString& title, std::string symbol, bool prominent, bool oneText, const AgentTheme& theme, QWidget* parent)
        : QAbstractButton(parent), symbol_(std::move(symbol)), prominent_(prominent), oneText_(oneText), theme_(theme) {
        setText(title);
        font_ = Fonts::font(12, Weight::semibold);
        const QFontMetricsF m(font_);
        double w = 0;
        if (oneText_) {
            // Measures the whole run in one call: an em space reserves the room for the symbol,
            // then a space and the title follow. With no title the em space stands alone.
            w = m.horizontalAdvance(title.isEmpty() ? QStringLiteral("\u2003") : "\u2003 " + title);
        } else {
            // Symbol 12, then a gap of 6 and the title if there is one. A title 40 wide gives 58,
            // and 80 with the insets.
            w = 12 + (title.isEmpty() ? 0 : 6 + m.horizontalAdvance(title));
        }
        // 22 is the 11 on each side that paintEvent uses as its left edge.
        size_ = QSize(int(std::ceil(w + 22)), int(std::ceil(m.height() + 12)));
    }
    // QAbstractButton computes no size from its text, so the layout relies on this value.
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so it fades fill, border, symbol and title alike.
        if (isDown()) p.setOpacity(0.75);
        const Appearance a = appearanceOf(this);
        const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        p.setPen(prominent_ ? Qt::NoPen : QPen(theme_.border.in(a), 0.5));
        p.setBrush(prominent_ ? theme_.accent.in(a) : theme_.inset.in(a));
        p.drawRoundedRect(r, 8, 8);
        const QColor ink = prominent_ ? theme_.onAccent.in(a) : theme_.text.in(a);
        const QImage mark = Ink::symbol(symbol_, 12, Weight::semibold, devicePixelRatioF());
        Ink::stencil(p, mark, QPointF(11, (height() - 12) / 2.0), ink);
        // A button without a title is finished once its symbol is drawn.
        if (text().isEmpty()) return;
        p.setFont(font_);
        p.setPen(ink);
        if (oneText_) {
            // Starts at the same 11 as the symbol, which shows through the blank em space.
            p.drawText(QRectF(11, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, "\u2003 " + text());
        } else {
            // 29 is inset 11, symbol 12 and gap 6; 40 is that plus the right inset of 11.
            p.drawText(QRectF(29, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        }
    }

private:
    std::string symbol_;
    bool prominent_, oneText_;
    const AgentTheme& theme_;
    QFont font_;
    QSize size_;
};

// A padded text on a rounded fill that takes a press and does nothing with it.
class TapText final : public QLabel {
public:
    TapText(const QString& text, QColor fill, QWidget* parent) : QLabel(text, parent), fill_(std::move(fill)) {
        // The label counts these margins in its size hint, so the fill reaches 6 beyond the text.
        setContentsMargins(6, 6, 6, 6);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        {
            // The inner scope ends this painter before QLabel opens its own on the same widget, as
            // two may not be active at once. Drawing first also puts the fill beneath the text.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(fill_);
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        QLabel::paintEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

private:
    QColor fill_;
};

struct ButtonSpec {
    const char* title;
    const char* symbol;
    bool flag;  // prominent or destructive
};
// Four entries, hence 48 buttons for twelve sessions. The last has no title and takes the
// symbol-only path of each button kind.
constexpr ButtonSpec kAccentRow[] = {{"12 prompts", "text.bubble", false},
                                     {"Conversation", "bubble.left.and.bubble.right", false},
                                     {"Resume", "arrow.uturn.left", true},
                                     {"", "chevron.down", true}};
constexpr ButtonSpec kQuietRow[] = {{"Rename", "pencil", false}, {"Open", "folder", false}, {"More", "ellipsis", false}, {"Delete", "trash", true}};

// Built on the first call and shared afterwards. The icons repeat those of sessionChips in order,
// the missing third one included, so the fixed-text chips carry the same set of marks.
const std::vector<std::optional<std::string>>& chipSymbols() {
    static const std::vector<std::optional<std::string>> symbols = {"clock", "calendar", std::nullopt, "hourglass",
                                                                    "waveform.path.ecg", "cpu", "number", "dollarsign"};
    return symbols;
}

// The eight figure chips of a session.
std::vector<ChipLookParams> sessionChips(const ludrel::SessionSummary& s, double now, const AgentTheme& theme, Appearance a) {
    // The millisecond counts are divided as doubles, so 90500 becomes 90.5 s. Model and cost are
    // fixed texts, the same for each session. Tints are resolved for the given appearance here,
    // when the chips are built.
    return {
        {"clock", Fmt::relative(s.updatedAt, now), theme.success.in(a), true, true},
        {"calendar", Fmt::day(s.createdAt), std::nullopt, false, true},
        {std::nullopt, Fmt::ageDays(s.createdAt, now), std::nullopt, false, true},
        {"hourglass", Fmt::duration(double(s.spanMs()) / 1000), std::nullopt, false, true},
        {"waveform.path.ecg", "active " + Fmt::duration(double(s.activeMs) / 1000), std::nullopt, false, true},
        {"cpu", "Opus 4.6 +1", theme.accent.in(a), true, true},
        {"number", Fmt::tokens(SessionCardContent::tokenTotal(s.tokens)), std::nullopt, false, true},
        {"dollarsign", "$12.34", std::nullopt, false, true},
    };
}

QMenu* sessionMenu(QWidget* parent) {
    // The menu belongs to the parent and the submenu to the menu, so deleting the parent frees
    // both. The actions have no handlers: building them is what is measured.
    auto* menu = new QMenu(parent);
    menu->addAction("Open Conversation");
    menu->addAction("Open in New Window");
    menu->addSeparator();
    menu->addAction("Copy Resume Command");
    menu->addAction("Resume in Terminal");
    QMenu* editors = menu->addMenu("Open Project In");
    editors->addAction("Cursor");
    editors->addAction("VS Code");
    menu->addAction("Reveal Project in Finder");
    menu->addAction("Reveal Transcript File");
    menu->addSeparator();
    menu->addAction("Export as Markdown…");
    menu->addAction("Copy Session ID");
    return menu;
}

}  // namespace

QStringList viewLabels() {
    // One label for each measure call in runViews, in the same order. A measurement added, dropped
    // or moved there needs the same change here, or the results after it carry the wrong names.
    // The counts are plain text that holds for twelve sessions; the report's first line gives the
    // real number.
    return {"empty ×12",           "full card ×12",       "list row ×12",          "chips FlowLayout ×12",
            "ChipStrip ×12",       "chips HStack ×12",    "single Text chips ×12", "accent buttons ×48",
            "quiet buttons ×48",   "plain buttons ×48",   ".help ×72",             "no .help ×72",
            ".contextMenu ×12",    ".onHover+tap ×12",    ".popover ×12",          "card shell ×12",
            "labels+paths ×12",    "chipB (trimmed) ×96", "chipB no stroke ×96",   "chipB no icon ×96",
            "chipB no bg ×96",     "Chip (current) ×96",  "slim buttons ×48",      "slim buttons Text label ×48",
            "plain style buttons ×48", "tap Text ×48"};
}

void runViews(AppModel& model, ludrel::AgentID agent, const QString& log, const std::function<double()>& clock,
              ViewTiming::Options options) {
    AgentStore& store = model.feed().store(agent);
    const Sessions sessions = viewSessions(store.sessions());
    // Without sessions the columns would be empty and their times meaningless, so the report is a
    // single line.
    if (sessions.empty()) {
        writeReport(log, {"no sessions"});
        return;
    }
    const AgentTheme& theme = Themes::of(agent);
    // Read once, so relative ages are the same in every tree, however long the run takes.
    const double now = model.scheduler().now();
    const auto meta = store.sharedMeta();
    const DashboardScreenState::Parts parts{model.feed(), model.liveTracker(), model.operations(), model.menuBar(),
                                            model.appContext()};
    // Declared before timing and so destroyed after it; the cards are built on this state.
    DashboardScreenState dashboard(parts, model.dashboards().of(agent), agent);
    auto cardValue = [&](const SessionRef& s) {
        SessionCardValue v;
        v.session = s;
        // A session with no stored entry keeps the default meta.
        if (auto m = meta->find(s->id()); m != meta->end()) v.meta = m->second;
        v.now = now;
        v.showCost = true;
        v.fingerprint = cardFingerprint(*s);
        return v;
    };

    // options is moved from and must not be read after this.
    ViewTiming timing(theme, clock, std::move(options));
    // A reference to the list inside timing, so the heading added next stands ahead of what the
    // measurements add.
    QStringList& lines = timing.lines();
    // The length is passed along with the data, so the text need not end in a null character.
    lines << "bench " + QString::fromUtf8(ludrel::rawValue(agent).data(), int(ludrel::rawValue(agent).size())) + " · " +
                 QString::number(sessions.size()) + " sessions";
    const QStringList labels = viewLabels();
    int next = 0;
    // Takes the next label on each call, which ties the order of the calls below to viewLabels.
    auto measure = [&](const ViewTiming::Builder& build) { timing.measure(labels[next++], build); };
    auto eachRow = [&](int spacing, const std::function<void(const SessionRef&, QWidget*, QHBoxLayout*)>& fill) {
        // spacing and fill are copied because the returned builder outlives this call's
        // parameters; sessions lives in runViews and can be a reference. The inner lambda may
        // capture by reference, as column runs it before returning.
        return [&sessions, spacing, fill](QWidget* parent) {
            return column(parent, -1, sessions, [&](const SessionRef& s, QWidget* col) {
                auto* w = new QWidget(col);
                // The layout is installed on w before fill runs, so the callback only adds widgets
                // to it.
                fill(s, w, row(w, spacing));
                return w;
            });
        };
    };
    // The appearance is read from the widget, which must already have its parent. Calling this
    // inside a builder makes formatting the texts part of the build.
    auto chipsOf = [&](const SessionRef& s, QWidget* w) { return sessionChips(*s, now, theme, appearanceOf(w)); };

    // Cards and rows.
    measure([&](QWidget* parent) {
        // The baseline: bare strips of fixed height show what the column itself costs.
        return column(parent, -1, sessions, [](const SessionRef&, QWidget* col) {
            auto* strip = new QWidget(col);
            strip->setFixedHeight(10);
            return strip;
        });
    });
    measure([&](QWidget* parent) {
        return column(parent, 16, sessions, [&](const SessionRef& s, QWidget* col) {
            // The callback does nothing, so the card is complete but opens no session.
            auto* card = new SessionCard(dashboard, [](const ludrel::SessionRef&) {}, col);
            card->setValue(cardValue(s));
            return card;
        });
    });
    measure([&](QWidget* parent) {
        // Takes the same value as the full card, so the two differ in how it is shown and not in
        // the data.
        return column(parent, 6, sessions, [&](const SessionRef& s, QWidget* col) { return new ListLine(cardValue(s), col); });
    });

    // Chips.
    measure([&](QWidget* parent) {
        return column(parent, -1, sessions, [&](const SessionRef& s, QWidget* col) {
            auto* w = new QWidget(col);
            // Eight separate Chip widgets per session in a wrapping layout, to set against the
            // strip and the plain row that follow.
            auto* flow = new FlowLayout(6, w);
            for (const ChipLookParams& c : chipsOf(s, col)) flow->addWidget(new Chip(c, w));
            return w;
        });
    });
    measure([&](QWidget* parent) {
        return column(parent, -1, sessions, [&](const SessionRef& s, QWidget* col) {
            std::vector<ChipStrip::Item> items;
            // The same eight figures, handed to one ChipStrip instead of a widget each.
            for (const ChipLookParams& c : chipsOf(s, col)) items.push_back({c.icon, c.text, c.tint, c.filled, c.mono, std::nullopt});
            // front() is valid because sessionChips returns eight entries. Just one item gets a
            // help text.
            items.front().help = "a";
            return new ChipStrip(std::move(items), 6, 6, col);
        });
    });
    // Same chips and spacing as the FlowLayout case, so the difference is down to the layout.
    measure(eachRow(6, [&](const SessionRef& s, QWidget* w, QHBoxLayout* box) {
        for (const ChipLookParams& c : chipsOf(s, w)) box->addWidget(new Chip(c, w));
    }));
    measure([&](QWidget* parent) {
        return column(parent, -1, sessions, [&](const SessionRef& s, QWidget* col) {
            const ludrel::SessionSummary& x = *s;
            // Four figures in one label: the price of text alone, with no icons or capsules.
            auto* label = new QLabel(QStringList{Fmt::relative(x.updatedAt, now), Fmt::day(x.createdAt),
                                                 Fmt::duration(double(x.spanMs()) / 1000),
                                                 Fmt::tokens(SessionCardContent::tokenTotal(x.tokens))}
                                         .join("  ·  "),
                                     col);
            label->setFont(Fonts::font(11, Weight::medium, FontDesign::monospaced));
            return label;
        });
    });

    // Button styles.
    measure(eachRow(-1, [](const SessionRef&, QWidget* w, QHBoxLayout* box) {
        for (const ButtonSpec& b : kAccentRow) {
            auto* button = new AccentButton(b.title, b.flag, w);
            button->setSymbol(b.symbol, 12);
            box->addWidget(button);
        }
    }));
    measure(eachRow(-1, [](const SessionRef&, QWidget* w, QHBoxLayout* box) {
        for (const ButtonSpec& b : kQuietRow) {
            auto* button = new QuietButton(b.title, b.flag, w);
            button->setSymbol(b.symbol, 11);
            box->addWidget(button);
        }
    }));
    measure(eachRow(-1, [](const SessionRef&, QWidget* w, QHBoxLayout* box) {
        // The quiet buttons' titles as bare labels, which leaves out the button and its symbol.
        for (const ButtonSpec& b : kQuietRow) box->addWidget(new QLabel(b.title, w));
    }));

    // Tooltips, menus, hover and popups.
    for (const bool tips : {true, false}) {
        // tips is copied, since the loop variable is gone after its round. With and without run in
        // the order of their labels.
        measure(eachRow(-1, [tips](const SessionRef& s, QWidget* w, QHBoxLayout* box) {
            // Six cells per session make the 72 of the label.
            for (int i = 0; i < 6; ++i) {
                auto* cell = new Swatch(w, 20, 10);
                // Each text is different, and putting it together counts towards the variant with
                // tooltips.
                if (tips) cell->setToolTip("tip " + QString::number(i) + " " + QString::fromStdString(s->id()));
                box->addWidget(cell);
            }
        }));
    }
    measure([&](QWidget* parent) {
        return column(parent, -1, sessions, [](const SessionRef&, QWidget* col) {
            auto* bar = new Swatch(col, 0, 20);
            // A context request now arrives as a signal with a position instead of going to
            // contextMenuEvent.
            bar->setContextMenuPolicy(Qt::CustomContextMenu);
            // Built with the bar and not on first use, so its cost falls inside the measurement.
            QMenu* menu = sessionMenu(bar);
            // The menu is the context object, so the connection ends with it. The bar owns the
            // menu, which keeps both captured pointers valid for as long as the signal can fire.
            QObject::connect(bar, &QWidget::customContextMenuRequested, menu, [menu, bar](const QPoint& at) {
                // The position arrives in the bar's own coordinates, while popup expects screen
                // ones.
                menu->popup(bar->mapToGlobal(at));
            });
            return bar;
        });
    });
    measure([&](QWidget* parent) {
        return column(parent, -1, sessions, [](const SessionRef&, QWidget* col) { return new HoverTapBar(col); });
    });
    measure([&](QWidget* parent) {
        return column(parent, -1, sessions, [](const SessionRef&, QWidget* col) {
            auto* bar = new Swatch(col, 0, 20);
            // Attached, never shown.
            auto* popup = new QFrame(bar, Qt::Popup);
            // As a window the popup takes no part in the bar's geometry, yet the bar still owns
            // and deletes it.
            auto* box = new QVBoxLayout(popup);
            box->addWidget(new QLabel("x", popup));
            popup->hide();
            return bar;
        });
    });

    // Card shell and path labels.
    measure([&](QWidget* parent) {
        return column(parent, 16, sessions, [&](const SessionRef& s, QWidget* col) {
            return new CardShell(QString::fromStdString(s->title), theme, col);
        });
    });
    measure([&](QWidget* parent) {
        return column(parent, -1, sessions, [](const SessionRef& s, QWidget* col) {
            auto* w = new QWidget(col);
            auto* box = new QVBoxLayout(w);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(3);
            // Cutting on the left keeps the end of the path, where the folder's own name is; the
            // branch below is cut on the right and keeps its start.
            box->addWidget(new PathLine("folder", QString::fromStdString(s->cwdShort()), Qt::ElideLeft, w));
            // A session without a branch shows "main", so both lines are built for each session.
            box->addWidget(new PathLine("arrow.triangle.branch", s->gitBranch ? QString::fromStdString(std::string(*s->gitBranch)) : "main",
                                        Qt::ElideRight, w));
            return w;
        });
    });

    // Trimmed chips beside the application's chip.
    struct Trim {
        bool symbols, stroke, bg;
    };
    // The first has every trait; each of the others drops one, in the order of the labels. The
    // last sets stroke to false too, which changes nothing because the border is drawn only with
    // the background.
    for (const Trim t : {Trim{true, true, true}, Trim{true, false, true}, Trim{false, true, true}, Trim{true, false, false}}) {
        // t is copied for the builder, while theme lives in runViews and is taken by reference.
        measure(eachRow(6, [&theme, t](const SessionRef&, QWidget* w, QHBoxLayout* box) {
            // Turning symbols off still makes one chip per entry, so the number of widgets stays
            // at eight.
            for (const auto& symbol : chipSymbols())
                box->addWidget(new TrimChip(t.symbols ? symbol : std::nullopt, "12m ago", t.stroke, t.bg, theme, w));
        }));
    }
    // The application's Chip with the same marks, text and spacing as the trimmed ones, so the
    // times can be set side by side.
    measure(eachRow(6, [](const SessionRef&, QWidget* w, QHBoxLayout* box) {
        for (const auto& symbol : chipSymbols()) box->addWidget(new Chip({symbol, "12m ago", std::nullopt, false, true}, w));
    }));

    // Lighter buttons.
    for (const bool oneText : {false, true}) {
        // Separate symbol and title come first, the single text run second, as the labels have
        // them.
        measure(eachRow(-1, [&theme, oneText](const SessionRef&, QWidget* w, QHBoxLayout* box) {
            for (const ButtonSpec& b : kAccentRow) box->addWidget(new SlimButton(b.title, b.symbol, b.flag, oneText, theme, w));
        }));
    }
    measure(eachRow(-1, [](const SessionRef&, QWidget* w, QHBoxLayout* box) {
        for (const ButtonSpec& b : kAccentRow) {
            auto* button = new QToolButton(w);
            // The frame appears only under the pointer, so at rest just the icon and text are
            // drawn.
            button->setAutoRaise(true);
            button->setText(b.title);
            button->setIcon(QIcon(QPixmap::fromImage(Ink::symbol(b.symbol, 12, Weight::regular, w->devicePixelRatioF()))));
            // Reads the first character: an empty title begins with the terminating zero and gives
            // a button with only an icon.
            button->setToolButtonStyle(*b.title ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
            box->addWidget(button);
        }
    }));
    measure(eachRow(-1, [&theme](const SessionRef&, QWidget* w, QHBoxLayout* box) {
        // Picked once per row while building; TapText stores the resulting colour and does not
        // look it up again when it paints.
        const Appearance a = appearanceOf(w);
        for (const ButtonSpec& b : kAccentRow)
            box->addWidget(new TapText(*b.title ? QString(b.title) : QStringLiteral("⌄"), b.flag ? theme.accent.in(a) : theme.inset.in(a), w));
    }));

    // lines still refers into timing, which lives until the end of this function.
    writeReport(log, lines);
}

}  // namespace corvane::DebugBench
