/*
 * Locates command-line tools, runs them as child processes and turns their output into a summary
 * or an error sentence. find tries fixed folders, then asks the login shell and picks the path out
 * of its output with pathFromShell. That path goes to runClaude, which sends the request on
 * standard input, or to runAgent, which passes it as one argument of limited size; fitBody, called
 * before runAgent, shortens the body to suit. Once a tool has started, both runners look for an
 * answer first and consider how the tool ended only afterwards.
 */
#include "Ludrel/Summary/AgentSummarizer.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Summary/SummaryPrompts.h"
#include "Ludrel/Util/ChildProcess.h"
#include "Ludrel/Util/SystemFolders.h"
#include "Ludrel/Util/Text.h"

// POSIX leaves this declaration to the program; toolEnvironment walks the array up to its null
// entry.
extern char** environ;

namespace ludrel {
namespace {

// Changes ASCII letters only, whatever the locale, and leaves the bytes of other characters as
// they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The regular-file test is needed because access also grants X_OK for folders that can be entered.
// stat follows symbolic links, so a link to a program counts.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Names compared with digit runs as numbers ("22.3.0" after "9.0.0").
bool numericLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = a[i] >= '0' && a[i] <= '9', db = b[j] >= '0' && b[j] <= '9';
        if (da && db) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && a[ie] >= '0' && a[ie] <= '9') ++ie;
            while (je < b.size() && b[je] >= '0' && b[je] <= '9') ++je;
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text, so no conversion can overflow. For "22.3.0" and "9.0.0" the lengths
            // 2 and 1 decide.
            std::string_view na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name has run out here; the one with nothing left sorts first, so "9.0" comes before
    // "9.0.1".
    return a.size() - i < b.size() - j;
}

// "/usr/bin/tool" gives "/usr/bin", "/tool" gives "/", and a bare "tool" gives ".".
std::string folderOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The error code is dropped and an existing folder is fine, so a failure here does not stop the
// caller.
void makeFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
}

// A timeout and a reached output cap count as well as a signal; the runners ask this only when the
// output held no usable answer.
bool endedBySignal(const ChildProcess::Result& r) {
    return r.end == ChildProcess::End::signalled || r.end == ChildProcess::End::timedOut ||
           r.end == ChildProcess::End::outputCapped;
}

// The longest prefix of the text, at a character boundary, of at most `bytes` bytes.
std::string_view prefixBytes(std::string_view text, std::size_t bytes) {
    // Whole grapheme clusters are kept, so an accented letter or a joined emoji is never split; if
    // the first cluster alone is too long, the result is empty.
    if (text.size() <= bytes) return text;
    TextClean::Graphemes g(text);
    std::size_t end = 0;
    while (!g.atEnd()) {
        g.next();
        if (g.position() > bytes) break;
        end = g.position();
    }
    return text.substr(0, end);
}

}  // namespace

std::optional<AgentSummarizer> AgentSummarizer::of(AgentID agent) {
    const auto& command = agentTraits(agent).summary;
    if (!command) return std::nullopt;
    // The lambda holds a reference to the command in the agent's traits, not a copy, so those
    // traits must outlive the returned object.
    return AgentSummarizer{agent, command->binary, command->plan,
                           [&command = *command](const std::string& p) { return command.argumentsFor(p); }};
}

// The body comes last, so cutting a long prompt at its end in runAgent costs body text and leaves
// the instructions whole. fitBody calls this with an empty body to measure the fixed part.
std::string AgentSummarizer::prompt(const std::string& instructions, const std::string& body) {
    return std::string(SummaryPrompts::requestMarker) + "\n" + instructions + "\n\n" + body;
}

