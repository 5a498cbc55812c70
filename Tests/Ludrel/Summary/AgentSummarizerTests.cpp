/*
 * Checks how command line tools are found, started and read to get a summary. The first tests
 * cover the argument table, failure wording and shell output as plain functions. The rest put
 * small shell scripts in a temporary folder in place of the real tools; the scripts record what
 * they were given in files, which the tests read back after the run. Claude gets its request on
 * standard input and the other agents as an argument, so size limits matter only for the latter.
 * Each run gives either an answer or a SummaryRunError.
 */
#include "Ludrel/Summary/AgentSummarizer.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Ludrel/Summary/SummaryPrompts.h"
#include "Ludrel/TestSupport.h"

using namespace ludrel;
using namespace std::chrono_literals;
using ludrel::testing::ScopedEnv;
using ludrel::testing::TempDir;
using ludrel::testing::readText;
namespace Engines = ludrel::CommandLineEngines;

namespace {

// Works for the result of either runner, since get_if gives null when the variant holds an answer.
// The fallback text then appears in the failed comparison instead of a crash.
std::string errorOf(const auto& result) {
    const auto* e = std::get_if<SummaryRunError>(&result);
    return e ? e->message : "(no error)";
}

}  // namespace

TEST(AgentSummarizer, TableAndPrompt) {
    // Claude has no row in this table; it is started through runClaude with its own arguments.
    EXPECT_FALSE(AgentSummarizer::of(AgentID::claude));
    const auto gemini = AgentSummarizer::of(AgentID::gemini);
    ASSERT_TRUE(gemini);
    EXPECT_EQ(gemini->arguments("P"), (std::vector<std::string>{"-m", "gemini-2.5-flash", "-p", "P"}));
    EXPECT_EQ(AgentSummarizer::of(AgentID::copilot)->arguments("P"),
              (std::vector<std::string>{"-p", "P", "-s", "--available-tools"}));
    // The prompt's place differs by tool: here it comes last, while gemini and copilot take it
    // right after -p.
    EXPECT_EQ(AgentSummarizer::of(AgentID::cursor)->arguments("P"),
              (std::vector<std::string>{"-p", "--mode", "ask", "--trust", "--output-format", "text", "P"}));
    EXPECT_EQ(AgentSummarizer::of(AgentID::cursor)->binary, "cursor-agent");
    // The marker line comes first, and a blank line parts the instructions from the body.
    EXPECT_EQ(AgentSummarizer::prompt("I", "B"), "[Tovarin summary request]\nI\n\nB");
}

TEST(AgentSummarizer, FailureWording) {
    struct Case {
        const char* output;
        const char* sentence;
    };
    // A line that mentions an error wins over later lines, and text up to "Error: " is removed.
    // Stack trace lines starting with "at" never serve as the reason, so an output of nothing else
    // is "no answer". Without an error line the last line is used. Words about logging in add the
    // hint with the tool's name.
    const Case cases[] = {
        {"warning: old node\nError: please login first\n  at x (y.js:1)\n", "please login first Run `gemini` once to sign in."},
        {"  at a.js:1\n\tat b.js:2\n", "no answer"},
        {"", "no answer"},
        {"starting\nsomething failed with ERROR 42\nbye", "something failed with ERROR 42"},
        {"one\ntwo\nlast line", "last line"},
        {"Authentication required", "Authentication required Run `gemini` once to sign in."},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentSummarizer::failure(c.output, "gemini"), c.sentence) << c.output;
}

TEST(CommandLineEngines, PathFromShell) {
    struct Case {
        const char* output;
        std::optional<std::string> path;
    };
    // Terminal title sequences are removed, whether they end in BEL or in ESC and a backslash, as
    // is a carriage return. The last line that gives a path wins, and an alias gives what follows
    // its equals sign.
    const Case cases[] = {
        {"\x1b]0;user@host: ~\x07prompt$ \n/home/u/.local/bin/claude\n", "/home/u/.local/bin/claude"},
        {"\x1b]2;title\x1b\\/usr/bin/gemini\r\n", "/usr/bin/gemini"},
        {"/first/x\n/second/y\n\n", "/second/y"},
        {"claude not found\n", std::nullopt},
        {"", std::nullopt},
        {"alias claude=/opt/c/claude\n", "/opt/c/claude"},
    };
    for (const auto& c : cases) EXPECT_EQ(Engines::pathFromShell(c.output), c.path) << c.output;
}

