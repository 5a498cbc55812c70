/*
 * Shows the onboarding sheet: step marks on top, one scrolling page for the current step, and a
 * footer that stays in place. The step and the user's choices live in the model's flow, not in the
 * widgets, so a page can be thrown away and built again without losing anything. Buttons and keys
 * act on the flow, its stepChanged signal leads to showStep, and showStep replaces the page. New
 * findings take the same path through refresh, which compares snapshots first. On the welcome page
 * a timer uncovers the found agents one by one, with revealed_ counting them across rebuilds.
 */
#include "Corvane/Views/Onboarding/OnboardingView.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Corvane/Store/RetentionService.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/StatusInk.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/AdaptiveGrid.h"
#include "Corvane/Views/Components/AgentGlyphView.h"
#include "CorvaneTheme/Motion.h"
#include "Corvane/Views/Onboarding/IntroMark.h"
#include "Corvane/Views/Overlay/CardMotion.h"
#include "Corvane/Views/Onboarding/IntroTitle.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/QuietButton.h"
#include "Corvane/Views/Components/Switch.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Components/SymbolMark.h"
#include "Corvane/Views/Overlay/DropdownPicker.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

namespace {

using Step = OnboardingFlow::Step;
// The sheet's fixed width is also the width at which StepScroll measures a page. The two must
// agree, or wrapped text would be measured for one width and shown at another.
constexpr int kWidth = 580;
constexpr int kSide = 34;  // the sheet's side padding
constexpr int kRevealMs = 160;
// The width of the welcome step's block and of the setup step's cards, and the most the welcome
// sentence may take.
constexpr int kWelcomeBlock = 460;
constexpr int kSetupCards = 480;
constexpr int kWelcomeText = 430;

// Makes a label that carries its colour role in its object name, which tintAll reads later; no
// colour is set here. Plain text is forced so that an agent's name or line holding something like
// "<b>" appears as written and is not taken for rich text.
QLabel* text(const QString& s, double points, Weight weight, bool secondary, QWidget* parent, bool wrap = true) {
    auto* l = new QLabel(s, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setFont(Fonts::font(points, weight));
    l->setObjectName(secondary ? QStringLiteral("secondary") : QStringLiteral("primary"));
    return l;
}

// One mark per step: the current one wide in the theme's gradient, the others dots of the text colour.
class StepMarks final : public QWidget {
public:
    StepMarks(OnboardingFlow& flow, QWidget* parent) : QWidget(parent), flow_(flow) {
        // Room for one wide mark, a gap and one dot: 22 + 6 + 7 = 35. On the first step the wide
        // mark covers 0 to 22 and the dot 28 to 35; a further step would need 13 more.
        setFixedSize(22 + 6 + 7, 7);
        setAccessibleName(QStringLiteral("Step 1 of 2"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const int current = int(flow_.step());
        double x = 0;
        for (int i = 0; i < OnboardingFlow::stepCount; ++i) {
            const double w = i == current ? 22 : 7;
            const QRectF r(x, 0, w, 7);
            p.setPen(Qt::NoPen);
            if (i == current) {
                p.setBrush(t.gradient(r, a));
            } else {
                QColor c = t.text.in(a);
                // Steps already passed are drawn stronger than those still to come.
                c.setAlphaF(i < current ? 0.35 : 0.12);
                p.setBrush(c);
            }
            p.drawRoundedRect(r, 3.5, 3.5);
            x += w + 6;
        }
        // The accessible name follows the step when the marks are painted, which showStep asks for
        // with update(); the constructor's text stands until the first paint.
        setAccessibleName(QStringLiteral("Step %1 of %2").arg(current + 1).arg(OnboardingFlow::stepCount));
    }

private:
    // Held by reference, so the flow must outlive this widget.
    OnboardingFlow& flow_;
};

// A rounded glass card behind its children.
class OnboardingCard final : public QWidget {
public:
    OnboardingCard(double radius, QWidget* parent = nullptr) : QWidget(parent), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps an outline one unit wide inside the widget: for a card of 100
        // by 40 the path runs from 0.5 to 99.5 and from 0.5 to 39.5, and the stroke reaches just
        // to the edges.
        GlassCard::paintFlat(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), themeOf(this), appearanceOf(this), radius_);
    }

private:
    double radius_;
};

// The current step, scrolling when the window leaves the sheet less than the step's height. Its
// size hint is the whole step at the width it is shown at, so a tall window shows it without a bar;
// a step that grows (agents revealed) asks the sheet for room again.
class StepScroll final : public QScrollArea {
public:
    explicit StepScroll(QWidget* parent) : QScrollArea(parent) {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        installThemedScroller(this);
        // The sheet's card shows through.
        viewport()->setAutoFillBackground(false);
        // A scroll area takes the focus by default and would use the arrow keys itself. Without
        // it, tabbing goes straight to the step's controls.
        setFocusPolicy(Qt::NoFocus);
    }

    // Wrapped labels grow taller as they get narrower, so the height is asked for at kWidth and
    // not at the area's present width, which may not be settled yet. Between takeWidget and
    // setWidget there is no page and the height is 0.
    QSize sizeHint() const override {
        QWidget* page = widget();
        if (!page) return {kWidth, 0};
        const int h = page->hasHeightForWidth() ? page->heightForWidth(kWidth) : page->sizeHint().height();
        // The page's minimum wins where it is greater than the height worked out for the width, so
        // the hint does not ask for less than the page needs.
        return {kWidth, std::max(h, page->minimumSizeHint().height())};
    }
    // A minimum height of 0 lets the layout squeeze the step below its full height; the scroll bar
    // then covers the difference.
    QSize minimumSizeHint() const override { return {kWidth, 0}; }

protected:
    // QScrollArea installs itself as an event filter on the widget it is given, so the page's
    // layout requests pass through here. The base class handles the event first; updateGeometry
    // then tells the sheet's layout that the size hint may have changed, as when a hidden agent
    // card appears.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return handled;
    }
};

// Colours the labels under root by their role: "secondary" gets the dimmer ink, and a label with
// another name, such as "title", the main one. The theme is root's own, so labels inside a card
// with a theme override still take the sheet's text colours. A new page must already be in root's
// tree, or its labels are not found.
void tintAll(QWidget* root) {
    const AgentTheme& t = themeOf(root);
    const Appearance a = appearanceOf(root);
    for (QLabel* l : root->findChildren<QLabel*>()) {
        setInk(l, l->objectName() == QLatin1String("secondary") ? t.text2.in(a) : t.text.in(a));
    }
}

QString hintText() {
    return QStringLiteral("Keep an agent's data somewhere else? Add its folder in Settings › Agents.");
}

}  // namespace

