/*
 * Turns one session and the dashboard's state into what a card shows and offers.
 * `SessionCardValue::make` gathers the session with its live state, badge, selection and
 * fingerprint, and `sameLook` decides whether two such values would draw alike. The content
 * functions turn a value into chips, help texts and the lite summary. `SessionCardActions` builds
 * the button strips and menus from the value, the model's abilities and the card's hooks. Its
 * callbacks hold the model's pointer, so the model must outlive them, and what a strip or menu
 * shows is settled when it is built, so a changed value needs new ones.
 */
#include "Corvane/Views/Agent/SessionCardContent.h"

#include <algorithm>

#include "Corvane/Store/PublishedPages.h"
#include "CorvaneTheme/Fmt.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

using ludrel::LiveState;
using ludrel::SessionSummary;

// Tests the cheap fields first, then cost, fingerprint and clock. A field that changes the card's
// drawing must be compared here or be part of the fingerprint, or a card would keep showing its
// old look.
bool SessionCardValue::sameLook(const SessionCardValue& o) const {
    if (live != o.live || account != o.account || favorite != o.favorite || subagents != o.subagents ||
        isSelected != o.isSelected || selecting != o.selecting || showCost != o.showCost || lite != o.lite)
        return false;
    // A value without `meta` and one whose `meta` has no cost both read as nullopt and so compare
    // equal, since neither shows a cost.
    const std::optional<double> cost = meta ? meta->cost : std::nullopt;
    const std::optional<double> otherCost = o.meta ? o.meta->cost : std::nullopt;
    if (cost != otherCost) return false;
    // The two flags change the cost chip's tick and help text even when the amount stays the same.
    if (meta && o.meta && (meta->costEstimated != o.meta->costEstimated || meta->costPartial != o.meta->costPartial))
        return false;
    if (fingerprint != o.fingerprint) return false;
    // The passing of time alone is a new look only once `cardClock` gives a different result, so a
    // later `now` does not by itself redraw the card. With equal times the clocks need not be
    // worked out at all.
    return now == o.now || cardClock(*session, now) == cardClock(*o.session, o.now);
}

// Takes a snapshot of one session for a card. `ref` and `snap.meta` must not be null, as both are
// dereferenced unchecked. A session missing from one of the lookup maps is no error: that field
// keeps its default.
SessionCardValue SessionCardValue::make(const SessionRef& ref, const DashboardState::Snapshot& snap,
                                        const std::map<std::string, DashboardModel::Badge>& badges,
                                        const DashboardState& choices, bool lite) {
    SessionCardValue v;
    v.session = ref;
    const SessionSummary& s = *ref;
    const std::string& id = s.id();
    if (auto m = snap.meta->find(id); m != snap.meta->end()) v.meta = m->second;
    if (auto l = snap.live.find(id); l != snap.live.end()) v.live = l->second;
    if (auto n = snap.subagents.find(id); n != snap.subagents.end()) v.subagents = n->second;
    v.isSelected = choices.selected().count(id) > 0;
    v.selecting = choices.selecting();
    v.showCost = snap.showCost;
    v.lite = lite;
    v.now = snap.now;
    // With no badges at all the account key is not even built, which spares that work for each
    // card.
    if (!badges.empty())
        if (auto b = badges.find(ludrel::AccountTag::id(s.agent(), s.account())); b != badges.end()) v.account = b->second;
    v.favorite = snap.favorites.count(id) > 0;
    // Computed once here, so that `sameLook` can compare two sessions' contents by comparing two
    // stored values.
    v.fingerprint = cardFingerprint(s);
    return v;
}

