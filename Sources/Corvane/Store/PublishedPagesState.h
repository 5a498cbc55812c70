#pragma once
// The published-pages screen's state over the record of published pages, the accounts service, the
// session feed and the agent's dashboard choices (whose stack of screens it pops and pushes): it makes the account blocks for the search typed and carries out the screen's
// actions. The blocks are made again whenever the record, the accounts or the search change, and
// `changed` says so.

#include <QObject>
#include <functional>
#include <memory>
#include <variant>

#include "Ludrel/Model/AgentID.h"
#include "Corvane/Store/PublishedPagesModel.h"

namespace corvane {

class DashboardState;
class SessionFeed;
struct AppContext;

class PublishedPagesState final : public QObject, public PublishedPagesModel {
    Q_OBJECT
public:
    // `feed`, `choices` (the agent's dashboard) and `context` (its accounts set) outlive the state; the
    // context's record of pages is used, a record in memory when it has none.
    PublishedPagesState(const SessionFeed& feed, DashboardState& choices, const AppContext& context,
                        ludrel::AgentID agent, QObject* parent = nullptr);

    // The blocks of these groups: names, hints and e-mails from each group's newest page and the
    // record's e-mails, and the dot colour that `color` gives for the account UUID (none: grey).
    static std::vector<Block> blocks(const std::vector<PublishedPages::Group>& groups, const PublishedPages::Store& store,
                                     const std::function<std::optional<QColor>(const std::string& uuid)>& color);
    // The add steps over a record: the problem, or the entry to add.
    static std::variant<QString, PublishedPages::Entry> entryFor(const AddForm& form, const PublishedPages& pages, double now);

    const Snapshot& snapshot() const override { return snapshot_; }
    void setQuery(const QString& query) override;
    bool sessionFound(const std::string& sessionID) const override;
    void back() override;
    void open(const PublishedPages::Entry& page) override;
    void openSite() override;
    void copyLink(const PublishedPages::Entry& page, bool toast) override;
    void showSession(const PublishedPages::Entry& page) override;
    void remove(const PublishedPages::Entry& page) override;
    std::vector<std::pair<std::string, std::string>> knownAccounts() const override;
    std::string preselectedAccount() const override;
    QString clipboardLink() const override;
    void addLink(const AddForm& form, AddDone done) override;

Q_SIGNALS:
    void changed();

private:
    void recompute();
    const SessionFeed& feed_;
    DashboardState& choices_;
    const AppContext& context_;
    ludrel::AgentID agent_;
    std::unique_ptr<PublishedPages> own_;  // a record in memory when the root state has none
    PublishedPages& pages_;
    Snapshot snapshot_;
};

}  // namespace corvane