OnboardingView::OnboardingView(OnboardingModel& model, bool animate, QWidget* parent)
    : QWidget(parent), model_(model), animate_(animate) {
    setObjectName(QStringLiteral("onboarding"));
    setFixedWidth(kWidth);
    // The sheet takes the focus itself so that Return and Escape reach keyPressEvent, also after
    // showStep has removed the control that had it.
    setFocusPolicy(Qt::StrongFocus);
    // The step scrolls across the sheet's whole width (its bar at the sheet's edge); the marks and
    // the footer stay in place.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 26, 0, 28);
    column->setSpacing(22);
    marks_ = new StepMarks(model_.flow(), this);
    column->addWidget(marks_, 0, Qt::AlignHCenter);
    body_ = new StepScroll(this);
    body_->setObjectName(QStringLiteral("stepScroll"));
    // The stretch gives the spare height to the step, and so marks and footer keep their own
    // heights.
    column->addWidget(body_, 1);
    auto* footer = new QHBoxLayout;
    // The column has no side margins, so the footer brings its own.
    footer->setContentsMargins(kSide, 0, kSide, 0);
    auto* back = new QuietButton(QStringLiteral("Back"), false, this);
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QAbstractButton::clicked, this, &OnboardingView::pressBack);
    back_ = back;
    auto* next = new AccentButton(QStringLiteral("Continue"), true, this);
    next->setObjectName(QStringLiteral("continue"));
    next->setMinimumWidth(150);
    connect(next, &QAbstractButton::clicked, this, &OnboardingView::pressContinue);
    continue_ = next;
    footer->addWidget(back);
    footer->addStretch(1);
    footer->addWidget(next);
    column->addLayout(footer);
    revealTimer_ = new QTimer(this);
    revealTimer_->setInterval(kRevealMs);
    connect(revealTimer_, &QTimer::timeout, this, &OnboardingView::reveal);
    connect(&model_.flow(), &OnboardingFlow::stepChanged, this, &OnboardingView::showStep);
    // The marks, the scroll area, the buttons and the timer must exist by now, because showStep
    // uses them. The snapshot is stored first so that a later refresh has something to compare
    // with.
    shown_ = model_.snapshot();
    showStep();
}

