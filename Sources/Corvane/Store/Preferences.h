#pragma once
// The application's settings: one object on the main thread whose properties mirror the keys of
// the user's settings file (QSettings, INI, ~/.config/Tovarin/Tovarin.ini). Every key is read once
// at creation, with a typed fallback for a value of the wrong kind, and written at once on change.
//
// The INI form keeps texts, lists of texts and dictionaries (the latter in Qt's typed variant
// form); booleans and numbers come back as texts, so a boolean is accepted as a real boolean or as
// the text "true"/"false", and a number as a number or as a text that reads wholly as one.

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Corvane/Store/CoreModel.h"
#include "Corvane/Store/SettingsChoices.h"

class QSettings;

namespace corvane {

class Preferences final : public QObject {
    Q_OBJECT
public:
    using Texts = std::vector<std::string>;
    using TextSet = std::set<std::string>;
    using TextMap = std::map<std::string, std::string>;
    using AgentSet = std::set<ludrel::AgentID>;
    using FolderMap = std::map<std::string, Texts>;
    using OverrideMap = std::map<ludrel::AgentID, std::string>;

    // The user's settings file of the running application.
    static QString userFilePath();

    // A store over an INI file of its own (tests, tools). `scripted` stands for a scripted
    // diagnostics run: nothing is written, and the login item is left alone.
    Preferences(const QString& iniPath, bool scripted, QObject* parent = nullptr);
    ~Preferences() override;

    // The XDG autostart entry that makes the application start at login.
    QString autostartPath() const;
    void setAutostartPathForTesting(const QString& path);

#define CORVANE_PREF(Type, name, Setter) \
    const Type& name() const { return name##_; } \
    void Setter(const Type& value);

    CORVANE_PREF(bool, summaryCollapsed, setSummaryCollapsed)
    CORVANE_PREF(bool, aiSummaryConfirmed, setAiSummaryConfirmed)
    CORVANE_PREF(std::optional<std::string>, aiSummaryEngine, setAiSummaryEngine)
    CORVANE_PREF(bool, aiAutoSummarize, setAiAutoSummarize)
    CORVANE_PREF(TextSet, aiConfirmedEngines, setAiConfirmedEngines)
    CORVANE_PREF(bool, retentionNoteDismissed, setRetentionNoteDismissed)
    CORVANE_PREF(TextSet, favorites, setFavorites)
    CORVANE_PREF(TextMap, pendingRenames, setPendingRenames)
    CORVANE_PREF(FolderMap, accountFolders, setAccountFolders)
    CORVANE_PREF(TextSet, untrackedFolders, setUntrackedFolders)
    CORVANE_PREF(TextMap, accountNames, setAccountNames)
    CORVANE_PREF(TextMap, accountColors, setAccountColors)
    CORVANE_PREF(Texts, accountOrder, setAccountOrder)
    CORVANE_PREF(TextMap, menuBarAccounts, setMenuBarAccounts)
    CORVANE_PREF(Texts, menuBarPair, setMenuBarPair)
    CORVANE_PREF(TextSet, remoteLimitsOffAccounts, setRemoteLimitsOffAccounts)
    CORVANE_PREF(AppearanceMode, appearance, setAppearance)
    CORVANE_PREF(bool, liteCards, setLiteCards)
    CORVANE_PREF(bool, showMenuBarExtra, setShowMenuBarExtra)
    CORVANE_PREF(bool, showDockIcon, setShowDockIcon)
    CORVANE_PREF(bool, notifyFinished, setNotifyFinished)
    CORVANE_PREF(bool, notifyLimits, setNotifyLimits)
    CORVANE_PREF(double, limitWarn, setLimitWarn)
    CORVANE_PREF(bool, showCost, setShowCost)
    CORVANE_PREF(MenuBarMetric, menuBarMetric, setMenuBarMetric)
    CORVANE_PREF(std::optional<ludrel::AgentID>, menuBarAgent, setMenuBarAgent)
    CORVANE_PREF(TerminalApp, terminal, setTerminal)
    CORVANE_PREF(bool, remoteLimits, setRemoteLimits)
    CORVANE_PREF(double, refreshMinutes, setRefreshMinutes)
    CORVANE_PREF(bool, onboarded, setOnboarded)
    // Whether the updater checks the feed by itself ("autoCheckUpdates"; absent or not a flag: on).
    CORVANE_PREF(bool, autoCheckUpdates, setAutoCheckUpdates)
    CORVANE_PREF(AgentSet, disabledAgents, setDisabledAgents)
    CORVANE_PREF(AgentSet, remoteLimitsDisabled, setRemoteLimitsDisabled)
    CORVANE_PREF(OverrideMap, pathOverrides, setPathOverrides)
    // Where the vendors' usage endpoints are asked ("anthropic", "openai", "github", "codeAssist"); a
    // missing entry is the vendor's own address.
    CORVANE_PREF(TextMap, vendorHosts, setVendorHosts)
    // Where the public model-price table is downloaded from; none: its published address.
    CORVANE_PREF(std::optional<std::string>, priceTableAddress, setPriceTableAddress)
#undef CORVANE_PREF

    // The conversation's display switches, shared by every conversation view ("conv.declutter",
    // "conv.thinking", "conv.newestFirst").
    bool convDeclutter() const { return convDeclutter_; }
    void setConvDeclutter(bool value);
    bool convThinking() const { return convThinking_; }
    void setConvThinking(bool value);
    bool convNewestFirst() const { return convNewestFirst_; }
    void setConvNewestFirst(bool value);
    // The session screen's Prompts tab lists the newest prompt first ("prompts.newestFirst").
    bool promptsNewestFirst() const { return promptsNewestFirst_; }
    void setPromptsNewestFirst(bool value);

    // Whether the XDG autostart entry exists and is not hidden. Setting it writes or removes the
    // entry; a scripted run changes nothing; a failure is logged and the next read tells the truth.
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool on);

