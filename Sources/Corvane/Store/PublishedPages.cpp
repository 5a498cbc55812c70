/*
 * Keeps a record of published pages, keyed by normalized link, together with the email known for
 * each account id, and mirrors it in a JSON file. Pages come in from session scans through `note`
 * or by hand through `manualEntry` and `add`; `groups` turns the record into filtered lists per
 * account. Changes after loading are made on a copy that `setStore` swaps in, signalling if it
 * differs. Saves encode the record on the calling thread and write it on a worker, with numbered
 * turns deciding which save counts.
 */
#include "Corvane/Store/PublishedPages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "Corvane/Store/Scheduler.h"
#include "CorvaneTheme/QtString.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/FS.h"

namespace corvane {

namespace {

// Blank input becomes an absent value, so an empty form field is not stored as an empty text.
std::optional<std::string> nonEmpty(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<std::string>(t.toStdString());
}

// A value of another type counts as absent; `toString` alone would turn a number into an empty
// text.
std::optional<std::string> stringField(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(key);
    return v.isString() ? std::optional<std::string>(v.toString().toStdString()) : std::nullopt;
}

// A wrong type gives no time rather than 0, which would pass for a real moment.
std::optional<double> timeField(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(key);
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

// An absent value leaves its key out, which `decode` reads back as absent.
void put(QJsonObject& o, const char* key, const std::optional<std::string>& v) {
    if (v) o.insert(key, q(*v));
}

}  // namespace

// The file's one writer: saves wait for each other, and a save older than the last one written is
// dropped (the newer record already holds its change).
struct PublishedPages::Writer {
    std::mutex mutex;
    // The number of the newest save requested; each save takes the next one as its turn.
    uint64_t asked = 0;    // main thread
    // The highest turn settled so far; a queued save whose turn is not above it is dropped.
    uint64_t written = 0;  // under the mutex