// Rebuilding the page sends it back to the top and takes the focus from its controls, so an
// unchanged snapshot leaves the page alone.
void OnboardingView::refresh() {
    if (model_.snapshot() == shown_) return;
    shown_ = model_.snapshot();
    showStep();
}

// Replaces the page with a new one for the flow's current step. It runs from the constructor, on a
// step change and on a changed snapshot, so it must cope with having no old page and with the same
// step being built again.
void OnboardingView::showStep() {
    const Step step = model_.flow().step();
    // Read before the old page is replaced: it tells entering the welcome step from rebuilding it
    // in place.
    const bool wasWelcome = page_ && page_->objectName() == QLatin1String("welcome");
    if (page_) {
        // A control of the step going away hands the focus to the sheet, not to the window behind.
        if (QWidget* f = QApplication::focusWidget(); f && page_->isAncestorOf(f)) setFocus(Qt::OtherFocusReason);
        // takeWidget gives up the scroll area's ownership; setWidget would otherwise delete the
        // old page on the spot, even while one of its controls is still handling an event.
        // deleteLater waits for the event loop. Once taken out, the old page is also no longer
        // reached by tintAll.
        body_->takeWidget();
        page_->hide();
        page_->deleteLater();
    }
    if (step == Step::welcome) {
        // Entering the welcome step shows the agents one by one again; a change of what was found
        // keeps those shown so far.
        const int n = int(model_.snapshot().agents.size());
        // With 2 of 3 agents shown and a fourth found, revealed_ stays 2 and the timer brings the
        // other two. If agents drop out, revealed_ may be greater than n, so the tests compare
        // with < and >= and not for equality.
        if (!wasWelcome) revealed_ = 0;
        // Must come before buildWelcome, which uses revealed_ to decide which cards start hidden.
        if (!animate_) revealed_ = n;
        page_ = buildWelcome();
        // While the sheet is not visible, as in the constructor, the timer stays off and showEvent
        // starts it.
        if (revealed_ < n && isVisible()) revealTimer_->start();
    } else {
        revealTimer_->stop();
        page_ = buildSetup();
    }
    body_->setWidget(page_);
    // Has to follow setWidget, which turns the page's background filling on; left on, it would
    // cover the sheet's card.
    page_->setAutoFillBackground(false);
    body_->verticalScrollBar()->setValue(0);
    // A widget added to a scroll area that is already visible stays hidden until it is shown
    // explicitly.
    page_->show();
    back_->setVisible(step != Step::welcome);
    marks_->update();
    // The new page's labels have no ink until this call. The resize comes last, when page and Back
    // button have their final visibility and the size hint is right for this step.
    tintAll(this);
    adjustSize();
}

