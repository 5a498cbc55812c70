#pragma once
// What the rest of the program knows about an agent beyond its identity card: how its processes
// are told apart, where its accounts live, which limits and pages it has, how a rename of a live
// session is handled, and how the app draws it. Each agent's traits sit in its row of the agent
// table (AgentTable.cpp) beside its descriptor, so the probe, account discovery, the limits
// service, the themes and the brand marks all read one place, never test for particular agents,
// and adding an agent is adding a row. Colours are "RRGGBB" hex text: the app makes its own of them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/AgentFolder.h"
#include "Ludrel/Model/AgentID.h"

namespace ludrel {

// The type design of an agent's display font.
enum class FontDesign { standard, serif, rounded, monospaced };

// What the process probe looks for. An agent with no names and no fragments is never probed.
struct ProcessMatch {
    std::vector<std::string> exeNames;       // exact executable names
    std::vector<std::string> argFragments;   // searched in the space-joined argument line
    std::vector<std::string> pathFragments;  // searched in the executable path
    // Probed agents are tried by rising rank; the first that matches wins. Ranks are distinct.
    int rank = 0;
    // Executable names that are common words ("q"): a process so named counts only when its own
    // arguments confirm it (the probe's rule).
    std::vector<std::string> genericNames;
    // Arguments that make a matching process a helper rather than the agent at work (Cline's hub
    // daemon, which outlives every session): such a process is not the agent's.
    std::vector<std::string> helperArgs;

    bool probed() const { return !exeNames.empty() || !argFragments.empty() || !pathFragments.empty(); }
};

// How the app draws the agent.
struct AgentLook {
    enum class Backdrop { glow, grid, aurora, dots, scanlines, plain };
    enum class LogoStyle { glass, tinted, fill, plate, bare };

    FontDesign font = FontDesign::standard;
    // Symbol name of the fallback mark and the empty-state symbol.
    std::string glyph;
    Backdrop backdrop = Backdrop::plain;
    // The theme in each appearance: the fifteen role colours (background, surface, elevated, inset,
    // border, strong border, text, secondary text, muted, accent, second accent, on-accent, success,
    // warning, danger), then "/" and the gradient stops.
    std::string light;
    std::string dark;
    // The brand logo: its SVG's name among the app's logos ("" when the agent has none), how it
    // sits in its tile and its side relative to the tile.
    std::string logo;
    LogoStyle logoStyle = LogoStyle::glass;
    double logoScale = 0.64;
    // The agent's desktop application on Linux, whose icon is its mark when installed: desktop-entry
    // ids tried first, then entries whose Name= is one of `appNames`, accepted only when their id
    // starts with one of `vendorPrefixes`. Empty when the agent has no desktop application.
    std::vector<std::string> desktopIDs;
    std::vector<std::string> appNames;
    std::vector<std::string> vendorPrefixes;
    // A running session shows the agent's animated spark instead of the plain live dot, and the
    // working figures beside it take the spark's colour.
    bool runningSpark = false;
    // The head of the agent's dashboard shows the agent's animated mascot in place of its mark.
    bool mascot = false;
};

// What the app tells the user when the agent's login is missing or the vendor refused it, one
// sentence each with the command in backquotes. A text may hold "{folder}", the account's folder
// with the home folder shown as "~" (atFolder). An empty text leaves the app's general sentence.
struct SignInHints {
    // How to sign in: for the primary account, and for any other account's folder.
    std::string signIn;
    std::string signInAt;
    // The agent keeps a login per folder, so `signIn` holds only for a primary account in the
    // default folder; a primary account elsewhere is told its folder (`signInAt`).
    bool loginPerFolder = false;
    // The vendor refused the login: for the primary account (or none), and for another account.
    std::string expired;
    std::string expiredAt;

    // `text` with each "{folder}" replaced by `folder`.
    static std::string atFolder(std::string_view text, std::string_view folder);
};

// Which of the app's vendor readers asks the agent's usage endpoint for its limits, by the vendor
// whose address it calls (the app's VendorHosts); `none` for an agent whose vendor reports none. The
// settings list the agents with vendor limits in this order.
enum class LimitsEndpoint { none, anthropic, openai, github, codeAssist };

// How the agent's own command-line tool writes a summary of one of its sessions: the executable's
// name, what a run counts against (in the user's words) and the arguments, in which the word
// "{prompt}" stands for the request.
struct SummaryCommand {
    std::string binary;
    std::string plan;
    std::vector<std::string> arguments;

    // `arguments` with each "{prompt}" replaced by `prompt`.
    std::vector<std::string> argumentsFor(const std::string& prompt) const;
};

struct AgentTraits {
    ProcessMatch process;
    // Where the agent keeps its folder, for the readers that find it through AgentRoots and for the
    // agents whose several logins the app follows (folder->hasAccounts()).
    std::optional<AgentFolder> folder;
    // The reader finds limit windows in the agent's own files.
    bool localLimits = false;
    // The vendor reports limits through a usage endpoint the app reads, and which reader reads it.
    LimitsEndpoint limitsEndpoint = LimitsEndpoint::none;
    // Besides its session and weekly windows the vendor reports a weekly window per model.
    bool weeklyPerModel = false;
    // The usage endpoint is asked with the login from the user's secret store, which the user must
    // allow first: until then the dashboard asks instead of showing limits. The text is the settings
    // key the user's leave is kept under ("" when the limits need none); a stored key is never renamed,
    // or the leave users gave is lost.
    std::string consentKey;
    // The file of the agent's folder that login is read from before the secret store, as the texts
    // asking for the leave name it ("" when the limits need none).
    std::string consentLoginFile;
    // Sessions publish pages, which the app records and links to.
    bool publishedPages = false;
    // A rename of a session that is still live is kept and made again once the session is idle
    // (the agent would overwrite it meanwhile).
    bool renameWaitsForIdle = false;
    // The agent deletes the sessions it has not used for a number of days its own settings hold; the
    // app says so where a deleted session shows and lets the user choose that number (Settings ▸ Agents).
    bool retentionSetting = false;
    // The agent's own tool can write a session's AI summary; absent when it cannot.
    std::optional<SummaryCommand> summary;
    SignInHints signIn;
    AgentLook look;

    bool hasAccounts() const { return folder && folder->hasAccounts(); }
    bool remoteLimits() const { return limitsEndpoint != LimitsEndpoint::none; }
    bool limitsNeedConsent() const { return !consentKey.empty(); }
};

// The traits of the agent's row.
const AgentTraits& agentTraits(AgentID id);

}  // namespace ludrel
