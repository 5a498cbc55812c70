#include "Corvane/Store/RetentionService.h"

#include <algorithm>
#include <system_error>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/MainThread.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/Text.h"

namespace corvane {

RetentionService::RetentionService(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

RetentionService::~RetentionService() = default;

std::optional<ludrel::AgentID> RetentionService::agent() {
    for (ludrel::AgentID agent : ludrel::allAgentIDs())
        if (ludrel::agentTraits(agent).retentionSetting) return agent;
    return std::nullopt;
}

QString RetentionService::agentName() {
    const auto agent = RetentionService::agent();
    return agent ? QString::fromStdString(ludrel::defaultDescriptor(*agent).name) : QString();
}

std::vector<std::string> RetentionService::roots() const {
    std::vector<std::string> out;
    const auto agent = RetentionService::agent();
    if (!agent) return out;
    if (options_.accounts)
        for (const auto& a : options_.accounts->accounts(*agent)) out.push_back(a.root);
    if (out.empty()) out.push_back(options_.home + "/" + ludrel::agentTraits(*agent).folder->folder);
    return out;
}

std::vector<RetentionService::Status> RetentionService::read(const std::vector<std::string>& roots,
                                                             const std::string& managedFile) {
    std::vector<Status> out;
    out.reserve(roots.size());
    for (const auto& root : roots) out.push_back(ludrel::ClaudeRetention::status(root, managedFile));
    return out;
}

RetentionService& RetentionService::of(AppModel& model) {
    if (auto* service = model.findChild<RetentionService*>(QString(), Qt::FindDirectChildrenOnly)) return *service;
    const AppContext& c = model.appContext();
    Options options;
    options.accounts = c.accounts;
    options.scheduler = c.scheduler;
    options.home = c.home.empty() ? ludrel::PathDisplay::home() : c.home;
    options.scripted = (c.prefs && c.prefs->scripted()) || scriptedRun();
    return *new RetentionService(std::move(options), &model);
}

void RetentionService::refresh() {
    CORVANE_CHECK_MAIN_THREAD();
    const auto roots = this->roots();
    const std::string managed = options_.managedFile;
    const uint64_t generation = ++generation_;
    reading_ = true;
    if (!options_.scheduler) {
        applied_ = generation;
        take(read(roots, managed));
        return;
    }
    Scheduler* scheduler = options_.scheduler;
    std::weak_ptr<bool> alive = alive_;
    scheduler->background([this, scheduler, alive, generation, roots, managed] {
        auto result = std::make_shared<std::vector<Status>>(read(roots, managed));
        scheduler->post([this, alive, generation, result] {
            if (alive.expired() || generation < applied_) return;
            applied_ = generation;
            take(std::move(*result));
        });
    });
}

void RetentionService::take(std::vector<Status> statuses) {
    CORVANE_CHECK_MAIN_THREAD();
    if (debugUnset_)
        for (Status& status : statuses) status = Status{status.root};
    if (applied_ == generation_) reading_ = false;
    const bool first = !filled_;
    filled_ = true;
    if (!first && statuses == statuses_) return;
    statuses_ = std::move(statuses);
    Q_EMIT changed();
}

std::vector<RetentionService::Status> RetentionService::shortLived() {
    if (!filled_ && !reading_) refresh();
    std::vector<Status> out;
    for (const auto& s : statuses_)
        if (isShortLived(s)) out.push_back(s);
    return out;
}

std::vector<QString> RetentionService::set(int days, const std::vector<std::string>& roots) {
    std::vector<QString> failures;
    if (!options_.scripted) {
        for (const auto& root : roots) {
            const Status s = ludrel::ClaudeRetention::status(root, options_.managedFile);
            if (s.managed || s.days == days) continue;
            try {
                ludrel::ClaudeRetention::set(days, root, options_.home);
            } catch (const ludrel::ClaudeRetention::EditError& e) {
                failures.push_back(QString::fromStdString(e.what()));
            } catch (const std::system_error& e) {
                // "Couldn't write ~/.claude/settings.json: Permission denied": the file, then the system's words.
                failures.push_back(QString::fromStdString(std::string(e.what()) + "."));
            } catch (const std::exception& e) {
                failures.push_back(QString::fromStdString(e.what()));
            }
        }
    }
    refresh();
    return failures;
}

QString RetentionChoice::spoken(int days) {
    if (days % 365 == 0) {
        const int years = days / 365;
        return years == 1 ? QStringLiteral("1 year") : QString::number(years) + QStringLiteral(" years");
    }
    return days == 1 ? QStringLiteral("1 day") : QString::number(days) + QStringLiteral(" days");
}

std::vector<int> RetentionChoice::menuDays(std::optional<int> current) {
    std::vector<int> out{tenYears, oneYear, claudeDefault};
    if (current && std::find(out.begin(), out.end(), *current) == out.end()) out.push_back(*current);
    std::sort(out.begin(), out.end(), std::greater<>());
    return out;
}

QString RetentionChoice::label(int days, bool shortForm) {
    switch (days) {
        case tenYears: return shortForm ? QStringLiteral("10 years") : QStringLiteral("Keep for 10 years");
        case oneYear:
            return shortForm ? QStringLiteral("1 year (recommended)") : QStringLiteral("Keep for 1 year (recommended)");
        case claudeDefault:
            return shortForm ? QStringLiteral("30 days (") + RetentionService::agentName() + QStringLiteral("'s default)")
                             : RetentionService::agentName() + QStringLiteral("'s default: delete after 30 days");
        default:
            return shortForm ? spoken(days) + QStringLiteral(" (your setting)")
                             : QStringLiteral("Keep for ") + spoken(days) + QStringLiteral(" (your setting)");
    }
}

}  // namespace corvane
