#pragma once
// The record of the pages Claude Code sessions published on the page site and of the links the user
// added by hand, with the e-mail addresses known for the vendor's accounts; and the one rule that
// tells a page link of that site from any other link.
//
// Main thread only. The record lives in memory and, when a file was given, in that file as JSON
// (times as seconds since 1970), replaced atomically on every save. A file that cannot be read or
// decoded gives an empty record (one that is not a JSON object is first moved aside to
// "<file>.damaged"); one that cannot be written keeps the change in memory, the save's callback says
// so, and the next save tries again.
//
// With a scheduler, changes are written on a worker thread and their result comes back on the main
// thread; saves are written in the order they were asked for, and one overtaken by a newer record
// before its turn is not written at all. Without one (tests, a record in memory) they are written at
// once and the callback runs before the call returns.

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Model/Accounts.h"
#include "Corvane/Store/CoreModel.h"

namespace corvane {

class Scheduler;

class PublishedPages : public QObject {
    Q_OBJECT
public:
    // The host of the page site, the only host whose page links are accepted, and its home page.
    static constexpr std::string_view siteHost = "claude.ai";
    static constexpr std::string_view siteHome = "https://claude.ai/";
    // The host as the screens write it ("claude.ai").
    static QString siteName() { return QString::fromLatin1(siteHost.data(), qsizetype(siteHost.size())); }

    struct Entry {
        std::string url;  // the page's link, its key in the record
        std::optional<std::string> title;
        std::optional<double> firstAt, lastAt;
        std::optional<std::string> accountUUID;
        bool accountConfirmed = false;   // the agent's records tie the page to the account
        bool accountFromFolder = false;  // the account signed in to the session's folder was taken
        std::string sessionID;           // empty for a link added by hand
        std::optional<std::string> sessionTitle;
        std::optional<std::string> icon, kind;
        std::optional<bool> manual;
        std::optional<std::string> note;
        std::optional<std::string> accountEmail;

        bool isManual() const { return manual.value_or(false); }
        bool operator==(const Entry&) const = default;
    };

    struct Store {
        std::map<std::string, Entry> pages;          // by link
        std::map<std::string, std::string> emails;   // account UUID -> e-mail
        bool operator==(const Store&) const = default;
    };

    struct Group {
        std::optional<std::string> account;  // the account UUID, else "email:" + e-mail, else none
        std::vector<Entry> pages;            // newest first
    };

    // Whether a save wrote the file (true also when there is none); runs on the main thread.
    using Saved = std::function<void(bool written)>;

    // `file` none: a record in memory only. `scheduler` none: saves are written on the calling thread.
    explicit PublishedPages(std::optional<std::string> file = std::nullopt, Scheduler* scheduler = nullptr,
                            QObject* parent = nullptr);
    ~PublishedPages() override;

    const Store& store() const { return store_; }
    // Replaces the record and tells the screens.
    void setStore(Store store);

    // The pages whose title, session title, account e-mail or note holds `query` (trimmed of spaces
    // and tabs; nothing left takes every page), ignoring case; grouped by account, newest first, equal
    // times by link and by group key.
    std::vector<Group> groups(const QString& query) const;
    // The known accounts as (UUID, e-mail), by e-mail.
    std::vector<std::pair<std::string, std::string>> knownAccounts() const;

    // A page added by hand.
    static Entry manualEntry(const std::string& url, const QString& title, const std::optional<std::string>& account,
                             const QString& email, const QString& note, double now);
    // Adds a hand-made entry under its link and saves it.
    void add(Entry entry, Saved saved = {});
    // Removes a page added by hand and saves; the removed entry, or none (and no save) when the link
    // names no such page (pages found in sessions are never removed).
    std::optional<Entry> remove(const std::string& url, Saved saved = {});
    // Takes an entry out of the record in memory without saving: an addition whose save failed.
    void forget(const std::string& url);
    // Writes the record to its file (through the scheduler when there is one).
    void save(Saved saved = {});
    // Writes the record now on the calling thread. True when it was written or there is no file.
    bool saveNow();

    // Records the pages these sessions published, with the e-mails of the accounts given.
    virtual void note(const ludrel::SessionList& sessions, const std::vector<ludrel::AgentAccount>& accounts);
    int notedCount() const { return noted_; }
    // How many sessions the last `note` was given.
    size_t lastNotedSessions() const { return lastSessions_; }

    // The text without spaces and tabs at both ends; line breaks stay (the search's and the form's rule).
    static QString trimBlanks(const QString& text);

    // The canonical secure link of a page of the site, or none.
    static std::optional<std::string> normalizedLink(const std::string& text);

    static std::string encode(const Store& store);
    static Store decode(const std::string& json);

Q_SIGNALS:
    void changed();

private:
    struct Writer;
    std::optional<std::string> file_;
    Scheduler* scheduler_;
    std::shared_ptr<Writer> writer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Store store_;
    int noted_ = 0;
    size_t lastSessions_ = 0;
};

}  // namespace corvane
