#pragma once
// The record of the pages Claude Code sessions published on the page site, and the one rule that
// tells a page link of that site from any other link.

#include <QObject>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Accounts.h"
#include "Corvane/Store/CoreModel.h"

namespace corvane {

class PublishedPages : public QObject {
    Q_OBJECT
public:
    // The host of the page site, the only host whose page links are accepted.
    static constexpr std::string_view siteHost = "claude.ai";
    // Records the pages these sessions published.
    virtual void note(const std::vector<ludrel::SessionSummary>& sessions, const std::vector<ludrel::AgentAccount>& accounts);
    int notedCount() const { return noted_; }
    // How many sessions the last `note` was given.
    size_t lastNotedSessions() const { return lastSessions_; }
    // The canonical secure link of a page of the site, or none.
    static std::optional<std::string> normalizedLink(const std::string& text);

private:
    int noted_ = 0;
    size_t lastSessions_ = 0;
};

}  // namespace corvane