    // Tells whether the write succeeded: `writeAtomically` returns something that tests true on
    // failure, hence the negation. The folder's own error is not looked at; the result comes from
    // the write alone.
    static bool write(const std::string& file, const std::string& json) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
        return !ludrel::FS::writeAtomically(file, json);
    }
};

PublishedPages::PublishedPages(std::optional<std::string> file, Scheduler* scheduler, QObject* parent)
    : QObject(parent), file_(std::move(file)), scheduler_(scheduler), writer_(std::make_shared<Writer>()) {
    if (!file_) return;
    std::string text;
    // A file that cannot be read, such as one not yet made, leaves the record empty, and nothing
    // is moved aside.
    if (ludrel::FS::readWhole(*file_, text)) return;
    store_ = decode(text);
    // A file that holds no record is kept aside under its own name with ".damaged" added (replacing
    // an older one) rather than overwritten by the next save: its pages may still be recovered by hand.
    if (!QJsonDocument::fromJson(QByteArray::fromStdString(text)).isObject()) {
        std::error_code ec;
        std::filesystem::rename(*file_, *file_ + ".damaged", ec);
    }
}

// Outcomes already posted to the main thread check this flag and are then dropped instead of
// calling back for a closed record.
PublishedPages::~PublishedPages() { *alive_ = false; }

void PublishedPages::setStore(Store store) {
    if (store == store_) return;
    store_ = std::move(store);
    Q_EMIT changed();
}

// Strips spaces and tabs but keeps line breaks, unlike `trimmed`. For a tab, a space, "ab" and a
// space, start stops at 2 and end at 4, leaving "ab"; a text of blanks alone ends with start equal
// to end and gives an empty one.
QString PublishedPages::trimBlanks(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.mid(start, end - start);
}

std::vector<PublishedPages::Group> PublishedPages::groups(const QString& query) const {
    const QString needle = trimBlanks(query);
    auto holds = [&needle](const std::optional<std::string>& field) {
        return field && q(*field).contains(needle, Qt::CaseInsensitive);
    };
    std::map<std::optional<std::string>, Group> byKey;
    for (const auto& [link, e] : store_.pages) {
        // The page's own email comes first, then the one known for its account id, so a search by
        // email also finds pages that carry just the id.
        std::optional<std::string> email = e.accountEmail;
        if (!email && e.accountUUID)
            if (auto it = store_.emails.find(*e.accountUUID); it != store_.emails.end()) email = it->second;
        if (!needle.isEmpty() && !holds(e.title) && !holds(e.sessionTitle) && !holds(email) && !holds(e.note)) continue;
        std::optional<std::string> key;
        if (e.accountUUID) key = e.accountUUID;
        else if (e.accountEmail) key = "email:" + q(*e.accountEmail).toLower().toStdString();
        // Made after the filter has passed the page, so no group is empty and `front()` below is
        // valid.
        Group& g = byKey[key];
        g.account = key;
        g.pages.push_back(e);
    }
    // Newest first; a page without a time is the oldest. The record's map order (by link) breaks ties,
    // so rows never swap places between two paints.
    auto newer = [](const std::optional<double>& a, const std::optional<double>& b) { return a.value_or(-1e300) > b.value_or(-1e300); };
    std::vector<Group> out;
    out.reserve(byKey.size());
    for (auto& [key, g] : byKey) {
        std::stable_sort(g.pages.begin(), g.pages.end(), [&](const Entry& a, const Entry& b) { return newer(a.lastAt, b.lastAt); });
        out.push_back(std::move(g));
    }
    // Needs each group's pages sorted first: a group's place is that of its newest page, which is
    // now at the front.
    std::stable_sort(out.begin(), out.end(),
                     [&](const Group& a, const Group& b) { return newer(a.pages.front().lastAt, b.pages.front().lastAt); });
    return out;
}

std::vector<std::pair<std::string, std::string>> PublishedPages::knownAccounts() const {
    std::vector<std::pair<std::string, std::string>> out(store_.emails.begin(), store_.emails.end());
    // Ordered by email; accounts with equal emails stay in id order, because the map supplies them
    // that way and the sort is stable.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

PublishedPages::Entry PublishedPages::manualEntry(const std::string& url, const QString& title,
                                                  const std::optional<std::string>& account, const QString& email,
                                                  const QString& note, double now) {
    Entry e;
    e.url = url;
    e.title = nonEmpty(title);
    e.note = nonEmpty(note);
    e.firstAt = now;
    e.lastAt = now;
    // A chosen account counts as confirmed, and the typed email is then ignored; it is kept just
    // when no account was chosen.
    e.accountUUID = account;
    e.accountConfirmed = account.has_value();
    e.manual = true;
    if (!account) e.accountEmail = nonEmpty(email);
    return e;
}

void PublishedPages::add(Entry entry, Saved saved) {
    Store next = store_;
    // Copied before `entry` is moved from. A page already kept under this link is replaced.
    const std::string key = entry.url;
    next.pages[key] = std::move(entry);
    setStore(std::move(next));
    save(std::move(saved));
}

// Takes out pages entered by hand; for an unknown link or a page found by a scan it changes
// nothing, and `saved` is not called.
std::optional<PublishedPages::Entry> PublishedPages::remove(const std::string& url, Saved saved) {
    auto it = store_.pages.find(url);
    if (it == store_.pages.end() || !it->second.isManual()) return std::nullopt;
    // Copied before `setStore` replaces the map that `it` points into.
    Entry removed = it->second;
    Store next = store_;
    next.pages.erase(url);
    setStore(std::move(next));
    save(std::move(saved));
    return removed;
}

// Drops a page of either kind from memory without writing; the next save stores the record without
// it.
void PublishedPages::forget(const std::string& url) {
    if (!store_.pages.count(url)) return;
    Store next = store_;
    next.pages.erase(url);
    setStore(std::move(next));
}

bool PublishedPages::saveNow() {
    if (!file_) return true;
    // Waits for a write in progress on the worker, then takes the newest turn, so saves still
    // queued from before find themselves outdated and cannot put older contents back.
    std::lock_guard lock(writer_->mutex);
    writer_->written = ++writer_->asked;
    return Writer::write(*file_, encode(store_));
}

void PublishedPages::save(Saved saved) {
    // Without a file or a scheduler the work is done here, and `saved` is called before this
    // method returns.
    if (!file_ || !scheduler_) {
        const bool written = saveNow();
        if (saved) saved(written);
        return;
    }
    const uint64_t turn = ++writer_->asked;
    std::shared_ptr<Writer> writer = writer_;
    std::weak_ptr<bool> alive = alive_;
    Scheduler* scheduler = scheduler_;
    // The worker gets its own copy of the path and the JSON plus a share of the writer, so it
    // reads nothing of this object, which may be destroyed before the save runs.
    scheduler_->background([writer, turn, file = *file_, json = encode(store_), scheduler, alive,
                            saved = std::move(saved)]() mutable {
        // Stays true for a dropped save. If turn 2 is written before turn 1, `written` is 2, the
        // test 1 > 2 fails, and turn 1 reports success without touching the file.
        bool written = true;
        {
            std::lock_guard lock(writer->mutex);
            if (turn > writer->written) {
                written = Writer::write(file, json);
                // A failed write leaves the turn open, so an older save still queued may try again.
                if (written) writer->written = turn;
            }
        }
        if (!saved) return;
        scheduler->post([alive, written, saved = std::move(saved)] {
            if (auto a = alive.lock(); a && *a) saved(written);
        });
    });
}

void PublishedPages::note(const ludrel::SessionList& sessions, const std::vector<ludrel::AgentAccount>& accounts) {
    ++noted_;
    lastSessions_ = sessions.size();
    Store next = store_;
    // Merged into the known emails rather than replacing them, so an account that is no longer
    // listed keeps its email for older pages.
    for (const auto& a : accounts)
        if (a.accountUUID && a.email && !a.accountUUID->empty() && !a.email->empty()) next.emails[*a.accountUUID] = *a.email;
    for (const auto& s : sessions) {
        if (!s.published) continue;
        // The account signed in to the session's folder, for pages whose own record names none.
        const ludrel::AgentAccount* folder = nullptr;
        for (const auto& a : accounts)
            if (a.agent == s.agent() && a.tag() == s.account()) folder = &a;
        for (const auto& page : *s.published) {
            // A link of another site is never kept: the screen would offer to open it.
            const auto link = normalizedLink(page.url);
            if (!link) continue;
            auto it = next.pages.find(*link);
            // A page entered by hand is left as it is, and so is one with a later time. With 100
            // kept, a sighting at 90 is skipped while another at 100 replaces the entry, which
            // lets a changed title through.
            if (it != next.pages.end() && (it->second.isManual() || it->second.lastAt.value_or(-1e300) > page.lastAt.value_or(-1e300)))
                continue;
            Entry e;
            e.url = *link;
            e.title = page.title;
            e.firstAt = page.firstAt;
            e.lastAt = page.lastAt;
            e.accountUUID = page.accountUUID;
            // A confirmation without an account id would confirm nothing, so it is dropped.
            e.accountConfirmed = page.accountConfirmed && page.accountUUID;
            // The folder's account is a fallback and is marked as such, leaving the entry
            // unconfirmed.
            if (!e.accountUUID && folder && folder->accountUUID) {
                e.accountUUID = folder->accountUUID;
                e.accountFromFolder = true;
            }
            e.sessionID = s.id();
            e.sessionTitle = s.title;
            e.icon = page.icon;
            e.kind = page.kind;
            next.pages[*link] = std::move(e);
        }
    }
    // A scan that brings nothing new ends here, without a signal or a write.
    if (next == store_) return;
    setStore(std::move(next));
    save();
}

std::optional<std::string> PublishedPages::normalizedLink(const std::string& text) {
    QString t = QString::fromStdString(text).trimmed();
    if (!t.toLower().startsWith("http")) t = "https://" + t;
    QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString site = QString::fromLatin1(siteHost.data(), int(siteHost.size()));
    const QString host = url.host().toLower();
    // Compared whole, so a longer name that merely ends in the site's name is refused.
    if (host != site && host != "www." + site) return std::nullopt;
    if (!url.path().toLower().contains("/artifact")) return std::nullopt;
    url.setScheme("https");
    url.setHost(site);
    url.setQuery(QString());
    url.setFragment(QString());
    url.setPort(-1);
    url.setUserInfo(QString());
    if (!url.isValid()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

std::string PublishedPages::encode(const Store& store) {
    QJsonObject pages;
    for (const auto& [link, e] : store.pages) {
        QJsonObject o;
        o.insert("url", q(e.url));
        put(o, "title", e.title);
        if (e.firstAt) o.insert("firstAt", *e.firstAt);
        if (e.lastAt) o.insert("lastAt", *e.lastAt);
        put(o, "accountUUID", e.accountUUID);
        o.insert("accountConfirmed", e.accountConfirmed);
        o.insert("accountFromFolder", e.accountFromFolder);
        o.insert("sessionID", q(e.sessionID));
        put(o, "sessionTitle", e.sessionTitle);
        put(o, "icon", e.icon);
        put(o, "kind", e.kind);
        // Written when set, true or false, so an entry without the mark stays distinct from one
        // marked false.
        if (e.manual) o.insert("manual", *e.manual);
        put(o, "note", e.note);
        put(o, "accountEmail", e.accountEmail);
        pages.insert(q(link), o);
    }
    QJsonObject emails;
    for (const auto& [id, email] : store.emails) emails.insert(q(id), q(email));
    QJsonObject root;
    root.insert("pages", pages);
    root.insert("emails", emails);
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

// Reads leniently: a text that is no JSON object gives an empty record, and a page that is no
// object is skipped while the others load. Unknown keys are ignored, so the next save leaves them
// out.
PublishedPages::Store PublishedPages::decode(const std::string& json) {
    Store out;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    if (!doc.isObject()) return out;
    const QJsonObject pages = doc.object().value("pages").toObject();
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        if (!it.value().isObject()) continue;
        const QJsonObject o = it.value().toObject();
        Entry e;
        // The map key stands in when the entry has no usable link of its own.
        e.url = stringField(o, "url").value_or(it.key().toStdString());
        e.title = stringField(o, "title");
        e.firstAt = timeField(o, "firstAt");
        e.lastAt = timeField(o, "lastAt");
        e.accountUUID = stringField(o, "accountUUID");
        e.accountConfirmed = o.value("accountConfirmed").toBool();
        e.accountFromFolder = o.value("accountFromFolder").toBool();
        e.sessionID = stringField(o, "sessionID").value_or("");
        e.sessionTitle = stringField(o, "sessionTitle");
        e.icon = stringField(o, "icon");
        e.kind = stringField(o, "kind");
        if (o.value("manual").isBool()) e.manual = o.value("manual").toBool();
        e.note = stringField(o, "note");
        e.accountEmail = stringField(o, "accountEmail");
        out.pages[it.key().toStdString()] = std::move(e);
    }
    const QJsonObject emails = doc.object().value("emails").toObject();
    for (auto it = emails.begin(); it != emails.end(); ++it)
        if (it.value().isString()) out.emails[it.key().toStdString()] = it.value().toString().toStdString();
    return out;
}

}  // namespace corvane
