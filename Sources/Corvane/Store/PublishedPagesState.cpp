/*
 * Turns the record of pages into a snapshot the screen can paint, and carries out what its rows
 * and its form ask for. Changes of the record, of the accounts and of the search text meet in
 * recompute, which builds a new snapshot and then emits changed. The actions leave the blocks
 * alone: they change the record or the dashboard's path and let the signals bring the new state
 * back. Callbacks of a save hold pointers to the context and the record, not to this object.
 */
#include "Corvane/Store/PublishedPagesState.h"

#include <QUrl>

#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/DashboardState.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/SessionActions.h"
#include "CorvaneTheme/QtString.h"

namespace corvane {

namespace {

// Gives the context's record, else makes one that `own` keeps alive. The constructor calls this
// while initialising pages_, so own_ has to stay declared before pages_ in the class.
PublishedPages& recordOf(const AppContext& context, std::unique_ptr<PublishedPages>& own) {
    if (context.pages) return *context.pages;
    own = std::make_unique<PublishedPages>();
    return *own;
}

}  // namespace

PublishedPagesState::PublishedPagesState(const SessionFeed& feed, DashboardState& choices, const AppContext& context,
                                         ludrel::AgentID agent, QObject* parent)
    : QObject(parent), feed_(feed), choices_(choices), context_(context), agent_(agent), pages_(recordOf(context, own_)) {
    connect(&pages_, &PublishedPages::changed, this, [this] { recompute(); });
    for (auto signal : {&AccountsService::foundChanged, &AccountsService::loginsChanged})
        connect(context_.accounts, signal, this, [this] { recompute(); });
    // Fills the snapshot before the constructor returns, so snapshot() has blocks without waiting
    // for a first signal.
    recompute();
}

std::vector<PublishedPagesModel::Block> PublishedPagesState::blocks(
    const std::vector<PublishedPages::Group>& groups, const PublishedPages::Store& store,
    const std::function<std::optional<QColor>(const std::string& uuid)>& color) {
    std::vector<Block> out;
    out.reserve(groups.size());
    for (const auto& g : groups) {
        Block b;
        b.account = g.account;
        b.pages = g.pages;
        // Needs a group with at least one page. Pages come newest first, so the newest one speaks
        // for the whole block.
        const PublishedPages::Entry& first = g.pages.front();
        b.email = first.accountEmail;
        // The e-mail kept with the page wins; the record's table is asked only when the page has
        // none but names an account.
        if (!b.email && first.accountUUID)
            if (auto it = store.emails.find(*first.accountUUID); it != store.emails.end()) b.email = it->second;
        if (b.email) {
            b.name = q(*b.email);
            b.hint = "Sign in to " + PublishedPages::siteName() + " as " + b.name + " to open these.";
            b.openSiteHelp = "Opens " + PublishedPages::siteName() + " in your browser: check you're signed in as " + b.name;
        } else {
            // Shows the last six characters of the UUID, enough to tell two unknown accounts
            // apart: one ending in 9f3c21ab04de reads "…ab04de".
            b.name = first.accountUUID ? "An account not signed in here (…" + q(*first.accountUUID).right(6) + ")" : "Account not known";
            b.hint = "No account recorded for these; try the accounts you use.";
            b.openSiteHelp = "Opens " + PublishedPages::siteName() + " in your browser";
        }
        // The colour is looked up by UUID alone, so a group known just by its e-mail has a name
        // but keeps the grey dot.
        if (first.accountUUID && color) b.dot = color(*first.accountUUID);
        out.push_back(std::move(b));
    }
    return out;
}

void PublishedPagesState::recompute() {
    Snapshot next;
    const ludrel::AgentProvider* reader = feed_.provider(agent_);
    next.agentName = reader ? q(reader->descriptor().name) : q(std::string(ludrel::rawValue(agent_)));
    next.pageCount = int64_t(pages_.store().pages.size());
    // The search text is the one part of the snapshot that isn't derived from elsewhere, so it has
    // to be carried over.
    next.query = snapshot_.query;
    const auto owners = context_.accounts->accounts(agent_);
    AccountsService& accounts = *context_.accounts;
    // Called while blocks() runs and not kept after it, so capturing the locals by reference
    // holds. Accounts without a UUID are passed over.
    next.blocks = blocks(pages_.groups(next.query), pages_.store(), [&](const std::string& uuid) -> std::optional<QColor> {
        for (const auto& a : owners)
            if (a.accountUUID && *a.accountUUID == uuid) return accounts.color(a);
        return std::nullopt;
    });
    // Replaced before the signal, so a listener that reads snapshot() gets the new blocks;
    // references into the old blocks end here.
    snapshot_ = std::move(next);
    Q_EMIT changed();
}

void PublishedPagesState::setQuery(const QString& query) {
    if (query == snapshot_.query) return;
    // Stored in the current snapshot because recompute takes the query from there.
    snapshot_.query = query;
    recompute();
}

bool PublishedPagesState::sessionFound(const std::string& sessionID) const {
    return !sessionID.empty() && feed_.session(sessionID) != nullptr;
}

void PublishedPagesState::back() {
    auto path = choices_.path();
    if (path.empty()) return;
    path.pop_back();
    choices_.setPath(path);
}

void PublishedPagesState::open(const PublishedPages::Entry& page) {
    // The record is a file any local program can edit: only a secure page link of the site opens,
    // never a script, a local file or another host.
    const auto link = PublishedPages::normalizedLink(page.url);
    if (!link) return;
    // Strict parsing leaves scheme and host empty for a malformed link, which then fails the test
    // below. The host must be equal, so a subdomain of the site is refused too.
    const QUrl url(q(*link), QUrl::StrictMode);
    if (url.scheme() != "https" || url.host() != PublishedPages::siteName()) return;
    if (context_.openExternal) context_.openExternal(url);
}

void PublishedPagesState::openSite() {
    const QUrl home(QString::fromLatin1(PublishedPages::siteHome.data(), qsizetype(PublishedPages::siteHome.size())));
    if (home.isValid() && context_.openExternal) context_.openExternal(home);
}

void PublishedPagesState::copyLink(const PublishedPages::Entry& page, bool toast) {
    auto& d = SessionActions::desktop();
    if (d.setClipboard) d.setClipboard(q(page.url));
    if (toast) context_.showToast("Link copied", ToastKind::success);
}

void PublishedPagesState::showSession(const PublishedPages::Entry& page) {
    if (page.sessionID.empty()) return;
    auto path = choices_.path();
    // Goes on top of the path, so back() returns to this screen. Whether the session still exists
    // isn't checked here; sessionFound answers that.
    path.push_back(page.sessionID);
    choices_.setPath(path);
}

void PublishedPagesState::remove(const PublishedPages::Entry& page) {
    const AppContext* context = &context_;
    PublishedPages* pages = &pages_;
    // The row goes at once; the toast says how the save went when it is known.
    pages_.remove(page.url, [context, pages, entry = page](bool saved) {
        if (!saved) {
            context->showToast("Removed here, but the list of pages couldn't be saved", ToastKind::warning);
            return;
        }
        const QString title = entry.title ? q(*entry.title) : QStringLiteral("the link");
        // Offered only after a saved removal. If saving the undo fails, the entry stays in memory
        // with a warning, whereas addLink takes its entry out again.
        auto undo = [pages, entry, context] {
            pages->add(entry, [context](bool written) {
                if (!written) context->showToast("Couldn't save the list of pages", ToastKind::warning);
            });
        };
        context->showToast("Removed “" + title + "”", ToastKind::success, "Undo", undo);
    });
}

std::vector<std::pair<std::string, std::string>> PublishedPagesState::knownAccounts() const { return pages_.knownAccounts(); }

// The first primary account decides. Without a UUID, or with one that knownAccounts doesn't list,
// the answer is empty and the form starts at "not sure".
std::string PublishedPagesState::preselectedAccount() const {
    for (const auto& a : context_.accounts->accounts(agent_)) {
        if (!a.isPrimary) continue;
        if (!a.accountUUID) return {};
        for (const auto& [id, email] : pages_.knownAccounts())
            if (id == *a.accountUUID) return id;
        return {};
    }
    return {};
}

QString PublishedPagesState::clipboardLink() const {
    auto& d = SessionActions::desktop();
    const QString text = d.clipboardText ? d.clipboardText() : QString();
    // Returns the text as copied, not its canonical form; entryFor normalizes it when Add is
    // pressed.
    return PublishedPages::normalizedLink(text.toStdString()) ? text.trimmed() : QString();
}

std::variant<QString, PublishedPages::Entry> PublishedPagesState::entryFor(const AddForm& form, const PublishedPages& pages,
                                                                           double now) {
    std::optional<std::string> account;
    QString email;
    if (form.account == "other") {
        email = PublishedPages::trimBlanks(form.otherEmail);
        for (const auto& [id, known] : pages.knownAccounts())
            if (!email.isEmpty() && q(known).compare(email, Qt::CaseInsensitive) == 0) {
                account = id;
                email.clear();
                break;
            }
    } else if (!form.account.empty()) {
        account = form.account;
    }
    const auto link = PublishedPages::normalizedLink(form.link.toStdString());
    if (!link) return "That isn't a " + PublishedPages::siteName() + " page link (" + PublishedPages::siteName() + "/artifact/…).";
    // Looked up by the canonical link, so two spellings that normalize to the same link count as
    // one page.
    if (pages.store().pages.count(*link)) return QStringLiteral("That page is already in the list.");
    return PublishedPages::manualEntry(*link, form.title, account, email, form.note, now);
}

void PublishedPagesState::addLink(const AddForm& form, AddDone done) {
    auto made = entryFor(form, pages_, feed_.now());
    if (auto* problem = std::get_if<QString>(&made)) {
        done(*problem);
        return;
    }
    // Copied before the entry is moved into add, since the callback needs the link to forget a
    // failed addition.
    const std::string link = std::get<PublishedPages::Entry>(made).url;
    const AppContext* context = &context_;
    PublishedPages* pages = &pages_;
    pages_.add(std::move(std::get<PublishedPages::Entry>(made)), [context, pages, link, done = std::move(done)](bool saved) {
        if (!saved) {
            // Not kept in memory either: the form stays open and Add can be pressed again.
            pages->forget(link);
            done(QStringLiteral("Couldn't save the list of pages; the link wasn't added."));
            return;
        }
        context->showToast("Link added", ToastKind::success);
        done(std::nullopt);
    });
}

}  // namespace corvane
