#pragma once
// What the published-pages screen reads and may do: the account blocks of one paint (their pages,
// names, hints and dots), the search, and the actions of its rows, its open-site buttons and its
// add-link form. The view paints from this and calls it, so a test builds it over a stand-in.

#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Corvane/Store/PublishedPages.h"

namespace corvane {

class PublishedPagesModel {
public:
    // One account's pages under its heading.
    struct Block {
        std::optional<std::string> account;  // the group key, the block's identity
        QString name, hint, openSiteHelp;
        std::optional<std::string> email;  // handed to the block's rows
        std::optional<QColor> dot;         // the tracked account's colour; none: the grey dot
        std::vector<PublishedPages::Entry> pages;
    };

    struct Snapshot {
        QString agentName;   // on the back bar, and in the texts that say who published the pages
        int64_t pageCount = 0;  // every page of the record, also those a search hides
        QString query;       // as typed
        std::vector<Block> blocks;
    };

    // What the add-link form holds when Add is pressed.
    struct AddForm {
        QString link, title, note;
        std::string account;  // a known account's id, "other" (then `otherEmail`), or empty: not sure
        QString otherEmail;
    };

    virtual ~PublishedPagesModel() = default;

    virtual const Snapshot& snapshot() const = 0;
    virtual void setQuery(const QString& query) = 0;
    // Whether the session that published a page is still in its agent's store.
    virtual bool sessionFound(const std::string& sessionID) const = 0;

    virtual void back() = 0;
    // Opens the page in the browser: only a secure link on the page site's host, checked again here.
    virtual void open(const PublishedPages::Entry& page) = 0;
    virtual void openSite() = 0;
    virtual void copyLink(const PublishedPages::Entry& page, bool toast) = 0;
    virtual void showSession(const PublishedPages::Entry& page) = 0;
    // Removes a link added by hand, with an undo in the toast.
    virtual void remove(const PublishedPages::Entry& page) = 0;

    // ---- the add-link form ----
    // (account id, e-mail), by e-mail.
    virtual std::vector<std::pair<std::string, std::string>> knownAccounts() const = 0;
    // The primary Claude Code account's id when it is known, else empty.
    virtual std::string preselectedAccount() const = 0;
    // The clipboard's text, trimmed, when it is a page link; else empty.
    virtual QString clipboardLink() const = 0;
    // Adds the link. `done` gets the problem to show, or none on success (the caller closes its form,
    // the toast "Link added" is shown). A link that cannot be added is told at once; otherwise `done`
    // comes on the main thread once the list is saved, which may be after this returns (the form shows
    // itself busy until then).
    using AddDone = std::function<void(std::optional<QString> problem)>;
    virtual void addLink(const AddForm& form, AddDone done) = 0;
};

}  // namespace corvane
