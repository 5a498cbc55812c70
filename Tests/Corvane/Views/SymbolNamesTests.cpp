// Every symbol name the views ask for has an icon: a name missing from the symbol table draws the dashed
// fallback square. The names are read from the views' sources: every dotted name literal, and an undotted
// one on a line that draws a symbol or names an icon (or just after one).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CorvaneTheme/Symbols.h"

namespace symbol_names_tests {

using namespace corvane;

namespace {

struct Use {
    std::string name;
    std::string where;
};

std::vector<Use> symbolUses(const std::filesystem::path& root) {
    static const std::regex literal(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re");
    static const std::regex context(R"re(Symbols::|[Ii]con|[Ss]ymbol|PopupItem::make)re");
    std::vector<Use> uses;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path());
        std::string line, previous;
        for (int n = 1; std::getline(in, line); ++n, previous = line) {
            if (line.find_first_not_of(' ') != std::string::npos && line.substr(line.find_first_not_of(' '), 2) == "//")
                continue;
            const bool iconLine = std::regex_search(line, context) || std::regex_search(previous, context);
            for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m) {
                const std::string name = (*m)[1];
                if (name.find('.') != std::string::npos || iconLine)
                    uses.push_back({name, entry.path().filename().string() + ":" + std::to_string(n)});
            }
        }
    }
    return uses;
}

}  // namespace

TEST(SymbolNames, EveryNameTheViewsUseHasAnIcon) {
    const auto uses = symbolUses(std::filesystem::path(TOVARIN_APP_SOURCES) / "Views");
    ASSERT_GT(uses.size(), 20u) << "the scan found too few names to be reading the views";
    for (const Use& u : uses) EXPECT_TRUE(Symbols::has(u.name)) << '"' << u.name << "\" at " << u.where;
    // The lite-cards button and the agent row's "Open Website" were drawn as the fallback square.
    EXPECT_TRUE(Symbols::has("leaf"));
    EXPECT_TRUE(Symbols::has("safari"));
}

}  // namespace symbol_names_tests