std::string AgentSummarizer::failure(std::string_view output, const std::string& binary) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        // Lines that begin with "at " are the frames of a JavaScript stack trace and say nothing
        // to a user.
        if (line.empty() || line.starts_with("at ")) continue;
        lines.push_back(line);
    }
    std::string text = "no answer";
    if (!lines.empty()) {
        std::optional<std::string_view> chosen;
        // A line starting with "Error" wins. After that the words are tried in order over all
        // lines, so a later line with "auth" beats an earlier one with "login"; with no match the
        // last line is used.
        for (auto l : lines)
            if (!chosen && l.starts_with("Error")) chosen = l;
        for (const char* word : {"auth", "login", "error"})
            for (auto l : lines)
                if (!chosen && lower(l).find(word) != std::string::npos) chosen = l;
        std::string_view line = chosen.value_or(lines.back());
        if (line.starts_with("Error:")) {
            // Drops the six bytes of "Error:" and the white space after it, so "Error: Not logged
            // in" becomes "Not logged in".
            line.remove_prefix(6);
            while (!line.empty()) {
                const auto sc = TextClean::scalarAt(line, 0);
                if (!sc.valid || !TextClean::isWhiteSpace(sc.value)) break;
                line.remove_prefix(sc.length);
            }
        }
        text = TextClean::oneLine(line, 200);
    }
    // The hint depends on the shortened text, so a word beyond the cut or on another line does not
    // add it.
    const std::string l = lower(text);
    if (l.find("login") != std::string::npos || l.find("authentic") != std::string::npos)
        text += " Run `" + binary + "` once to sign in.";
    return text;
}

namespace CommandLineEngines {

Lookup defaultLookup() {
    Lookup l;
    l.home = PathDisplay::home();
    // Only an absolute path is accepted from either source, because find starts this shell as a
    // program.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && pw->pw_shell[0] == '/') l.shell = pw->pw_shell;
    else if (const char* s = std::getenv("SHELL"); s && s[0] == '/') l.shell = s;
    else l.shell = "/bin/bash";
    return l;
}

std::optional<std::string> pathFromShell(std::string_view output) {
    // Operating-system commands (terminal titles): ESC ] ... ended by BEL or ESC backslash.
    std::string clean;
    // Titles have to go first, since they often hold a folder path that would pass for the answer.
    // A sequence without its terminator is copied through byte by byte.
    for (std::size_t i = 0; i < output.size();) {
        if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == ']') {
            std::size_t j = i + 2;
            while (j < output.size() && output[j] != '\x07' && output[j] != '\x1b') ++j;
            if (j < output.size() && output[j] == '\x07') {
                i = j + 1;
                continue;
            }
            if (j + 1 < output.size() && output[j] == '\x1b' && output[j + 1] == '\\') {
                i = j + 2;
                continue;
            }
        }
        clean += output[i++];
    }
    std::optional<std::string> found;
    std::size_t start = 0;
    while (start <= clean.size()) {
        std::size_t end = clean.find('\n', start);
        if (end == std::string::npos) end = clean.size();
        std::string_view line(clean.data() + start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        // The run at the end of the line without white space, BEL or ESC; the match starts at its
        // first "/".
        std::size_t runStart = line.size();
        while (runStart > 0) {
            const char c = line[runStart - 1];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x07' || c == '\x1b') break;
            --runStart;
        }
        // Starting at the first "/" also drops the rest of a colour code: in ESC
        // "[0m/usr/bin/tool" the run is "[0m/usr/bin/tool" and the match "/usr/bin/tool". A lone
        // "/" is refused, and a later line replaces an earlier find.
        const std::size_t slash = line.find('/', runStart);
        if (slash != std::string_view::npos && slash + 1 < line.size()) found = std::string(line.substr(slash));
    }
    return found;
}

std::optional<std::string> find(const std::string& name, const Lookup& lookup) {
    const std::string& h = lookup.home;
    // The machine's program folders take their places among the home's; one this machine (or the test
    // program pretending one) does not have is no candidate.
    const std::vector<std::string>& programs = SystemFolders::current().programs;
    auto system = [&](std::vector<std::string>& into, const std::string& folder) {
        if (std::find(programs.begin(), programs.end(), folder) != programs.end()) into.push_back(folder + "/" + name);
    };
    // The order of this list is the order of preference, as the first executable candidate is
    // returned.
    std::vector<std::string> candidates = {h + "/.local/bin/" + name};
    system(candidates, "/home/linuxbrew/.linuxbrew/bin");
    system(candidates, "/usr/local/bin");
    candidates.insert(candidates.end(), {h + "/.bun/bin/" + name, h + "/.volta/bin/" + name, h + "/.npm-global/bin/" + name});
    // Position 1 puts this folder right after ~/.local/bin, whose entry is always present.
    if (name == "claude") candidates.insert(candidates.begin() + 1, h + "/.claude/local/claude");
    const std::string nvm = h + "/.nvm/versions/node";
    std::vector<std::string> versions;
    if (DIR* d = ::opendir(nvm.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") versions.push_back(n);
        }
        ::closedir(d);
    }
    // The swapped arguments sort in descending order, so v22.3.0 is tried before v9.0.0. If the
    // folder can't be opened the list is empty.
    std::sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) { return numericLess(b, a); });
    for (const auto& v : versions) candidates.push_back(nvm + "/" + v + "/bin/" + name);
    system(candidates, "/usr/bin");
    for (const auto& c : candidates)
        if (isExecutableFile(c)) return c;

    ChildProcess::Options o;
    o.program = lookup.shell;
    // An interactive login shell reads the user's startup files, so a PATH set there is searched
    // too; those files may print text of their own, hence pathFromShell.
    o.arguments = {"-ilc", "command -v " + name};
    o.timeout = lookup.shellTimeout;
    o.outputCap = 1 << 20;
    const auto r = ChildProcess::run(o);
    // Other endings, a timeout included, still have their output searched.
    if (r.end == ChildProcess::End::notStarted) return std::nullopt;
    auto path = pathFromShell(r.output);
    // The shell's output may hold some other path, such as a folder in a prompt, so the match must
    // pass the same test as the fixed candidates.
    if (path && isExecutableFile(*path)) return path;
    return std::nullopt;
}