// Builds the page without a parent; showStep hands it to the scroll area, which then owns it. What
// appears depends on the snapshot and on revealed_, both settled before the call.
QWidget* OnboardingView::buildWelcome() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("welcome"));
    auto* v = new QVBoxLayout(page);
    // Everything below the title is as wide as the found agents' block; the margins (not a fixed
    // width) make it so, so that wrapped lines are measured at the width they are shown at.
    const int side = (kWidth - kWelcomeBlock) / 2;
    // (580 - 460) / 2 leaves 60 on each side.
    v->setContentsMargins(side, 0, side, 0);
    v->setSpacing(18);
    auto* brand = new QVBoxLayout;
    brand->setSpacing(4);
    brand->addWidget(new IntroMark(128, animate_, page), 0, Qt::AlignHCenter);
    auto* title = new IntroTitle(animate_, page);
    title->setObjectName(QStringLiteral("title"));
    brand->addWidget(title, 0, Qt::AlignHCenter);
    v->addLayout(brand);
    auto* what = text(QStringLiteral("Every coding agent on your computer in one place: sessions, transcripts, usage and "
                                     "live limits."),
                      Metrics::Type::body, Weight::regular, true, page);
    what->setAlignment(Qt::AlignHCenter);
    // (460 - 430) / 2 = 15 on each side narrows the sentence while its label keeps the block's
    // full width.
    const int inset = (kWelcomeBlock - kWelcomeText) / 2;
    what->setContentsMargins(inset, 0, inset, 0);
    // The whole column's width: a centred wrapped label would be laid out at its narrow size hint
    // and lose the lines that do not fit its height.
    v->addWidget(what);

    auto* block = new QWidget(page);
    auto* b = new QVBoxLayout(block);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(8);
    const auto& agents = model_.snapshot().agents;
    b->addWidget(text(OnboardingCopy::found(int(agents.size())), Metrics::Type::callout, Weight::semibold, true, block));
    // With nothing found, one card holds the hint and a glyph for each agent the application
    // knows, named by its tooltip.
    if (agents.empty()) {
        auto* none = new OnboardingCard(12, block);
        auto* n = new QVBoxLayout(none);
        n->setContentsMargins(12, 12, 12, 12);
        n->setSpacing(10);
        n->addWidget(text(OnboardingCopy::emptyHint(), Metrics::Type::subheadline, Weight::regular, true, none));
        auto* gridBox = new QWidget(none);
        auto* grid = new AdaptiveGrid(26, 7, gridBox);
        grid->setContentsMargins(0, 0, 0, 0);
        for (ludrel::AgentID id : ludrel::allAgentIDs()) {
            auto* glyph = new AgentGlyphView(id, 26, gridBox);
            tip(glyph, QString::fromStdString(ludrel::defaultDescriptor(id).name));
            grid->addWidget(glyph);
        }
        n->addWidget(gridBox);
        n->addWidget(text(hintText(), Metrics::Type::footnote, Weight::regular, true, none));
        b->addWidget(none);
    } else {
        auto* gridBox = new QWidget(block);
        auto* grid = new AdaptiveGrid(200, 8, gridBox);
        grid->setContentsMargins(0, 0, 0, 0);
        for (size_t i = 0; i < agents.size(); ++i) {
            const auto& a = agents[i];
            auto* card = new OnboardingCard(10, gridBox);
            // reveal and foundNames look cards up by this name and rely on the order in which they
            // are created, which is the snapshot's order.
            card->setObjectName(QStringLiteral("found"));
            card->setAccessibleName(a.name);
            setThemeOverride(card, &Themes::of(a.agent));
            auto* h = new QHBoxLayout(card);
            h->setContentsMargins(10, 10, 10, 10);
            h->setSpacing(9);
            h->addWidget(new AgentGlyphView(a.agent, 26, card));
            auto* lines = new QVBoxLayout;
            lines->setSpacing(1);
            lines->addWidget(text(a.name, Metrics::Type::label, Weight::semibold, false, card));
            lines->addWidget(text(a.line, Metrics::Type::caption, Weight::regular, true, card));
            h->addLayout(lines, 1);
            h->addWidget(new SymbolMark("checkmark.circle.fill", Metrics::Icon::compact, Weight::medium, StatusInk::running(), int(Metrics::Icon::compact) + 5, card));
            // Cards are created for the agents not yet revealed too, but hidden: with revealed_ at
            // 2, those at 0 and 1 show and the one at 2 waits for reveal.
            card->setVisible(int(i) < revealed_);
            grid->addWidget(card);
        }
        b->addWidget(gridBox);
        b->addWidget(text(hintText(), Metrics::Type::footnote, Weight::regular, true, block));
    }
    v->addWidget(block);
    return page;
}