TEST(CommandLineEngines, FindLooksInFoldersThenAsksTheShell) {
    TempDir dir;
    const std::string home = dir.folder("home");
    // This shell answers with words and no path, so the first lookup must fail; it stays in use
    // while the folders are filled below.
    Engines::Lookup lookup{home, dir.script("shell", "echo 'no such tool'\n"), 5000ms};
    EXPECT_EQ(Engines::find("tovarin-test-tool", lookup), std::nullopt);

    // nvm versions newest first, digit runs as numbers.
    for (const char* v : {"v9.0.0", "v18.20.0", "v22.3.0", "v20.11.1"})
        dir.script(std::string("home/.nvm/versions/node/") + v + "/bin/tovarin-test-tool", "");
    // Compared as text, v9.0.0 would come before v22.3.0; as numbers 22 is the largest.
    EXPECT_EQ(Engines::find("tovarin-test-tool", lookup), home + "/.nvm/versions/node/v22.3.0/bin/tovarin-test-tool");
    // Claude's own folder comes right after ~/.local/bin.
    dir.script("home/.claude/local/claude", "");
    // Both tools exist now, so the result shows the order of the folders and not just what is
    // there.
    dir.script("home/.bun/bin/claude", "");
    EXPECT_EQ(Engines::find("claude", lookup), home + "/.claude/local/claude");
    // The better place is filled last, so this lookup must look again and not repeat the earlier
    // answer.
    dir.script("home/.local/bin/claude", "");
    EXPECT_EQ(Engines::find("claude", lookup), home + "/.local/bin/claude");
    // A file that is not executable is passed over.
    dir.file("home/.local/bin/plain-file", "x");
    EXPECT_EQ(Engines::find("plain-file", lookup), std::nullopt);

    // The login shell's answer, among its prompts; a hanging shell gives up at the time-out. The
    // answer is the run without white space that ends its line, so a tool in a folder whose path
    // holds a space (as a temporary folder may) is not told from the prompt before it.
    const std::string elsewhere = dir.script("opt/elsewhere/other-tool", "");
    // The script prints a title sequence and a prompt before the path, as an interactive login
    // shell may.
    lookup.shell = dir.script("shell2", "printf '\\033]0;title\\007prompt> \\n%s\\n' '" + elsewhere + "'\n");
    const bool oneRun = elsewhere.find_first_of(" \t") == std::string::npos;
    EXPECT_EQ(Engines::find("other-tool", lookup), oneRun ? std::optional(elsewhere) : std::nullopt);
    // exec puts sleep in the shell's place, so the time-out ends the sleeping process itself and
    // leaves no child behind.
    lookup.shell = dir.script("shell3", "exec sleep 60\n");
    lookup.shellTimeout = 200ms;
    EXPECT_EQ(Engines::find("other-tool", lookup), std::nullopt);
}