std::vector<std::string> toolEnvironment(const std::string& executable, bool forClaude) {
    std::vector<std::string> env;
    std::string oldPath;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view v = *e;
        // For an entry without "=", find gives npos and the whole entry becomes the key.
        const std::string_view key = v.substr(0, v.find('='));
        if (key == "PATH") {
            oldPath = v.size() > 5 ? std::string(v.substr(5)) : std::string();
            continue;
        }
        // Keeps variables of a surrounding Claude Code session from reaching the new run.
        if (forClaude && (key.starts_with("CLAUDE_CODE_") || key == "CLAUDECODE" || key == "CLAUDE_CONFIG_DIR")) continue;
        if (!forClaude && key == "NO_COLOR") continue;
        env.emplace_back(v);
    }
    // The executable's own folder leads because nvm keeps node beside the tools it installs, and a
    // script that starts through "env node" then gets the matching one. PATH was skipped in the
    // loop, so it appears once.
    env.push_back("PATH=" + folderOfPath(executable) + ":/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:/usr/bin:/bin:" + oldPath);
    if (!forClaude) env.push_back("NO_COLOR=1");
    return env;
}

std::variant<ClaudeAnswer, SummaryRunError> runClaude(const std::string& claude, const std::string& request,
                                                      const std::string& workDir, const std::string& agentName,
                                                      std::chrono::milliseconds timeout) {
    makeFolder(workDir);
    ChildProcess::Options o;
    o.program = claude;
    o.workingDirectory = workDir;
    o.arguments = {"-p",          "Summarize this session.", "--model", "haiku", "--output-format", "json",
                   "--no-session-persistence", "--tools", "", "--strict-mcp-config", "--setting-sources", "",
                   "--system-prompt", SummaryPrompts::briefInstructions(agentName)};
    o.environment = toolEnvironment(claude, true);
    // Standard input has no limit like the one for an argument, so the request is not shortened
    // here.
    o.input = std::string(SummaryPrompts::requestMarker) + "\n" + request;
    o.timeout = timeout;
    const auto r = ChildProcess::run(o);
    if (r.end == ChildProcess::End::notStarted)
        return SummaryRunError{"Couldn't start Claude Code (" + r.failureText() + ")."};
    // The whole output must be one JSON object, unlike in runAgent, where text may surround it.
    const nlohmann::json j = nlohmann::json::parse(r.output, nullptr, false);
    if (!j.is_object()) {
        if (endedBySignal(r)) return SummaryRunError{"Claude Code took too long to answer."};
        return SummaryRunError{"Claude Code didn't answer (is it signed in? Run `claude` once)."};
    }
    std::string text;
    if (const auto it = j.find("result"); it != j.end() && it->is_string())
        text = std::string(TextClean::trim(it->get_ref<const std::string&>()));
    // Tested before the empty case, so that the tool's own message, when there is one, becomes the
    // error.
    if (const auto it = j.find("is_error"); it != j.end() && it->is_boolean() && it->get<bool>())
        return SummaryRunError{text.empty() ? "Claude Code returned no summary." : TextClean::oneLine(text, 200)};
    if (text.empty()) return SummaryRunError{"Claude Code returned no summary."};
    ClaudeAnswer answer{text, std::nullopt};
    if (const auto it = j.find("modelUsage"); it != j.end() && it->is_object() && !it->empty())
        answer.model = it->begin().key();  // keys are kept sorted
    return answer;
}