// Builds the second page, again without a parent. Its controls start from the flow's choices, so
// going back and forth keeps what the user set.
QWidget* OnboardingView::buildSetup() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("setup"));
    auto* v = new QVBoxLayout(page);
    const int side = (kWidth - kSetupCards) / 2;
    v->setContentsMargins(side, 0, side, 0);
    v->setSpacing(18);
    // The last argument turns wrapping off, so this label can be centred at its full one-line
    // width.
    auto* title = text(QStringLiteral("Set up Tovarin"), 24, Weight::bold, false, page, false);
    title->setFont(Fonts::font(24, Weight::bold, FontDesign::rounded));
    // Replaces the role name given by text(); stepTitle finds the label by it, and tintAll still
    // gives it the main ink.
    title->setObjectName(QStringLiteral("title"));
    v->addWidget(title, 0, Qt::AlignHCenter);
    v->addWidget(text(QStringLiteral("You can change any of this later in Settings."), 12.5, Weight::regular, true, page,
                      false),
                 0, Qt::AlignHCenter);

    v->addWidget(buildChoices(page));
    // The history card exists only if the snapshot names an agent for it.
    if (const auto agent = model_.snapshot().retentionAgent) v->addWidget(buildRetention(page, *agent));
    return page;
}

// Builds the card of switches from a list, so that one loop serves every row. The list has two
// rows, or three when the snapshot has an agent to ask consent for.
QWidget* OnboardingView::buildChoices(QWidget* page) {
    const OnboardingModel::Snapshot& s = model_.snapshot();
    OnboardingFlow& flow = model_.flow();
    auto* rows = new OnboardingCard(12, page);
    auto* r = new QVBoxLayout(rows);
    r->setContentsMargins(0, 4, 0, 4);
    r->setSpacing(0);
    struct Row {
        std::string icon;
        QString title, note;
        // Names the choice the row reads and writes, as a pointer to member.
        bool OnboardingChoices::*field;
    };
    std::vector<Row> list;
    // The note is asked for at least one account: a count of 0 is passed as 1, while 3 stays 3.
    if (s.consentAgent)
        list.push_back({"gauge.with.needle",
                        QStringLiteral("Show ") + QString::fromStdString(ludrel::defaultDescriptor(*s.consentAgent).shortName) +
                            QStringLiteral("'s live usage limits"),
                        OnboardingCopy::keychainNote(*s.consentAgent, std::max(1, s.consentAccounts)), &OnboardingChoices::liveLimits});
    list.push_back({"bolt.fill", QStringLiteral("Open Tovarin at login"),
                    QStringLiteral("Keeps your limits in the menu bar and your widgets current."),
                    &OnboardingChoices::openAtLogin});
    list.push_back({"bell.badge", QStringLiteral("Notifications"),
                    QStringLiteral("When an agent finishes, or a limit gets close."), &OnboardingChoices::notifications});
    for (const Row& row : list) {
        auto* w = new QWidget(rows);
        w->setObjectName(QStringLiteral("setupRow"));
        w->setAccessibleName(row.title);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(12);
        h->addWidget(new SymbolMark(row.icon, 15, Weight::medium, &AgentTheme::accent, 20, w), 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        lines->addWidget(text(row.title, Metrics::Type::label, Weight::semibold, false, w));
        lines->addWidget(text(row.note, Metrics::Type::footnote, Weight::regular, true, w));
        h->addLayout(lines, 1);
        // The starting position comes from the flow, so a page built again shows the choices made
        // so far.
        auto* toggle = new Switch(flow.choices().*row.field, w);
        toggle->setAccessibleName(row.title);
        // A copy of its own, because row and list are gone once this method returns, while the
        // handler lives as long as the switch.
        auto field = row.field;
        // clicked comes from the user's action and not from a change of state made in code. The
        // handler reads the choices afresh and changes one field; a copy kept from build time
        // would undo what other rows or the picker have set since.
        connect(toggle, &QAbstractButton::clicked, this, [this, field](bool on) {
            OnboardingChoices c = model_.flow().choices();
            c.*field = on;
            model_.flow().setChoices(c);
        });
        h->addWidget(toggle, 0, Qt::AlignTop);
        r->addWidget(w);
    }
    return rows;
}

// Builds the history card in one of two forms: a note alone when managedNote has something to say,
// or an introduction with a picker and a note that follows the chosen value.
QWidget* OnboardingView::buildRetention(QWidget* page, ludrel::AgentID agent) {
    const OnboardingModel::Snapshot& s = model_.snapshot();
    auto* card = new OnboardingCard(12, page);
    card->setObjectName(QStringLiteral("retention"));
    auto* c = new QVBoxLayout(card);
    c->setContentsMargins(14, 14, 14, 14);
    c->setSpacing(6);
    const QString name = QString::fromStdString(ludrel::defaultDescriptor(agent).name);
    c->addWidget(text(QStringLiteral("Keep your ") + name + QStringLiteral(" history"), Metrics::Type::callout,
                      Weight::semibold, false, card));
    // The early return leaves the card without a picker, so keepDays cannot be changed from it.
    if (auto managed = OnboardingRetention::managedNote(name, s.retention)) {
        c->addWidget(text(*managed, Metrics::Type::footnote, Weight::regular, true, card));
        return card;
    }
    c->addWidget(text(OnboardingRetention::intro(name, s.retention), Metrics::Type::footnote, Weight::regular, true, card));
    DropdownPicker<int>::Options options;
    // The options are fixed when the card is built; a changed snapshot brings new ones through
    // refresh, which rebuilds the page.
    for (int d : RetentionChoice::menuDays(OnboardingRetention::existing(s.retention)))
        options.emplace_back(d, RetentionChoice::label(d, false));
    // The picker is given a way to read and a way to write, not a value: the flow holds the number
    // of days and both functions go to it when called.
    auto* picker = new DropdownPicker<int>(
        [this] { return model_.flow().choices().keepDays; },
        [this](const int& d) {
            OnboardingChoices ch = model_.flow().choices();
            ch.keepDays = d;
            model_.flow().setChoices(ch);
        },
        options, std::nullopt, card);
    picker->setObjectName(QStringLiteral("keepDays"));
    c->addWidget(picker, 0, Qt::AlignLeft);
    auto* note = text(QString(), Metrics::Type::footnote, Weight::regular, true, card);
    note->setObjectName(QStringLiteral("secondary"));
    // Brings note and picker in line with the flow. Without a text the note is hidden and not just
    // emptied, so it takes no space and retentionText skips it. The picker is repainted because
    // its value is read from the flow.
    auto update = [this, note, picker] {
        const auto n =
            OnboardingRetention::editNote(model_.snapshot().retention, model_.flow().choices().keepDays, model_.home());
        note->setText(n.value_or(QString()));
        note->setVisible(n.has_value());
        picker->update();
    };
    // Run once by hand, since the signal below comes only with a later change.
    update();
    // The note is the connection's context, so the connection ends when the page is deleted. Tied
    // to the sheet, it would live on and write to a deleted label after the next rebuild.
    connect(&model_.flow(), &OnboardingFlow::choicesChanged, note, update);
    c->addWidget(note);
    return card;
}

// One tick of the reveal timer shows one more card: three agents appear after about 160, 320 and
// 480 ms.
void OnboardingView::reveal() {
    const int n = int(model_.snapshot().agents.size());
    // Covers a snapshot that has shrunk, or a tick with nothing left to show.
    if (revealed_ >= n) {
        revealTimer_->stop();
        return;
    }
    ++revealed_;
    int i = 0;
    if (page_)
        for (QWidget* card : page_->findChildren<QWidget*>(QStringLiteral("found"))) {
            // Going from 1 to 2 revealed, the card at 1 is the one that arrives, the card at 0
            // just stays visible and the card at 2 stays hidden. This is worked out before the
            // next line advances i.
            const bool arrives = i == revealed_ - 1;
            card->setVisible(i++ < revealed_);
            // The newest agent arrives on the onboarding's spring, growing into place as it fades in.
            if (arrives) CardMotion::enter(card, {0.9, 0}, CardMotion::Timing::of(Motion::spring()));
        }
    // Stops with the last card and does not wait for an empty tick.
    if (revealed_ >= n) revealTimer_->stop();
}

// Shared by the Continue button and the Return and Enter keys. On the welcome step the page
// changes through the flow's stepChanged signal; on the other step the model is told to finish.
void OnboardingView::pressContinue() {
    if (model_.flow().step() == Step::welcome) model_.flow().forward();
    else model_.finish();
}

// Escape comes here on the welcome step too, where the Back button is hidden, so the first step is
// left to the flow's back() to handle.
void OnboardingView::pressBack() { model_.flow().back(); }

// Keys arrive when the sheet has the focus or when a focused child ignored them, as Qt passes such
// events up to the parent. The cases that return keep the event here; the rest goes to the base
// class.
void OnboardingView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape: return pressBack();
        case Qt::Key_Return:
        case Qt::Key_Enter: return pressContinue();
        default: QWidget::keyPressEvent(event);
    }
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tintAll(this);
    // Starts the reveal that showStep held back while the sheet was out of sight, or continues one
    // cut short by hiding. Without animation revealed_ already equals the number of agents, so
    // nothing starts.
    if (model_.flow().step() == Step::welcome && revealed_ < int(model_.snapshot().agents.size())) revealTimer_->start();
}

void OnboardingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // revealed_ is kept, so the next show goes on with the card after the last one shown.
    revealTimer_->stop();
}

QString OnboardingView::stepTitle() const {
    // The welcome step paints its title; the other steps show it in a label.
    QWidget* title = page_ ? page_->findChild<QWidget*>(QStringLiteral("title")) : nullptr;
    if (!title) return {};
    // On the setup step the title is a label and gives its own text. On the welcome step it is an
    // IntroTitle, the cast yields null, and the name comes from that class.
    if (auto* label = qobject_cast<QLabel*>(title)) return label->text();
    return IntroTitle::name();
}

// Lists the agents revealed so far. isHidden is true for a card hidden explicitly, whereas
// isVisible would also be false for every card while the sheet itself is off screen.
QStringList OnboardingView::foundNames() const {
    QStringList out;
    if (page_)
        for (QWidget* card : page_->findChildren<QWidget*>(QStringLiteral("found")))
            if (!card->isHidden()) out << card->accessibleName();
    return out;
}

// The titles come from the accessible names set in buildChoices, in the order the rows were built;
// on the welcome step the list is empty.
QStringList OnboardingView::setupRows() const {
    QStringList out;
    if (page_)
        for (QWidget* row : page_->findChildren<QWidget*>(QStringLiteral("setupRow"))) out << row->accessibleName();
    return out;
}

// Gives the history card's text as lines, leaving out a hidden note and putting the picker's
// current title last in square brackets. Without such a card the result is empty.
QString OnboardingView::retentionText() const {
    QWidget* card = page_ ? page_->findChild<QWidget*>(QStringLiteral("retention")) : nullptr;
    if (!card) return {};
    QStringList out;
    for (QLabel* l : card->findChildren<QLabel*>())
        if (!l->isHidden()) out << l->text();
    if (auto* p = card->findChild<DropdownPickerBase*>()) out << "[" + p->currentTitle() + "]";
    return out.join("\n");
}

void OnboardingView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // tintAll picks the ink for the appearance at the time it runs, so a palette change needs it
    // again.
    if (event->type() == QEvent::PaletteChange) tintAll(this);
}

}  // namespace corvane