    // Whether the user let the application read the agent's login for its live limits, kept under the
    // key the agent's row of the agent table names ("claudeKeychainConsent"). Always false for an
    // agent whose limits need no leave; setting it for one changes nothing.
    bool limitsConsent(ludrel::AgentID agent) const { return limitsConsents_.contains(agent); }
    void setLimitsConsent(ludrel::AgentID agent, bool on);

    bool scripted() const { return scripted_; }
    // The settings file.
    QString fileName() const;

    // A settings file that is no regular file (a FIFO would hold the start for good), is larger than
    // `maxFileBytes` or cannot be opened is never read: it is renamed beside itself (a scripted run
    // leaves it) and the settings start from their defaults. This is the sentence that says so.
    static constexpr qint64 maxFileBytes = qint64(4) << 20;
    const std::optional<QString>& fileProblem() const { return fileProblem_; }

Q_SIGNALS:
    // One property changed (its key, spelled like the property).
    void changed(const QString& key);

private:
    void load();
    void save(const char* key, const std::optional<QVariant>& value);
    template <class T>
    void assign(T& field, const T& value, const char* key, const std::optional<QVariant>& stored);

    std::unique_ptr<QSettings> settings_;
    bool scripted_ = false;
    std::optional<QString> fileProblem_;
    QString autostartPath_;

    bool summaryCollapsed_ = false;
    bool aiSummaryConfirmed_ = false;
    std::optional<std::string> aiSummaryEngine_;
    bool aiAutoSummarize_ = true;
    TextSet aiConfirmedEngines_;
    bool retentionNoteDismissed_ = false;
    TextSet favorites_;
    TextMap pendingRenames_;
    FolderMap accountFolders_;
    TextSet untrackedFolders_;
    TextMap accountNames_;
    TextMap accountColors_;
    Texts accountOrder_;
    TextMap menuBarAccounts_;
    Texts menuBarPair_;
    TextSet remoteLimitsOffAccounts_;
    AgentSet limitsConsents_;
    AppearanceMode appearance_ = AppearanceMode::system;
    bool liteCards_ = false;
    bool convDeclutter_ = false;
    bool convThinking_ = true;
    bool convNewestFirst_ = false;
    bool promptsNewestFirst_ = false;
    bool showMenuBarExtra_ = true;
    bool showDockIcon_ = true;
    bool notifyFinished_ = true;
    bool notifyLimits_ = true;
    double limitWarn_ = 80.0;
    bool showCost_ = true;
    MenuBarMetric menuBarMetric_ = MenuBarMetric::tightestLimit;
    std::optional<ludrel::AgentID> menuBarAgent_;
    TerminalApp terminal_ = TerminalApp::terminal;
    bool remoteLimits_ = true;
    double refreshMinutes_ = 5.0;
    bool onboarded_ = false;
    bool autoCheckUpdates_ = true;
    AgentSet disabledAgents_;
    AgentSet remoteLimitsDisabled_;
    OverrideMap pathOverrides_;
    TextMap vendorHosts_;
    std::optional<std::string> priceTableAddress_;
};

// Whether this is a scripted diagnostics run: both "CORVANE_SHOTS" and "CORVANE_SHOTS_DIR" are set
// (either alone is not). Worked out once.
bool scriptedRun();

}  // namespace corvane