TEST(CommandLineEngines, ClaudeRun) {
    TempDir dir;
    // Neither folder exists yet; the run has to create them before it can start the tool there.
    const std::string work = dir.path() + "/support/AI";
    const std::string seen = dir.path() + "/seen";
    // Set in this process to see what the child inherits: the two CLAUDE variables must be gone
    // from its environment, while the third must come through.
    ScopedEnv scrubbed("CLAUDE_CODE_ENTRYPOINT", std::string("cli"));
    ScopedEnv config("CLAUDE_CONFIG_DIR", std::string("/x"));
    ScopedEnv kept("TOVARIN_TEST_KEPT", std::string("yes"));
    // Records its arguments, environment, folder and input, then answers with `answer`.
    auto claude = [&](const std::string& answer) {
        // Each call writes the same file again, so only the latest script exists. The recording
        // comes before the answer, and cat reads the input to its end.
        return dir.script("bin/claude",
                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + seen + ".args'\n"
                    "env > '" + seen + ".env'\npwd > '" + seen + ".pwd'\ncat > '" + seen + ".in'\n" + answer);
    };
    const std::string ok = claude(
        "printf '%s' '{\"type\":\"result\",\"is_error\":false,\"result\":\"\\n  Fixed the parser. \\n\","
        "\"modelUsage\":{\"claude-sonnet-4\":{},\"claude-haiku-4\":{}}}'\n");
    const auto r = Engines::runClaude(ok, "the request", work, "Codex");
    ASSERT_TRUE(std::holds_alternative<Engines::ClaudeAnswer>(r)) << errorOf(r);
    // The result text is trimmed, and of the two models listed the one named is the haiku model,
    // which the arguments ask for.
    EXPECT_EQ(std::get<Engines::ClaudeAnswer>(r), (Engines::ClaudeAnswer{"Fixed the parser.", "claude-haiku-4"}));
    // Arguments are recorded one to a line, so the blank lines after --tools and --setting-sources
    // are real empty arguments. Dropping them would make the next flag their value.
    EXPECT_EQ(readText(seen + ".args"), "-p\nSummarize this session.\n--model\nhaiku\n--output-format\njson\n"
                                     "--no-session-persistence\n--tools\n\n--strict-mcp-config\n--setting-sources\n\n"
                                     "--system-prompt\n" + SummaryPrompts::briefInstructions("Codex") + "\n");
    EXPECT_EQ(readText(seen + ".in"), "[Tovarin summary request]\nthe request");
    // The tool runs in the work folder and not in that of the test.
    EXPECT_EQ(readText(seen + ".pwd"), work + "\n");
    const std::string env = readText(seen + ".env");
    EXPECT_EQ(env.find("CLAUDE_CODE_ENTRYPOINT"), std::string::npos);
    EXPECT_EQ(env.find("CLAUDE_CONFIG_DIR"), std::string::npos);
    EXPECT_NE(env.find("TOVARIN_TEST_KEPT=yes"), std::string::npos);
    // The tool's own folder leads the PATH, so programs installed beside it are found first; the
    // usual folders follow.
    EXPECT_NE(env.find("PATH=" + dir.path() + "/bin:/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:/usr/bin:/bin:"), std::string::npos);

    struct Case {
        std::string answer;
        std::string error;
    };
    // An error result is shown in its own words, with the line break turned into a space, unless
    // it is empty. A blank result counts as no summary. Output that is not JSON gives the sign-in
    // hint and is not quoted. A tool ended by SIGKILL gets the time-out wording.
    const Case cases[] = {
        {"printf '%s' '{\"is_error\":true,\"result\":\"\"}'\n", "Claude Code returned no summary."},
        {"printf '%s' '{\"is_error\":true,\"result\":\"Credit balance\\nis too low\"}'\n", "Credit balance is too low"},
        {"printf '%s' '{\"result\":\"   \"}'\n", "Claude Code returned no summary."},
        {"echo 'Invalid API key · Please run /login'\n", "Claude Code didn't answer (is it signed in? Run `claude` once)."},
        {"kill -KILL $$\n", "Claude Code took too long to answer."},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(Engines::runClaude(claude(c.answer), "r", work, "Codex")), c.error) << c.answer;

    // A tool that cannot be started is told apart from one that fails, with the system's reason.
    EXPECT_EQ(errorOf(Engines::runClaude(dir.path() + "/missing", "r", work, "Codex")),
              "Couldn't start Claude Code (No such file or directory).");
}

TEST(CommandLineEngines, ClaudeRunThatNeverAnswers) {
    TempDir dir;
    // Never reads its input and never ends: the run returns at the time-out however large the input.
    const std::string stuck = dir.script("claude", "exec sleep 60\n");
    // One MiB is more than a pipe holds by default, so a plain blocking write would wait for a
    // reader that never comes and the time-out would not be reached.
    const auto r = Engines::runClaude(stuck, std::string(1 << 20, 'x'), dir.path() + "/AI", "Codex", 300ms);
    EXPECT_EQ(errorOf(r), "Claude Code took too long to answer.");
    // Exits at once without reading it: a plain failure, and this process lives on.
    const std::string quick = dir.script("claude2", "exit 0\n");
    // Writing to a pipe whose reader has gone raises SIGPIPE, which by default would end the test
    // process.
    EXPECT_EQ(errorOf(Engines::runClaude(quick, std::string(1 << 20, 'x'), dir.path() + "/AI", "Codex")),
              "Claude Code didn't answer (is it signed in? Run `claude` once).");
}

