#pragma once
// The application's view of an agent's history retention (the agent table's row with the setting:
// Claude Code's): the status of every account root of that agent (the tracked accounts' roots in the
// user's order, or its default folder, ~/.claude, when none is tracked), which of them delete their
// history within a year, and the change of the setting for chosen roots on the
// user's request. One instance lives with the root state; the dashboard's note, the Agents settings
// and the onboarding read and write through it.
//
// Statuses are read on a worker of the scheduler and handed back on the main thread; when reads
// overlap, only the newest one's result is kept. Writes run on the main thread (a few small files),
// never in a scripted run, and every write is followed by a new read of all roots.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/Retention.h"

namespace corvane {

class AccountsService;
class AppModel;
class Scheduler;

class RetentionService final : public QObject {
    Q_OBJECT
public:
    using Status = ludrel::ClaudeRetention::Status;

    struct Options {
        AccountsService* accounts = nullptr;
        Scheduler* scheduler = nullptr;  // none: reads run on the calling thread
        std::string home;
        bool scripted = false;
        std::string managedFile = std::string(ludrel::ClaudeRetention::managedFile);
    };

    explicit RetentionService(Options options, QObject* parent = nullptr);
    ~RetentionService() override;
    // The one service of a root state, made on first use and owned by it.
    static RetentionService& of(AppModel& model);

    // The agent whose retention this is: the one whose row of the agent table has the setting (its
    // folder's settings.json holds it); none when no row has it.
    static std::optional<ludrel::AgentID> agent();
    // That agent's name, as the texts about its retention say it ("Claude Code"); empty without one.
    static QString agentName();
    // Never empty while an agent has the setting.
    std::vector<std::string> roots() const;
    // Empty until the first read ends.
    const std::vector<Status>& statuses() const { return statuses_; }
    bool filled() const { return filled_; }
    // Reads every root's status anew.
    void refresh();
    // The held statuses that delete within a year (neither managed nor unreadable); starts the first
    // read when none was made.
    std::vector<Status> shortLived();
    // Asks for `days` on each of `roots` (managed roots and roots already at `days` are left alone),
    // then reads all roots again. One sentence per root that failed, in the order given.
    std::vector<QString> set(int days, const std::vector<std::string>& roots);

    // The statuses of `roots`, read now (any thread).
    static std::vector<Status> read(const std::vector<std::string>& roots, const std::string& managedFile);
    static bool isShortLived(const Status& s) { return !s.keepsLong() && !s.managed && !s.unreadable; }

    // Diagnostics: from now on every read gives each root the status of a setting never made (30 days,
    // not set, not managed, readable), so the screens that warn about it can be seen on any machine.
    void setDebugUnset(bool on) { debugUnset_ = on; }

Q_SIGNALS:
    void changed();

private:
    void take(std::vector<Status> statuses);

    Options options_;
    std::vector<Status> statuses_;
    bool filled_ = false;
    bool reading_ = false;
    bool debugUnset_ = false;
    uint64_t generation_ = 0;
    uint64_t applied_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The day counts offered for Claude Code's retention and their wording.
namespace RetentionChoice {
inline constexpr int tenYears = 3650;
inline constexpr int oneYear = 365;
inline constexpr int claudeDefault = 30;
// "1 year", "2 years", "90 days", "1 day".
QString spoken(int days);
// 3650, 365 and 30 with `current` when it is none of them, largest first.
std::vector<int> menuDays(std::optional<int> current);
// The settings' (short) or the onboarding's (long) label of a count.
QString label(int days, bool shortForm);
}  // namespace RetentionChoice

}  // namespace corvane