namespace SessionCardContent {

// Negative parts count as zero and the sum stops at the largest value instead of wrapping. Input
// 100, output -5 and cache read 50 give 150.
int64_t tokenTotal(const ludrel::TokenUsage& t) {
    int64_t sum = 0;
    for (int64_t part : {t.input, t.output, t.cacheRead, t.cacheWrite})
        sum = ludrel::saturatingAdd<int64_t>(sum, std::max<int64_t>(0, part));
    return sum;
}

// A count below one drops its part, and the separator appears only between two parts. With both
// counts at zero the result is empty, a case `openActions` avoids by leaving out the button.
QString artifactsHelp(const SessionSummary& s) {
    QStringList parts;
    if (s.artifactCount >= 1) parts << Fmt::plural(s.artifactCount, "file") + " produced";
    if (s.publishedCount >= 1)
        parts << Fmt::plural(s.publishedCount, "page") + " published to " + QString::fromUtf8(PublishedPages::siteHost.data(), qsizetype(PublishedPages::siteHost.size()));
    return parts.join(" · ");
}

// The order of the pushes is the order of the chips. Chips with nothing to tell are left out,
// while last activity, start day and age are there for every session.
std::vector<ChipStrip::Item> chips(const SessionCardValue& v, const AgentTheme& theme, Appearance a,
                                   const std::optional<std::string>& agentName) {
    const SessionSummary& s = *v.session;
    std::vector<ChipStrip::Item> out;
    // Builds a chip without a colour of its own. The deleted, model and cost-like special cases
    // differ: a chip that needs a theme colour is pushed directly.
    auto chip = [&](std::optional<std::string> icon, QString text, bool mono, std::optional<QString> help) {
        out.push_back({std::move(icon), std::move(text), std::nullopt, false, mono, std::move(help)});
    };
    if (v.account) chip("person.crop.circle", v.account->name, false, QStringLiteral("Account"));
    if (s.isRemoved())
        out.push_back({"archivebox", "Transcript deleted", theme.warning.in(a), true, true, removedHelp(s, agentName)});
    chip("clock", Fmt::relative(s.updatedAt, v.now), true, "Last activity · " + Fmt::full(s.updatedAt));
    chip("calendar", Fmt::day(s.createdAt), true, "Started " + Fmt::full(s.createdAt));
    chip(std::nullopt, Fmt::ageDays(s.createdAt, v.now), true, QStringLiteral("Days since it started"));
    // `spanMs` is in milliseconds and `Fmt::duration` takes seconds, so 90000 becomes 90. A
    // session whose first and last activity coincide has a span of zero and gets no chip.
    if (const int64_t span = s.spanMs(); span > 0)
        chip("hourglass", Fmt::duration(double(span) / 1000), true, QStringLiteral("Session duration (first → last activity)"));
    if (s.activeMs > 0)
        chip("waveform.path.ecg", "active " + Fmt::duration(double(s.activeMs) / 1000), true,
             QStringLiteral("Active working time (sum of turn durations)"));
    if (auto model = s.primaryModel()) {
        QString text = Fmt::model(QString::fromStdString(*model));
        // Counts the models besides the primary one: with three models the text ends in " +2".
        if (s.models.size() >= 2) text += " +" + QString::number(s.models.size() - 1);
        std::vector<std::pair<std::string, int64_t>> byTurns(s.models.begin(), s.models.end());
        // Puts the model with the most turns first in the help. The stable sort leaves models with
        // equal turns in the order of `s.models`, so the text does not vary between builds.
        std::stable_sort(byTurns.begin(), byTurns.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
        QStringList lines;
        for (const auto& [id, turns] : byTurns)
            lines << Fmt::model(QString::fromStdString(id)) + " — " + QString::number(turns) + " turns";
        out.push_back({"cpu", text, theme.accent.in(a), true, true, lines.join("\n")});
    }
    if (const int64_t total = tokenTotal(s.tokens); total > 0)
        chip("text.word.spacing", Fmt::tokens(total), true,
             "in " + Fmt::tokens(s.tokens.input) + " · out " + Fmt::tokens(s.tokens.output) + " · cache read " +
                 Fmt::tokens(s.tokens.cacheRead) + " · cache write " + Fmt::tokens(s.tokens.cacheWrite));
    // Amounts under one cent get no chip: 0.004 is left out, 0.01 is shown. `liteSummary` has a
    // lower bar and takes any cost above zero.
    if (v.showCost && v.meta && v.meta->cost && *v.meta->cost >= 0.01) {
        const bool estimated = v.meta->costEstimated;
        QString help = estimated ? QStringLiteral("API-equivalent estimate") : QStringLiteral("Cost recorded by the agent");
        if (estimated && v.meta->costPartial) help += " (partial — some models unpriced)";
        // The tick marks a cost the agent recorded itself; an estimate goes without it and may
        // carry the "partial" note in its help.
        chip("dollarsign", Fmt::money(*v.meta->cost) + (estimated ? QString() : QStringLiteral(" ✓")), true, help);
    }
    // A session from "CLI" is treated as the ordinary case, so just other sources are named.
    if (s.source && *s.source != "CLI") chip(std::nullopt, QString::fromStdString(*s.source), true, std::nullopt);
    return out;
}

// Age and prompt count are present for every session; tokens and cost join when above zero, cost
// also needing `showCost`. The text therefore has two to four parts.
QString liteSummary(const SessionCardValue& v) {
    QStringList parts{Fmt::relative(v.session->updatedAt, v.now), Fmt::plural(v.session->promptCount, "prompt")};
    if (const int64_t total = tokenTotal(v.session->tokens); total >= 1) parts << Fmt::tokens(total) + " tokens";
    if (v.showCost && v.meta && v.meta->cost && *v.meta->cost > 0) parts << Fmt::money(*v.meta->cost);
    return parts.join(" · ");
}

// An idle session needs the least room, 17. Other states take 37.2, and 41.2 applies when the
// agent has a running spark and the state is `running`; the same agent in another non-idle state
// is back at 37.2.
double titleClearance(const SessionCardValue& v) {
    if (v.live == LiveState::idle) return 17;
    return ludrel::agentTraits(v.session->agent()).look.runningSpark && v.live == LiveState::running ? 41.2 : 37.2;
}

}  // namespace SessionCardContent

// ---- actions ----

namespace {
// The last two parameters are both bools, `enabled` before `trailing`, so a trailing button has to
// spell out `enabled` as well.
ActionStrip::Action action(std::string id, std::optional<std::string> icon, QString title, ActionStrip::Kind kind,
                           std::optional<QString> help, std::function<void()> perform, bool enabled = true,
                           bool trailing = false) {
    ActionStrip::Action a;
    a.id = std::move(id);
    a.icon = std::move(icon);
    a.title = std::move(title);
    a.style.kind = kind;
    a.enabled = enabled;
    a.help = std::move(help);
    a.trailing = trailing;
    a.perform = std::move(perform);
    return a;
}
}  // namespace

// The abilities are asked for once, for the session in `value`, which must not be null. They are
// read from the parameters and not the members, so the order in which the members are declared
// does not matter.
SessionCardActions::SessionCardActions(DashboardModel& model, const SessionCardValue& value, Hooks hooks)
    : model_(model), value_(value), hooks_(std::move(hooks)), abilities_(model.abilities(*value.session)) {}

// While selecting, a click toggles the session in a copy of the selection and hands the whole set
// back through `setSelected`. The direction follows `isSelected` as the card shows it. Otherwise
// the click opens the conversation.
void SessionCardActions::click() const {
    if (value_.selecting) {
        auto selected = model_.choices().selected();
        const std::string id = value_.session->id();
        if (value_.isSelected) selected.erase(id);
        else selected.insert(id);
        model_.choices().setSelected(selected);
        return;
    }
    model_.open(*value_.session, DashboardModel::Tab::conversation);
}

// Passes no anchor, which places the rename form under the footer's Rename button. The hook is
// copied into the callback, so the button does not depend on this object's lifetime.
ActionStrip::Action SessionCardActions::renameAction() const {
    auto rename = hooks_.rename;
    return action("rename", "pencil", "Rename", ActionStrip::Kind::quiet, QStringLiteral("Rename this session"),
                  [rename] { if (rename) rename(std::nullopt); });
}

// Each callback captures the model pointer and its own copy of the session ref, not `this`, so the
// buttons stay usable after this object is gone.
std::vector<ActionStrip::Action> SessionCardActions::openActions() const {
    DashboardModel* m = &model_;
    const SessionRef s = value_.session;
    using Tab = DashboardModel::Tab;
    std::vector<ActionStrip::Action> out;
    out.push_back(action("prompts", "text.bubble", Fmt::plural(s->promptCount, "prompt"),
                         ActionStrip::Kind::soft, QStringLiteral("Every prompt you typed in this session"),
                         [m, s] { m->open(*s, Tab::prompts); }));
    out.push_back(action("conversation", "bubble.left.and.bubble.right", "Conversation", ActionStrip::Kind::soft,
                         QStringLiteral("The full transcript: replies, tool calls, results"),
                         [m, s] { m->open(*s, Tab::conversation); }));
    if (value_.subagents > 0) {
        // A label in the form of a button: its action does nothing and it has no help.
        auto badge = action("subagents", "person.2.fill", Fmt::plural(value_.subagents, "subagent") + " working",
                            ActionStrip::Kind::badge, std::nullopt, [] {});
        // Coloured with the theme's success colour by the card, which knows its theme.
        out.push_back(badge);
    }
    // One button stands for files and pages together: two files and one page show "3", and the
    // help splits the figure up.
    if (s->artifactCount + s->publishedCount >= 1)
        out.push_back(action("artifacts", "shippingbox", QString::number(s->artifactCount + s->publishedCount),
                             ActionStrip::Kind::soft, SessionCardContent::artifactsHelp(*s),
                             [m, s] { m->open(*s, Tab::artifacts); }));
    return out;
}

// The order and number of these entries matter: `menuItems` renames the copy entry by its
// position, second from the end, right after appending them.
std::vector<PopupItem> SessionCardActions::resumeMenu() const {
    DashboardModel* m = &model_;
    const SessionRef s = value_.session;
    return {PopupItem::make("Copy resume command", [m, s] { m->copyResume(*s); }, QStringLiteral("doc.on.doc")),
            PopupItem::make("Resume in " + model_.terminalName(), [m, s] { m->resumeInTerminal(*s); },
                            QStringLiteral("terminal"))};
}

// A split button: the first half copies the command at once, the second opens the menu. That menu
// is built here and kept by the callback, terminal name included.
std::vector<ActionStrip::Action> SessionCardActions::resumeActions() const {
    DashboardModel* m = &model_;
    const SessionRef s = value_.session;
    auto show = hooks_.showMenu;
    const auto menu = resumeMenu();
    return {action("resume", "arrow.uturn.left", "Resume", ActionStrip::Kind::accent,
                   QStringLiteral("Copy the resume command"), [m, s] { m->copyResume(*s); }),
            action("resume-more", "chevron.down", QString(), ActionStrip::Kind::accent,
                   QStringLiteral("More resume options"), [show, menu] { if (show) show(menu); })};
}

// A lite card has room for one main action, so a session that cannot be resumed offers its
// conversation instead. Everything else goes behind the trailing More button.
std::vector<ActionStrip::Action> SessionCardActions::liteActions() const {
    std::vector<ActionStrip::Action> out;
    if (abilities_.resume) {
        out = resumeActions();
    } else {
        DashboardModel* m = &model_;
        const SessionRef s = value_.session;
        out.push_back(action("conversation", "bubble.left.and.bubble.right", "Conversation", ActionStrip::Kind::soft,
                             QStringLiteral("The full transcript: replies, tool calls, results"),
                             [m, s] { m->open(*s, DashboardModel::Tab::conversation); }));
    }
    auto show = hooks_.showMenu;
    // The menu is put together on the press, not with the strip, because the anchor is known only
    // then. The callback therefore needs a copy of this object to call `allItems` on.
    SessionCardActions self = *this;
    out.push_back(action("more", "ellipsis", QString(), ActionStrip::Kind::quiet, QStringLiteral("More actions"),
                         [show, self] {
                             // The menu's Rename opens under the More button that was just pressed.
                             std::optional<QRectF> at;
                             // The rect is copied before the menu is shown, so a Rename chosen
                             // later still has the place of this press.
                             if (auto& next = PopupMenu::nextAnchor()) at = next->rect;
                             if (show) show(self.allItems(at));
                         },
                         true, true));
    return out;
}

// Rename and Delete have buttons of their own here, so the More menu holds just the favorite entry
// and `menuItems`. That menu is built along with the strip.
std::vector<ActionStrip::Action> SessionCardActions::footerActions() const {
    DashboardModel* m = &model_;
    const SessionRef s = value_.session;
    std::vector<ActionStrip::Action> out;
    if (abilities_.canRename) out.push_back(renameAction());
    // Without a project folder the button stays in place but disabled, unlike Rename and Delete,
    // which are left out when the agent does not allow them.
    out.push_back(action("open", "folder", "Open", ActionStrip::Kind::quiet,
                         QStringLiteral("Open the project folder in the file manager"), [m, s] { m->revealProject(*s); },
                         s->cwd.has_value() && !s->cwd->empty()));
    auto show = hooks_.showMenu;
    std::vector<PopupItem> more{favoriteItem(), PopupItem::separator()};
    for (auto& item : menuItems()) more.push_back(std::move(item));
    out.push_back(action("more", "ellipsis", "More", ActionStrip::Kind::quiet, QStringLiteral("More actions"),
                         [show, more] { if (show) show(more); }));
    if (abilities_.canDelete) {
        // A working session keeps its Delete button, disabled, and the help gives the reason in
        // place of what the button does.
        const bool working = ludrel::isWorking(value_.live);
        auto del = hooks_.onDelete;
        out.push_back(action("delete", "trash", "Delete", ActionStrip::Kind::danger,
                             working ? QStringLiteral("An agent is working in this session") : QStringLiteral("Move to Trash"),
                             [del, s] { if (del) del(s); }, !working, true));
    }
    return out;
}

// Text, icon and effect all follow from `favorite` at build time. The entry sets the opposite of
// that value and does not toggle, so running it twice has the same result as once.
PopupItem SessionCardActions::favoriteItem() const {
    DashboardModel* m = &model_;
    const SessionRef s = value_.session;
    const bool on = value_.favorite;
    return PopupItem::make(on ? "Remove from Favorites" : "Add to Favorites", [m, s, on] { m->setFavorite(ludrel::SessionList({s}), !on); },
                           on ? QStringLiteral("star.slash") : QStringLiteral("star"));
}

// The entries shared by the footer's More menu and `allItems`. Those two add Rename, favorite and
// Delete around them, so adding one of these here would show it twice. The project and transcript
// entries are unconditional, which keeps the separators around their group from meeting.
std::vector<PopupItem> SessionCardActions::menuItems() const {
    DashboardModel* m = &model_;
    const SessionRef s = value_.session;
    std::vector<PopupItem> out;
    out.push_back(PopupItem::make("Open Conversation", [m, s] { m->open(*s, DashboardModel::Tab::conversation); },
                                  QStringLiteral("bubble.left.and.bubble.right")));
    out.push_back(PopupItem::make("Open in New Window", [m, s] { m->openInWindow(*s); }, QStringLiteral("macwindow.badge.plus")));
    out.push_back(PopupItem::separator());
    if (abilities_.resume) {
        for (auto& item : resumeMenu()) out.push_back(std::move(item));
        // Gives the copy entry this menu's title-case wording. It is second from the end because
        // `resumeMenu` has just added copy and then terminal; a third entry there would shift the
        // rename onto the wrong item.
        out[out.size() - 2].title = "Copy Resume Command";
    }
    if (abilities_.openURL)
        out.push_back(PopupItem::make("Open in " + abilities_.shortName, [m, s] { m->openInAgent(*s); },
                                      QStringLiteral("arrow.up.forward.app")));
    // The submenu needs both an editor and a project folder. Its parent entry has no action, and
    // each child passes the editor's index, not its name, so the index must still mean the same
    // editor when the entry is chosen.
    const auto editors = model_.editors();
    if (!editors.empty() && s->cwd && !s->cwd->empty()) {
        PopupItem sub = PopupItem::make("Open Project In", {});
        for (size_t i = 0; i < editors.size(); ++i)
            sub.children.push_back(PopupItem::make(QString::fromStdString(editors[i]), [m, s, i] { m->openInEditor(*s, i); }));
        out.push_back(std::move(sub));
    }
    out.push_back(PopupItem::make("Show Project in File Manager", [m, s] { m->revealProject(*s); }, QStringLiteral("folder")));
    out.push_back(PopupItem::make("Show Transcript File", [m, s] { m->revealTranscript(*s); },
                                  QStringLiteral("doc.text.magnifyingglass")));
    out.push_back(PopupItem::separator());
    out.push_back(PopupItem::make("Export as Markdown…", [m, s] { m->exportMarkdown(*s); }, QStringLiteral("square.and.arrow.up")));
    out.push_back(PopupItem::make("Copy Session ID",
                                  [m, s] {
                                      m->copyText(QString::fromStdString(s->nativeID()));
                                      m->toast("Session ID copied", ToastKind::success);
                                  },
                                  QStringLiteral("number")));
    return out;
}

// A short menu with the same six entries for every session; just the favorite entry's text and
// icon vary.
std::vector<PopupItem> SessionCardActions::rowItems() const {
    DashboardModel* m = &model_;
    const SessionRef s = value_.session;
    auto del = hooks_.onDelete;
    PopupItem remove = PopupItem::make("Delete", [del, s] { if (del) del(s); }, QStringLiteral("trash"));
    remove.destructive = true;
    return {favoriteItem(),
            PopupItem::separator(),
            PopupItem::make("Copy Resume Command", [m, s] { m->copyResume(*s); }, QStringLiteral("doc.on.doc")),
            PopupItem::make("Show Project in File Manager", [m, s] { m->revealProject(*s); }, QStringLiteral("folder")),
            PopupItem::separator(),
            remove};
}

// The full menu, for places without the footer's buttons. `renameAt` is handed on to the rename
// hook unchanged. The separator before Delete is added together with it, so the menu does not end
// in a separator when deleting is not offered.
std::vector<PopupItem> SessionCardActions::allItems(std::optional<QRectF> renameAt) const {
    std::vector<PopupItem> out;
    if (abilities_.canRename) {
        auto rename = hooks_.rename;
        out.push_back(PopupItem::make("Rename…", [rename, renameAt] { if (rename) rename(renameAt); }, QStringLiteral("pencil")));
    }
    out.push_back(favoriteItem());
    out.push_back(PopupItem::separator());
    for (auto& item : menuItems()) out.push_back(std::move(item));
    if (abilities_.canDelete) {
        out.push_back(PopupItem::separator());
        auto del = hooks_.onDelete;
        const SessionRef s = value_.session;
        PopupItem item = PopupItem::make("Delete", [del, s] { if (del) del(s); }, QStringLiteral("trash"));
        item.destructive = true;
        // Keeps the footer's rule: Delete stays visible but cannot be chosen while an agent works
        // in the session.
        item.isEnabled = !ludrel::isWorking(value_.live);
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace corvane