TEST(CommandLineEngines, AgentRun) {
    TempDir dir;
    const std::string seen = dir.path() + "/seen";
    // The table entry must exist, as the optional is dereferenced without a check; the first test
    // covers that.
    const auto gemini = *AgentSummarizer::of(AgentID::gemini);
    auto agentTool = [&](const std::string& answer) {
        return dir.script("gemini", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + seen + ".args'\n"
                                   "env > '" + seen + ".env'\n" + answer);
    };
    // A brief after warnings on standard error.
    auto r = Engines::runAgent(gemini, agentTool("echo 'Warning: deprecated' >&2\n"
                                                 "echo '{\"goal\": \"You asked Gemini CLI to fix it.\", \"done\": [\"Fixed it\"]}'\n"),
                               "BODY", dir.path() + "/AI", "Gemini CLI");
    ASSERT_TRUE(std::holds_alternative<Engines::AgentAnswer>(r)) << errorOf(r);
    // The warning went to standard error and does not disturb the brief; the missing status is
    // left empty.
    EXPECT_EQ(std::get<Engines::AgentAnswer>(r).brief, (AIBrief{"You asked Gemini CLI to fix it.", {"Fixed it"}, ""}));
    EXPECT_FALSE(std::get<Engines::AgentAnswer>(r).exitNote);
    // Here the whole request is the last argument, instructions and body together.
    EXPECT_EQ(readText(seen + ".args"), "-m\ngemini-2.5-flash\n-p\n" +
                                         AgentSummarizer::prompt(SummaryPrompts::briefInstructions("Gemini CLI"), "BODY") + "\n");
    EXPECT_NE(readText(seen + ".env").find("NO_COLOR=1"), std::string::npos);

    // A brief with a failing status is taken, and the status noted.
    r = Engines::runAgent(gemini, agentTool("echo '{\"goal\": \"g\"}'; exit 3\n"), "B", dir.path(), "Gemini CLI");
    ASSERT_TRUE(std::holds_alternative<Engines::AgentAnswer>(r));
    // The exit code 3 does not cost the user a usable brief; it only leaves a note.
    EXPECT_TRUE(std::get<Engines::AgentAnswer>(r).exitNote);

    // With no brief to take, the reason is drawn from the output and put after the agent's name.
    EXPECT_EQ(errorOf(Engines::runAgent(gemini, agentTool("echo 'Error: please login'; exit 1\n"), "B", dir.path(), "Gemini CLI")),
              "Gemini CLI: please login Run `gemini` once to sign in.");
    EXPECT_EQ(errorOf(Engines::runAgent(gemini, agentTool("echo '    at main.js:1'; exit 1\n"), "B", dir.path(), "Gemini CLI")),
              "Gemini CLI: no answer");
    EXPECT_EQ(errorOf(Engines::runAgent(gemini, agentTool("exec sleep 60\n"), "B", dir.path(), "Gemini CLI", 300ms)),
              "Gemini CLI took too long to answer.");

    // A body far beyond one argument's limit in bytes still starts the tool, cut at a character.
    std::string wide;
    while (wide.size() < 200 * 1024) wide += "日本語のテキスト ";
    // Each repeat is 25 bytes, eight characters of three bytes and a space, so a cut by bytes
    // alone could split a character. Linux refuses a single argument of 128 KiB or more, and the
    // tool would not start at all.
    r = Engines::runAgent(gemini, agentTool("echo '{\"goal\": \"g\"}'\n"), wide, dir.path(), "Gemini CLI");
    EXPECT_TRUE(std::holds_alternative<Engines::AgentAnswer>(r)) << errorOf(r);
    const std::string args = readText(seen + ".args");
    EXPECT_LT(args.size(), 125u * 1024);
    // The lower bound shows that the body is cut only about as far as it must be.
    EXPECT_GT(args.size(), 100u * 1024);
}

TEST(CommandLineEngines, FitBodyShrinksTheLimitUntilThePromptFits) {
    // Stands in for a body builder that takes its limit in characters, while an argument is
    // limited in bytes.
    const auto build = [](int64_t limit) {
        std::string s;
        for (int64_t i = 0; i < limit; ++i) s += "語";  // three bytes a character
        return s;
    };
    // 80000 characters are 240000 bytes, well past the argument limit, so the first try cannot fit
    // and the limit has to come down.
    const std::string body = Engines::fitBody(build, 80000, "instructions");
    EXPECT_LE(AgentSummarizer::prompt("instructions", body).size(), AgentSummarizer::maxArgumentBytes);
    // More than 61440 bytes, or 20480 characters, must remain, so shrinking may not overshoot by
    // far.
    EXPECT_GT(body.size(), 60u * 1024);
    // At 300 bytes the first try fits, and the body comes back unchanged.
    EXPECT_EQ(Engines::fitBody(build, 100, "i"), build(100));
}