std::variant<AgentAnswer, SummaryRunError> runAgent(const AgentSummarizer& summarizer, const std::string& path,
                                                    const std::string& body, const std::string& workDir,
                                                    const std::string& agentName, std::chrono::milliseconds timeout) {
    makeFolder(workDir);
    std::string prompt = AgentSummarizer::prompt(SummaryPrompts::briefInstructions(agentName), body);
    // A last resort for a body that is still too long, as the system would refuse to start the
    // tool with an oversized argument.
    prompt = std::string(prefixBytes(prompt, AgentSummarizer::maxArgumentBytes));
    ChildProcess::Options o;
    o.program = path;
    o.workingDirectory = workDir;
    o.arguments = summarizer.arguments(prompt);
    o.environment = toolEnvironment(path, false);
    // Error text must be in the output for AgentSummarizer::failure to quote it; fromAnswer copes
    // with the mixture by looking for the outer braces.
    o.standardError = ChildProcess::StandardError::merge;
    o.timeout = timeout;
    const auto r = ChildProcess::run(o);
    if (r.end == ChildProcess::End::notStarted)
        return SummaryRunError{"Couldn't start " + agentName + " (" + r.failureText() + ")."};
    if (auto brief = AIBrief::fromAnswer(r.output)) {
        AgentAnswer answer{std::move(*brief), std::nullopt};
        // A brief counts even if the tool then failed or was stopped; the note records how it
        // ended.
        if (!r.succeeded()) answer.exitNote = agentName + "'s tool " + r.failureText() + " after printing a summary";
        return answer;
    }
    if (endedBySignal(r)) return SummaryRunError{agentName + " took too long to answer."};
    return SummaryRunError{agentName + ": " + AgentSummarizer::failure(r.output, summarizer.binary)};
}

std::string fitBody(const std::function<std::string(int64_t limit)>& build, int64_t limit, const std::string& instructions) {
    const std::size_t fixed = AgentSummarizer::prompt(instructions, "").size();
    std::string body = build(limit);
    // Each round multiplies the limit by less than 0.9, so the loop ends. At 1000 the body is
    // returned even if it is still too long, and runAgent cuts it.
    while (fixed + body.size() > AgentSummarizer::maxArgumentBytes && limit > 1000) {
        // Shrink in proportion to the excess, with a margin: characters take up to four bytes.
        const double ratio = static_cast<double>(AgentSummarizer::maxArgumentBytes - fixed) / static_cast<double>(body.size());
        // With 120000 bytes free, a body of 240000 and a limit of 100000, the ratio is 0.5 and the
        // next limit 45000.
        limit = std::max<int64_t>(1000, static_cast<int64_t>(static_cast<double>(limit) * ratio * 0.9));
        body = build(limit);
    }
    return body;
}

}  // namespace CommandLineEngines
}  // namespace ludrel
