/*
 * Checks the exact line ToolSummary makes from a tool's name and input, the file it finds in a
 * patch, and how PromptFilter tells real prompts from injected ones and takes image annotations
 * out of them. Most tests run a table of inputs against expected results, so a change of wording
 * or rule order shows up as a mismatch. Expected strings spell non-ASCII characters as UTF-8 byte
 * escapes. A literal is split after such an escape when the next character is a hex digit, as in
 * "\x9c" "foo", because the escape would otherwise swallow it.
 */
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ludrel;

namespace {

// Wraps the members as a JSONValue, so a table row can hold an object where another holds bare
// text, a number or std::nullopt.
JSONValue obj(std::initializer_list<JSONObject::Member> members) { return JSONValue(JSONObject(members)); }

}  // namespace

TEST(ToolSummaryDescribe, RulesInOrder) {
    // Read at run time and used to build the inputs, so the rows expecting "~/src" and
    // "~/notes.md" hold whatever the home folder is.
    const std::string home = PathDisplay::home();
    // 99 characters, too long to be shown whole: its row expects an ellipsis and the last
    // component only, with "deep" dropped as well.
    const std::string longPath = "/opt/" + std::string(80, 'd') + "/deep/file.txt";
    struct Case {
        std::string name;
        // std::nullopt stands for a call without any input, which is a different case from an
        // empty object.
        std::optional<JSONValue> input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Bash", obj({{"command", "  git status\n"}}), "$ git status"},
        // A command given as a list is the whole command line, not its program name.
        {"shell", obj({{"command", JSONArray{"git", "status"}}}), "$ git status"},
        {"shell", obj({{"command", JSONArray{"bash", "-lc", "make  test"}}}), "$ bash -lc make test"},
        {"shell", obj({{"command", JSONArray{"git", 1, "status"}}}), "$ git status"},
        {"shell", obj({{"command", "   "}, {"cmd", "ls -la"}}), "$ ls -la"},
        // A list of whole command lines, run one after another.
        {"run_commands", obj({{"commands", JSONArray{"ls", " npm test\n"}}}), "$ ls; npm test"},
        {"TodoWrite", obj({{"todos", JSONArray{}}, {"path", "/tmp/x"}}), "Update todo list"},
        {"Task", obj({{"description", "Find callers"}}), "Subagent \xc2\xb7 Find callers"},
        {"Task", obj({}), "Subagent"},
        {"run_subagent", obj({{"prompt", "a\n b"}}), "Subagent \xc2\xb7 a b"},
        {"WebSearch", obj({}), "Web search \xe2\x80\x9c\xe2\x80\x9d"},
        {"google_web_search", obj({{"query", "c++ ranges"}}), "Web search \xe2\x80\x9c" "c++ ranges\xe2\x80\x9d"},
        {"WebFetch", obj({}), "WebFetch"},
        {"WebFetch", obj({{"url", "https://example.com/a"}}), "Fetch https://example.com/a"},
        {"Grep", obj({{"pattern", "foo"}, {"path", home + "/src"}}), "Search \xe2\x80\x9c" "foo\xe2\x80\x9d in ~/src"},
        {"rg", obj({}), "Search \xe2\x80\x9c\xe2\x80\x9d"},
        {"Edit", obj({{"pattern", "x"}, {"file_path", "/tmp/a.txt"}}), "Edit /tmp/a.txt"},
        {"Read", obj({{"file_path", longPath}}), "Read \xe2\x80\xa6/file.txt"},
        {"Read", obj({{"file_path", home + "/notes.md"}}), "Read ~/notes.md"},
        {"create_file", obj({{"target_file", "/tmp/n.c"}}), "Write /tmp/n.c"},
        {"delete_file", obj({{"file", "/tmp/n.c"}}), "Delete /tmp/n.c"},
        {"ls", obj({{"directory", "/tmp/"}}), "List /tmp/"},
        {"view", obj({{"path", "/tmp/v"}}), "Read /tmp/v"},
        {"frobnicate", obj({{"path", "/tmp"}}), "frobnicate /tmp"},
        {"frobnicate", obj({{"text", "hello"}}), "frobnicate \xc2\xb7 hello"},
        {"frobnicate", std::nullopt, "frobnicate"},
        {"browser_open", obj({{"url", "https://x.test"}}), "Fetch https://x.test"},
        {"open_url", obj({{"url", "https://x.test"}}), "open_url https://x.test"},
        {"apply_patch", JSONValue("*** Begin Patch\n*** Update File: src/a.rs\n@@\n-x\n+y\n*** End Patch"),
         "Patch src/a.rs"},
        {"apply_patch", obj({{"input", "*** Begin Patch\n*** Add File: b.txt\n+hi"}}), "Patch b.txt"},
        {"apply_patch", JSONValue("no headers here"), "Apply patch"},
        // Text that is not a JSON object counts as an empty object.
        {"Bash", JSONValue("{not json"), "Bash"},
        {"Bash", JSONValue("[\"ls\"]"), "Bash"},
        {"Bash", JSONValue("{\"command\":\"pwd\"}"), "$ pwd"},
        {"Bash", JSONValue(42), "Bash"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToolSummary::describe(c.name, c.input), c.expected) << c.name;
    }
}

