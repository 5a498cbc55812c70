/*
 * Shows the summary of a session as a card and runs the requests for AI summaries made from it.
 * Changes in the document, the preferences and the summary service all lead to refresh(), which
 * makes a new plan and rebuilds the widgets when it differs from the last one. The make functions
 * read that stored plan, so it has to be in place before rebuild() runs. Clicks go the other way,
 * to the model's tabs, the preferences or askAI(), which asks for consent before an engine's first
 * use. Apart from this, scheduleAuto() starts a delayed automatic update when its key changes.
 */
#include "Corvane/Views/Session/SessionSummaryCard.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <cmath>

#include "Corvane/Store/AISummaries.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionDigestHooks.h"
#include "Corvane/Store/SessionDocument.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "Corvane/Views/Components/FlowRow.h"
#include "Corvane/Views/Components/FoldHeight.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/InlineText.h"
#include "CorvaneTheme/Motion.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/QuietButton.h"
#include "Corvane/Views/Components/Spinner.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Components/SymbolMark.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Session/SummaryCardParts.h"
#include "Ludrel/Summary/MarkdownPreview.h"

namespace corvane {

using namespace SummaryCardText;
using namespace SummaryCardParts;

// Sets up the outer layout and the signals, then draws the first state. Header and body are not
// made here, because rebuild() replaces both whenever the plan changes.
SessionSummaryCard::SessionSummaryCard(SessionScreenModel& model, Services services, QWidget* parent,
                                       SessionSummaryCardStyle style)
    : QWidget(parent), model_(model), services_(services), style_(std::move(style)) {
    setObjectName("summaryCard");
    box_ = new QVBoxLayout(this);
    // Of the card's padding at the sides, the rows' overhang belongs to the header and the body, so
    // that the digest rows' hover wash can reach that far beyond the texts they line up with.
    const int side = style_.padSide - style_.rowOverhang;
    box_->setContentsMargins(side, style_.padTop, side, style_.padTop);
    box_->setSpacing(style_.gap);
    connect(&model_.document(), &SessionDocument::changed, this, [this] { refresh(); });
    connect(&services_.prefs, &Preferences::changed, this, [this](const QString& key) {
        // Preferences reports each change with its key; only these three affect the card, and the
        // others are ignored.
        if (key == "summaryCollapsed" || key == "aiSummaryEngine" || key == "aiAutoSummarize") refresh();
    });
    // The summary service is optional. Without it the card still shows the digest, and the
    // functions that need the service return early.
    if (services_.summaries) {
        connect(services_.summaries, &AISummaries::changed, this, [this] { refresh(); });
        services_.summaries->locate();
        // The agent's own tool is looked up for the session present at construction; with no
        // session there is no agent to look for.
        if (const auto& s = model_.snapshot().session) services_.summaries->locate(s->agent());
    }
    refresh();
}

SessionSummaryCard::~SessionSummaryCard() {
    // The delayed task would have nothing left to work on once the card is gone.
    if (autoTask_) autoTask_->cancel();
}

// Compares a fresh plan with the one on screen and rebuilds only on a difference, so signals that
// change nothing visible cost no widgets. This is the one place that replaces plan_.
void SessionSummaryCard::refresh() {
    Plan next = makePlan();
    setVisible(next.shown);
    if (!built_ || !(next == plan_)) {
        // Has to be worked out before the plan is moved into plan_, because it compares the two.
        const bool foldChanged = built_ && next.collapsed != plan_.collapsed;
        // The height before the rebuild is where the fold animation starts. Read after rebuild()
        // it could already reflect the new content.
        const int from = height();
        plan_ = std::move(next);
        rebuild();
        if (foldChanged) fold_->changed(from);
    }
    // Runs even if the plan is unchanged, since the automatic update depends on things of its own,
    // such as the live state and the service being ready.
    scheduleAuto();
}

QVariantAnimation* SessionSummaryCard::foldAnimation() const { return fold_->running(); }

// The size hints and the height for a width pass through the fold helper, so that during an
// animation the layout can be given a height other than the natural one.
QSize SessionSummaryCard::sizeHint() const { return fold_->sizeHint(QWidget::sizeHint()); }
QSize SessionSummaryCard::minimumSizeHint() const { return fold_->minimumSizeHint(QWidget::minimumSizeHint()); }
int SessionSummaryCard::heightForWidth(int width) const {
    // The natural height is handed over as a callable, so it is worked out only if the helper
    // calls it.
    return fold_->heightForWidth([&] { return QWidget::heightForWidth(width); });
}

// Builds the text that stands for all inputs of the automatic update; equal keys mean there is
// nothing new to schedule. The service counts as ready when it exists and reports no on-device
// status.
std::string SessionSummaryCard::autoKey() const {
    const auto& snap = model_.snapshot();
    const bool ready = services_.summaries && !services_.summaries->onDeviceStatus();
    // The qualified name is required: inside the class, autoKey alone would find this member and
    // not the function from the namespace.
    return SummaryCardText::autoKey(digestOf(model_.document()), snap.live, ready, services_.prefs.aiAutoSummarize());
}

// Plans one automatic update for each new key. If the key changes again before the delay has
// passed, the waiting task is cancelled and only the later one runs; an unchanged key leaves the
// waiting task alone.
void SessionSummaryCard::scheduleAuto() {
    if (!services_.summaries || !model_.snapshot().session) return;
    const std::string key = autoKey();
    if (key == autoKey_) return;
    // The key is stored before the checks below, so a session without digest or transcript is not
    // tried again until one of the key's inputs changes.
    autoKey_ = key;
    if (autoTask_) autoTask_->cancel();
    autoTask_.reset();
    if (!digestOf(model_.document()) || !model_.document().transcript()) return;
    QPointer<SessionSummaryCard> self(this);
    // The task reads session, digest and transcript anew when it fires instead of capturing them,
    // so it works on the state at that time and gives up if one of them has gone. The guarded
    // pointer covers a card that was destroyed in the meantime.
    autoTask_ = services_.scheduler.after(2, [self] {
        if (!self) return;
        const auto& snap = self->model_.snapshot();
        const ludrel::SessionDigest* digest = digestOf(self->model_.document());
        const auto& transcript = self->model_.document().transcript();
        if (!snap.session || !digest || !transcript) return;
        self->services_.summaries->autoUpdate(*snap.session, *transcript, *digest, snap.live, self->services_.prefs.aiAutoSummarize());
    });
}

// Writes the preference and nothing else. The card redraws through its connection to
// Preferences::changed, as it would if the preference were changed from elsewhere.
void SessionSummaryCard::toggleFolded() { services_.prefs.setSummaryCollapsed(!services_.prefs.summaryCollapsed()); }

// This flag lives in the card and no signal tells of it, so refresh() is called directly, unlike
// in toggleFolded().
void SessionSummaryCard::toggleCommits() {
    commitsOpen_ = !commitsOpen_;
    refresh();
}

// Acts on the first row of the given kind in the current plan: a row with a target opens that tab,
// and one without a target unfolds or folds the commits. A kind that is no longer in the plan does
// nothing.
void SessionSummaryCard::activateRow(Row::Kind kind) {
    for (const ShownRow& shown : plan_.rows) {
        if (shown.row.kind != kind) continue;
        if (shown.row.target) model_.selectTab(*shown.row.target);
        else toggleCommits();
        // Leaving at once is necessary, not only quicker: toggleCommits() can replace plan_, after
        // which the loop would walk over rows that no longer exist.
        return;
    }
}

void SessionSummaryCard::openFigures() { model_.selectTab(DetailTab::insights); }

// Asks the chosen engine for a summary, with a question first if the user has not yet agreed to
// this engine for this agent. It does nothing unless service, session, digest and transcript are
// all there.
void SessionSummaryCard::askAI(Engine engine) {
    AISummaries* ai = services_.summaries;
    const auto& snap = model_.snapshot();
    const ludrel::SessionDigest* digest = digestOf(model_.document());
    const auto& transcript = model_.document().transcript();
    if (!ai || !snap.session || !digest || !transcript) return;
    // A copy, because the question below may be answered long after the snapshot has moved on to
    // another state.
    const ludrel::SessionSummary session = *snap.session;
    if (ai->confirmed(engine, session.agent())) {
        ai->summarize(session, *transcript, *digest, engine, false);
        return;
    }
    // Without a display name the agent's raw value is shown, so the question still names someone.
    const QString agentName = QString::fromStdString(snap.agentName ? *snap.agentName : std::string(ludrel::rawValue(session.agent())));
    const auto [who, plan] = whoAndPlan(engine, agentName, session.agent());
    const Consent question = consent(who, plan);
    // The callback holds the service and not the card, so an answer given after the card has gone
    // still starts the summary. If the service itself has gone, nothing happens.
    QPointer<AISummaries> service(ai);
    // The callback owns copies of session, transcript and digest, so what is sent is what was
    // there when the question came up.
    ContextMenus::centerFor(this).confirm(
        question.title, question.message, QStringLiteral("sparkles"), QStringLiteral("Summarize"), false, QStringLiteral("Cancel"), nullptr,
        [service, engine, session, transcript = *transcript, digest = *digest] {
            if (!service) return;
            // Consent is recorded before the request, so the next askAI() for the same engine and
            // agent goes straight to summarize().
            service->confirm(engine, session.agent());
            service->summarize(session, transcript, digest, engine, false);
        });
}

// Gathers what the engine menu depends on and lets engineMenu() decide on the entries. Without a
// service or a session there are none.
std::vector<MenuEntry> SessionSummaryCard::engineMenuEntries() const {
    AISummaries* ai = services_.summaries;
    const auto& snap = model_.snapshot();
    if (!ai || !snap.session) return {};
    const ludrel::SessionDigest* digest = digestOf(model_.document());
    MenuInputs in;
    in.onDeviceStatus = ai->onDeviceStatus();
    // An empty path counts as not found, just like no path.
    in.claudeFound = ai->claudePath() && !ai->claudePath()->empty();
    const ludrel::AgentID agent = snap.session->agent();
    in.agent = agent;
    in.agentUsable = ai->agentAvailable(agent);
    in.agentName = QString::fromStdString(snap.agentName ? *snap.agentName : std::string(ludrel::rawValue(agent)));
    in.preferenceSet = services_.prefs.aiSummaryEngine().has_value();
    // While the digest is missing the session is taken to fit, so the on-device engine is not
    // ruled out on its size alone. choose() makes the same assumption for the automatic choice.
    in.fitsOnDevice = digest ? digest->fitsOnDevice : true;
    // The engine that the present preference leads to, as opposed to preferenceSet, which only
    // says whether the user picked one.
    in.current = ai->engine(services_.prefs.aiSummaryEngine(), in.fitsOnDevice, agent);
    in.autoSummarize = services_.prefs.aiAutoSummarize();
    in.stored = ai->entries().contains(snap.session->id());
    return engineMenu(in);
}

// Carries out a menu entry. Picking an engine both stores the preference and asks for a summary
// straight away; the other entries ask for none.
void SessionSummaryCard::choose(MenuEntry::Action action) {
    AISummaries* ai = services_.summaries;
    const auto& snap = model_.snapshot();
    if (!ai || !snap.session) return;
    using A = MenuEntry::Action;
    switch (action) {
    case A::automatic: {
        services_.prefs.setAiSummaryEngine(std::nullopt);
        const ludrel::SessionDigest* digest = digestOf(model_.document());
        // With the preference cleared the service picks an engine itself. If it finds none, the
        // preference stays cleared and nothing is asked.
        if (const auto engine = ai->engine(std::nullopt, digest ? digest->fitsOnDevice : true, snap.session->agent())) askAI(*engine);
        break;
    }
    case A::onDevice:
    case A::agent:
    case A::claude:
        // Stored before asking, so the choice remains even if the user then declines the question
        // in askAI().
        services_.prefs.setAiSummaryEngine(preferenceOf(action));
        askAI(action == A::onDevice ? Engine::onDevice : action == A::agent ? Engine::agent : Engine::claude);
        break;
    // Only flips the preference. The change comes back as a signal, and refresh() then schedules
    // or drops the update through the new key.
    case A::keepUpToDate: services_.prefs.setAiAutoSummarize(!services_.prefs.aiAutoSummarize()); break;
    case A::remove: ai->remove(*snap.session); break;
    case A::none: break;
    }
}

// Translates the entries into popup items and opens them under the arrow button.
void SessionSummaryCard::openEngineMenu() {
    std::vector<PopupItem> items;
    QPointer<SessionSummaryCard> self(this);
    for (const MenuEntry& e : engineMenuEntries()) {
        switch (e.kind) {
        case MenuEntry::Kind::separator: items.push_back(PopupItem::separator()); break;
        case MenuEntry::Kind::header: items.push_back(PopupItem::header(e.title)); break;
        case MenuEntry::Kind::action: {
            // The menu can stay open while the card is destroyed, so each action checks the
            // guarded pointer first. The entry's action is copied, as the list of entries is
            // temporary.
            PopupItem item = PopupItem::make(e.title, [self, a = e.action] {
                if (self) self->choose(a);
            }, e.symbol);
            item.checked = e.checked;
            item.isEnabled = e.enabled;
            items.push_back(std::move(item));
            break;
        }
        }
    }
    // There is no anchor while a request is running or when the plan offers no button, since
    // makeHeader() creates the arrow only beside the button.
    if (items.empty() || !engineAnchor_) return;
    // The menu receives a rectangle and not the button, so a rebuild that deletes the arrow does
    // not affect the open menu.
    const QRectF anchor(QPointF(engineAnchor_->mapTo(window(), QPoint(0, 0))), QSizeF(engineAnchor_->size()));
    PopupMenu::show(items, anchor, &themeOf(this), style_.header.menuPopupWidth, std::nullopt, window());
}

// Builds the title row from the plan: mark, title, source of the lead, the AI controls and the
// fold button. It also sets engineAnchor_, on which openEngineMenu() depends.
QWidget* SessionSummaryCard::makeHeader() {
    auto* header = new QWidget(this);
    header->setObjectName("summaryHeader");
    const auto& h = style_.header;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(style_.rowOverhang, 0, style_.rowOverhang, 0);
    row->setSpacing(h.gap);
    row->addWidget(symbolMark("text.quote", h.symbol, Weight::semibold, Ink::accent, header));
    row->addWidget(textLabel(QStringLiteral("Summary"), Fonts::font(h.titleSize, Weight::semibold), Ink::text, header));
    // Either the source label or an empty stretch takes the free width, so the controls after it
    // stay at the right edge.
    if (plan_.hasDigest && plan_.lead) {
        auto* source = new ElidedLabel(plan_.lead->source, Fonts::font(style_.smallSize), Ink::muted, header);
        source->setObjectName("leadSource");
        row->addWidget(source, 1);
    } else {
        row->addStretch(1);
    }
    // The previous arrow was deleted together with the old header. Clearing the pointer matters
    // because the branches below do not all set a new one.
    engineAnchor_ = nullptr;
    // Progress replaces the buttons, so the header offers no second request while one is running.
    if (plan_.ai.progress) {
        auto* progress = new QWidget(header);
        progress->setObjectName("aiProgress");
        auto* line = new QHBoxLayout(progress);
        line->setContentsMargins(h.progressPad, 0, h.progressPad, 0);
        line->setSpacing(h.progressGap);
        line->addWidget(new Spinner(Spinner::Size::mini, progress));
        QFont font = Fonts::font(h.progressSize, Weight::medium);
        line->addWidget(textLabel(*plan_.ai.progress, font, Ink::muted, progress));
        row->addWidget(progress);
    } else if (plan_.ai.button) {
        auto* summarize = new QuietButton(plan_.ai.button->title, false, header);
        summarize->setObjectName("aiButton");
        summarize->setSymbol(plan_.ai.button->symbol.toStdString(), h.buttonSymbol);
        tip(summarize, plan_.ai.tip);
        // The engine is copied as the button is built, so a click uses the one its label was made
        // for. A plan with a button therefore has to hold an engine as well.
        connect(summarize, &QAbstractButton::clicked, this, [this, engine = *plan_.ai.engine] { askAI(engine); });
        auto* chevron = new WashButton(header, h.menuRadius);
        chevron->setObjectName("aiEngineMenu");
        chevron->setFixedSize(h.menuWidth, h.menuHeight);
        auto* mark = symbolMark("chevron.down", h.menuSymbol, Weight::bold, Ink::muted, chevron, false, h.menuWidth);
        mark->move(0, h.menuSymbolTop);
        tip(chevron, QStringLiteral("Choose how to summarize"));
        chevron->setAccessibleName(QStringLiteral("Choose how to summarize"));
        connect(chevron, &QAbstractButton::clicked, this, [this] { openEngineMenu(); });
        engineAnchor_ = chevron;
        // The two buttons get a layout of their own without spacing, so they read as one control
        // whatever gap the header uses.
        auto* pair = new QHBoxLayout();
        pair->setSpacing(0);
        pair->addWidget(summarize);
        pair->addWidget(chevron);
        row->addLayout(pair);
    }
    if (plan_.ai.unavailable) {
        // No control that cannot work, but a word on what would make one.
        auto* mark = symbolMark("sparkles", h.buttonSymbol, Weight::medium, Ink::muted, header);
        mark->setObjectName("aiUnavailable");
        tip(mark, *plan_.ai.unavailable);
        mark->setAccessibleName(*plan_.ai.unavailable);
        row->addWidget(mark);
    }
    auto* fold = new WashButton(header, h.foldRadius);
    fold->setObjectName("foldSummary");
    fold->setFixedSize(h.fold, h.fold);
    symbolMark("chevron.up", h.foldSymbol, Weight::bold, Ink::muted, fold, plan_.collapsed, h.fold);
    // The same text serves as tooltip and accessible name, because the button shows nothing but a
    // symbol.
    const QString foldText = plan_.collapsed ? QStringLiteral("Show the summary") : QStringLiteral("Fold the summary");
    tip(fold, foldText);
    fold->setAccessibleName(foldText);
    connect(fold, &QAbstractButton::clicked, this, [this] { toggleFolded(); });
    row->addWidget(fold);
    return header;
}

// Builds one digest row as a button across the full width: the label column, the content for its
// kind and an optional trailing text. The row's overhang is padding inside the button, so the
// hover wash extends past the text.
QWidget* SessionSummaryCard::makeRow(const ShownRow& shown) {
    const auto& rs = style_.rows;
    auto* button = new WashButton(body_, style_.washRadius);
    button->setObjectName(QStringLiteral("digestRow:") + shown.row.label);
    tip(button, shown.row.tip);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(style_.rowOverhang, rs.padTop, style_.rowOverhang, rs.padTop);
    row->setSpacing(rs.labelGap);
    row->addWidget(columnLabel(shown.row.label, rs.labelWidth, Ink::muted, style_, button), 0, Qt::AlignTop);
    auto* content = new QWidget(button);
    // The content would otherwise receive the mouse itself; with this the whole row acts as one
    // button.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFont font = Fonts::font(style_.textSize);
    switch (shown.row.kind) {
    case Row::Kind::asked: {
        auto* lines = new QVBoxLayout(content);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(rs.lineGap);
        lines->addWidget(new ElidedLabel(shown.text, font, Ink::text, content));
        if (shown.second) lines->addWidget(new ElidedLabel(*shown.second, font, Ink::muted, content));
        break;
    }
    case Row::Kind::latest: {
        auto* lines = new QVBoxLayout(content);
        lines->setContentsMargins(0, 0, 0, 0);
        auto* text = inlineText(shown.text, style_.textSize, Ink::text, content);
        // Cuts a long text off after latestLines lines. With a line height of 18.5, three lines
        // and a slack of 2, the limit would be ceil(57.5) = 58 pixels.
        text->setMaximumHeight(int(std::ceil(Paint::lineHeight(text->font()) * rs.latestLines + rs.latestSlack)));
        lines->addWidget(text);
        break;
    }
    case Row::Kind::status: {
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(rs.markGap);
        // In a status row, a true value picks the warning ink, while false and unset are both
        // muted. This differs from the tests row, where true means success.
        line->addWidget(new Dot(shown.passed.value_or(false) ? Ink::warning : Ink::muted, style_.dot, content));
        line->addWidget(textLabel(shown.text, font, Ink::text, content), 1);
        break;
    }
    case Row::Kind::files: {
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(rs.filesGap);
        line->addWidget(textLabel(shown.text, font, Ink::text, content));
        // The list of names takes the free width and is elided; without it a stretch keeps the
        // count at the left.
        if (shown.second) line->addWidget(new ElidedLabel(*shown.second, font, Ink::muted, content), 1);
        else line->addStretch(1);
        break;
    }
    case Row::Kind::git: {
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(rs.markGap);
        line->addWidget(textLabel(shown.text, font, Ink::text, content));
        if (shown.mark) line->addWidget(textLabel(*shown.mark, Fonts::font(style_.monoSize, Weight::regular, FontDesign::monospaced), Ink::muted, content));
        // If there is a second text it takes the free width and pushes the arrow to the right
        // edge. Otherwise the arrow follows the text directly, and the stretch added at the end
        // fills the rest.
        if (shown.second) line->addWidget(new ElidedLabel(*shown.second, font, Ink::muted, content), 1);
        if (shown.chevron) line->addWidget(symbolMark("chevron.down", rs.chevron, Weight::bold, Ink::muted, content, plan_.commitsOpen));
        if (!shown.second) line->addStretch(1);
        break;
    }
    case Row::Kind::tests: {
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(rs.markGap);
        // An unset result draws no dot at all, which keeps an unknown outcome apart from a failed
        // one.
        if (shown.passed) line->addWidget(new Dot(*shown.passed ? Ink::success : Ink::danger, style_.dot, content));
        line->addWidget(textLabel(shown.text, font, Ink::text, content), 1);
        break;
    }
    }
    row->addWidget(content, 1);
    if (shown.row.trailing) {
        auto* trailing = textLabel(*shown.row.trailing, Fonts::font(style_.smallSize), Ink::muted, button);
        // A fixed width makes the content give way, so the trailing text is not squeezed in a
        // narrow card.
        trailing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(trailing, 0, Qt::AlignTop);
    }
    // Copied for the click handler, because the row itself is part of plan_ and does not survive
    // the next plan.
    const Row::Kind kind = shown.row.kind;
    connect(button, &QAbstractButton::clicked, this, [this, kind] { activateRow(kind); });
    return button;
}

// Builds the unfolded list of commits that rebuild() places under the git row, with hash, subject,
// changed lines and date for each.
QWidget* SessionSummaryCard::makeCommits() {
    auto* list = new QWidget(body_);
    list->setObjectName("commitList");
    auto* lines = new QVBoxLayout(list);
    const auto& cs = style_.commits;
    const auto& rs = style_.rows;
    // under the rows' texts
    lines->setContentsMargins(style_.rowOverhang + rs.labelWidth + rs.labelGap, 0, style_.rowOverhang, cs.bottom);
    lines->setSpacing(cs.gap);
    const QFont mono = Fonts::font(style_.monoSize, Weight::regular, FontDesign::monospaced);
    const auto& snap = model_.snapshot();
    for (const ludrel::GitCommit& c : plan_.commits) {
        auto* row = new QHBoxLayout();
        row->setSpacing(cs.columnGap);
        auto* hash = textLabel(QString::fromStdString(c.shortHash), mono, Ink::accent, list);
        hash->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(hash);
        auto* subject = new ElidedLabel(QString::fromStdString(c.subject), Fonts::font(cs.subjectSize), Ink::text, list);
        // Only the subject stretches and is elided; the hash, line counts and date keep their
        // room.
        row->addWidget(subject, 1);
        row->addSpacing(cs.columnGap);
        row->addWidget(textLabel(commitLines(c), Fonts::font(style_.smallSize, Weight::regular, FontDesign::monospaced), Ink::muted, list));
        // A commit without a date gets an empty label of the same fixed width, so the columns
        // before it still line up. The relative time is worked out when the list is built and does
        // not advance until the next rebuild.
        auto* date = textLabel(c.date ? Fmt::relative(c.date, snap.now) : QString(), Fonts::font(style_.smallSize), Ink::muted, list);
        date->setFixedWidth(cs.dateWidth);
        date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(date);
        lines->addLayout(row);
    }
    if (plan_.earlier) lines->addWidget(textLabel(*plan_.earlier, Fonts::font(style_.smallSize), Ink::muted, list));
    return list;
}

// Builds the line of figures as a single button that opens Insights.
QWidget* SessionSummaryCard::makeFigures() {
    const auto& fs = style_.figures;
    auto* button = new WashButton(body_, fs.washRadius);
    button->setObjectName("figuresLine");
    tip(button, QStringLiteral("Open Insights"));
    auto* flow = new FlowRow(fs.gap, fs.lineGap, button);
    const QFont mono = Fonts::font(style_.monoSize, Weight::regular, FontDesign::monospaced);
    for (const Figure& f : plan_.figures) {
        auto* item = new QWidget(button);
        // As in the rows, clicks pass through the items to the button behind them.
        item->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* line = new QHBoxLayout(item);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(fs.itemGap);
        line->addWidget(symbolMark(f.symbol.toStdString(), fs.symbol, Weight::regular, Ink::text2, item));
        line->addWidget(textLabel(f.text, mono, Ink::text2, item));
        flow->addWidget(item);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The figures wrap, so the height depends on the width; the policy tells the surrounding
    // layout to ask for it.
    policy.setHeightForWidth(true);
    button->setSizePolicy(policy);
    button->setMinimumHeight(fs.minHeight);
    connect(button, &QAbstractButton::clicked, this, [this] { openFigures(); });
    return button;
}

// Replaces header and body according to plan_. The body has three forms: a reading notice while
// there is no digest, a single line when folded, and the full summary otherwise.
void SessionSummaryCard::rebuild() {
    built_ = true;
    // Deleting the widgets also takes them out of box_, so the new ones can simply be appended,
    // header first and body second.
    delete header_;
    delete body_;
    header_ = makeHeader();
    box_->addWidget(header_);
    body_ = new QWidget(this);
    body_->setObjectName("summaryBody");
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style_.gap);
    box_->addWidget(body_);
    // Everything but the digest rows keeps the body's inner overhang at the sides (a sublayout cannot
    // be given less than none).
    struct Inset {
        QVBoxLayout* column;
        int side;
        void addWidget(QWidget* w) { addLayout(nullptr, w); }
        // Wraps one layout or widget in a padded column of its own. The count comes from the outer
        // column, so it also includes the digest rows added there directly.
        void addLayout(QLayout* l, QWidget* w = nullptr) {
            auto* padded = new QVBoxLayout();
            padded->setContentsMargins(side, 0, side, 0);
            padded->setSpacing(0);
            if (l) padded->addLayout(l);
            if (w) padded->addWidget(w);
            column->addLayout(padded);
        }
        int count() const { return column->count(); }
    } inset{column, style_.rowOverhang};
    auto* body = &inset;
    if (!plan_.hasDigest) {
        if (!plan_.collapsed) {
            auto* row = new QHBoxLayout();
            row->setSpacing(style_.lead.readingGap);
            row->addWidget(new Spinner(Spinner::Size::small, body_));
            auto* reading = textLabel(QStringLiteral("Reading the session\u2026"), Fonts::font(style_.lead.readingSize), Ink::muted, body_);
            reading->setObjectName("readingSession");
            row->addWidget(reading, 1);
            body->addLayout(row);
        }
    } else if (plan_.collapsed) {
        if (plan_.lead) {
            QString plain;
            // The folded line has room for one line of plain text, so the markup is dropped and
            // line breaks become spaces: a lead "a" and "b" on two lines reads "a b".
            for (const InlineRun& run : InlineMarkdown::parse(plan_.lead->text)) plain += run.text;
            plain.replace(QLatin1Char('\n'), QLatin1Char(' '));
            auto* line = new ElidedLabel(plain, Fonts::font(style_.textSize), Ink::text2, body_);
            line->setObjectName("foldedLead");
            body->addWidget(line);
        }
    } else {
        // A structured brief is preferred to the lead's plain text; only one of the two is shown.
        if (plan_.lead && plan_.lead->brief) {
            body->addWidget(new BriefView(*plan_.lead->brief, style_, body_));
        } else if (plan_.lead) {
            auto* text = inlineText(plan_.lead->text, style_.lead.textSize, Ink::text, body_);
            text->setObjectName("leadText");
            text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
            // Limits the lead to a set number of lines, with the slack counted once for each line.
            text->setMaximumHeight(int(std::ceil((Paint::lineHeight(text->font()) + style_.lead.lineSlack) * style_.lead.lines)));
            body->addWidget(text);
        }
        // An error is added below the lead and does not replace it, so the summary that is there
        // remains readable.
        if (plan_.error) {
            auto* line = new QHBoxLayout();
            line->setSpacing(style_.lead.errorGap);
            line->addWidget(symbolMark("exclamationmark.triangle.fill", style_.lead.errorSymbol, Weight::regular, Ink::warning, body_), 0, Qt::AlignTop);
            auto* text = inlineText(*plan_.error, style_.lead.errorSize, Ink::text2, body_);
            text->setObjectName("aiError");
            line->addWidget(text, 1);
            body->addLayout(line);
        }
        auto* rowsBox = new QVBoxLayout();
        rowsBox->setSpacing(style_.rows.spacing);
        for (const ShownRow& shown : plan_.rows) {
            rowsBox->addWidget(makeRow(shown));
            // The commits directly follow the git row that unfolds them. If the plan has no git
            // row, they do not appear even while commitsOpen is set.
            if (shown.row.kind == Row::Kind::git && plan_.commitsOpen) rowsBox->addWidget(makeCommits());
        }
        // Added to the column itself and not through the inset, because the rows bring the
        // overhang as their own padding; with both, their texts would sit further in than the
        // rest.
        column->addLayout(rowsBox);
        auto* divider = new QWidget(body_);
        divider->setObjectName("summaryDivider");
        divider->setFixedHeight(style_.figures.divider);
        QPalette pal = divider->palette();
        // The colour is computed from the theme at build time and stays in the palette until the
        // next rebuild.
        pal.setColor(QPalette::Window, Paint::alpha(themeOf(this).border.in(appearanceOf(this)), style_.figures.dividerAlpha));
        divider->setPalette(pal);
        divider->setAutoFillBackground(true);
        body->addWidget(divider);
        body->addWidget(makeFigures());
    }
    // Nothing is added when the card is folded without a digest or without a lead. Hiding the
    // empty body also drops the gap that box_ would keep between header and body.
    body_->setVisible(body->count() > 0);
    updateGeometry();
}

void SessionSummaryCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rectangle is drawn in by half a pixel on each side: a card 300 pixels wide is painted
    // from 0.5 to 299.5, which keeps a thin outline inside the widget.
    GlassCard::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), themeOf(this), appearanceOf(this),
                     GlassCardStyle{.radius = style_.radius, .shadow = false});
}

}  // namespace corvane