TEST(ToolSummaryDescribe, InputHeldAsText) {
    EXPECT_EQ(ToolSummary::describeText("Bash", "{\"command\":\"ls\"}"), "$ ls");
    // This text is not JSON, yet its header still names the file, so the raw text has to reach the
    // patch rule instead of counting as an empty object.
    EXPECT_EQ(ToolSummary::describeText("apply_patch", "+++ b/x.c"), "Patch x.c");
}

TEST(ToolSummaryDescribe, LongLinesAreCut) {
    JSONValue input = obj({{"command", std::string(200, 'a')}});
    std::string line = ToolSummary::describe("Bash", input);
    // The 90 characters kept are all from the command: the "$ " in front and the ellipsis behind
    // come on top of them.
    EXPECT_EQ(line, "$ " + std::string(90, 'a') + "\xe2\x80\xa6");
}

TEST(ToolSummaryFirstPatchFile, Headers) {
    // A new-file header of /dev/null names no file, so the search goes on to the next header.
    EXPECT_EQ(ToolSummary::firstPatchFile("--- a/x.c\n+++ /dev/null\n\n+++ b/x.c\n"), "x.c");
    // Dropping the "b/" prefix here would leave an empty name, so it stays.
    EXPECT_EQ(ToolSummary::firstPatchFile("+++ b/"), "b/");
    EXPECT_EQ(ToolSummary::firstPatchFile("*** Delete File:   old.txt \t\n"), "old.txt");
    // The carriage return of a CRLF line end must not become part of the name.
    EXPECT_EQ(ToolSummary::firstPatchFile("--- a/w.c\r\n+++ b/w.c\r\n"), "w.c");
    EXPECT_EQ(ToolSummary::firstPatchFile(""), std::nullopt);
    EXPECT_EQ(ToolSummary::firstPatchFile("+++ /dev/null"), std::nullopt);

    // Puts n - 1 filler lines, each followed by an empty one, before the header. For n = 40 the
    // header is the 40th line with text, or the 79th counting empty ones.
    auto withHeaderOnLine = [](int n) {
        std::string text;
        for (int i = 1; i < n; ++i) text += "line " + std::to_string(i) + "\n\n";
        return text + "+++ b/late.c\n";
    };
    EXPECT_EQ(ToolSummary::firstPatchFile(withHeaderOnLine(40)), "late.c");
    // The search gives up before this header, the 45th line with text. Where between 40 and 45 it
    // stops is not fixed here.
    EXPECT_EQ(ToolSummary::firstPatchFile(withHeaderOnLine(45)), std::nullopt);
}

TEST(PromptFilterIsReal, InjectedTextsAndPrefixes) {
    struct Case {
        std::string text;
        bool real;
    };
    // Surrounding blanks are ignored, but "Continue." must then be the whole text, as "Continue
    // please" is real. Markers count only at the start and in their exact case, so "caveat:" and a
    // tag in mid-sentence stay real.
    const std::vector<Case> cases = {
        {"", false},
        {"   \n ", false},
        {"  Continue.  ", false},
        {"Continue please", true},
        {"Tools loaded.", false},
        {"<system-reminder>x</system-reminder>", false},
        {"caveat: lower case", true},
        {"Caveat: The messages below", false},
        {"[Request interrupted by user for tool use]", false},
        {"\n<command-name>/clear</command-name>", false},
        {"<local-command-stdout>ok</local-command-stdout>", false},
        {"<context>", false},
        {"# AGENTS.md instructions for /x", false},
        {"fix the <system> prompt", true},
        {"why does it fail?", true},
    };
    // The quotes make blank or empty texts visible in a failure message.
    for (const auto& c : cases) EXPECT_EQ(PromptFilter::isReal(c.text), c.real) << '"' << c.text << '"';
}

TEST(PromptFilterStripImages, AnnotationsAndLabels) {
    using S = PromptFilter::Stripped;
    // A source annotation leaves no label, and the blanks on both sides of it stay, hence two
    // spaces.
    EXPECT_EQ(PromptFilter::stripImageAnnotations("look [Image: source: /tmp/a.png] here"), (S{"look  here", {}}));
    // The label takes the original size, not the displayed one, and joins the numbers with a
    // multiplication sign.
    EXPECT_EQ(PromptFilter::stripImageAnnotations("[Image: original 1024x768, displayed at 512x384] fix this"),
              (S{"fix this", {"1024\xc3\x97" "768"}}));
    // Without dimensions the image still gets a label, a generic one.
    EXPECT_EQ(PromptFilter::stripImageAnnotations("[Image: original screenshot]"), (S{"", {"pasted image"}}));
    EXPECT_EQ(PromptFilter::stripImageAnnotations("  plain text \n"), (S{"plain text", {}}));
    // Two of each, a source that spans a line break, and an unclosed annotation that stays.
    EXPECT_EQ(PromptFilter::stripImageAnnotations(
                  "[Image:\nsource: a\nb.png][Image: original 10x20]a [Image: original\t3x4] b [Image: source: x"),
              (S{"a  b [Image: source: x", {"10\xc3\x97" "20", "3\xc3\x97" "4"}}));
    // "source:" with nothing before the bracket is no source annotation.
    EXPECT_EQ(PromptFilter::stripImageAnnotations("[Image: source:] y"), (S{"[Image: source:] y", {}}));
    // Dimensions need a blank after "original" and digits on both sides of "x".
    EXPECT_EQ(PromptFilter::stripImageAnnotations("[Image: original1x2] [Image: original 5xq]"),
              (S{"", {"pasted image", "pasted image"}}));
}
