/*
 * Holds the built-in data for the agents and answers lookups by `AgentID` from it. `rows` builds
 * one static table on first use, and `row` takes the enum value as an index into it, so a row's
 * position is what ties data to an agent. `agentTraits` hands out references into that table,
 * while `defaultDescriptors` copies the identity cards into a second static list that
 * `defaultDescriptor` indexes in the same way. Both lists are const once built, so the lookups may
 * be called in any order. `SummaryCommand::argumentsFor` and `SignInHints::atFolder` fill in the
 * `{prompt}` and `{folder}` placeholders that the texts in the rows carry.
 */
#include "Ludrel/Model/AgentTraits.h"

#include "Ludrel/Model/AccountDiscovery.h"

// The agent table: one row per agent in the order of AgentID, its identity card (the default
// descriptor its reader carries) beside its traits. An agent is added by adding its row here, its
// reader's folder and its line in the registry.

namespace ludrel {

namespace {

// An aggregate without constructors: the outer braces of a table entry fill `descriptor` first and
// `traits` second, so the order of these two members is part of how every entry is written.
// Lookups go by position and don't read `descriptor.id`; two swapped entries would still compile,
// and each of the two agents would then get the other's data.
struct Row {
    // Filled through the seven-argument constructor, purely by position. Name, vendor and tagline
    // are all strings, so exchanging them compiles without complaint. The last argument is a
    // single set or a braced list that is OR-ed together: `{C::standard, C::rename, C::delete_}`
    // gives 121 | 2 | 4 = 127. An agent lacking one of the standard abilities has to list its bits
    // one by one, as Crush does without `tokens`: 1 + 8 + 16 + 64 + 128 = 217.
    AgentDescriptor descriptor;
    // Filled with designated initializers, which C++ accepts only in the order the members are
    // declared, so moving a member of `AgentTraits` means moving it in the entries too. Whatever
    // an entry leaves out takes its default: the entries of Zed and Warp give nothing but `.look`,
    // and Gemini's has no `.folder`. The inner lists of `.process` are positional again, which is
    // why an empty `{}` has to hold the place of a list that an agent doesn't use.
    AgentTraits traits;
};

// The table is a function-local static rather than a global, so it is built during the first call.
// Code that runs while other source files are still initializing their globals therefore gets a
// complete table, and C++ guarantees that concurrent first calls build it once. An entry must not
// call `agentTraits`, `defaultDescriptor` or `defaultDescriptors` in its own values: that would
// enter this initialization again while it is running, which is undefined behaviour. The
// one-letter aliases stay inside the function and exist to keep the entries short.
const std::vector<Row>& rows() {
    using A = AgentID;
    using B = AgentLook::Backdrop;
    using C = AgentCapabilities;
    using F = FontDesign;
    using S = AgentLook::LogoStyle;
    // Entry n belongs to the agent whose enum value is n: `A::codex` is 1, so it has to be the
    // second entry. Each `.light` and `.dark` text is written as two adjacent literals that the
    // compiler joins; the second one starts with a space, without which the last group of the
    // first line and the first group of the next would fuse into one. Codex wraps its account
    // reader in a lambda because `CodexAccountFile::read` is called with the root and the account
    // alone, so the string between them is dropped, whereas Claude's reader is passed directly.
    static const std::vector<Row> table = {
        {{A::claude, "Claude Code", "Claude", "Anthropic", "Anthropic's agentic coding CLI",
          "https://github.com/anthropics/claude-code", {C::standard, C::rename, C::delete_}},
         {.process = {{"claude"},
                      {"@anthropic-ai/claude-code", "claude-code/cli.js", "/.claude/local/"},
                      {"/share/claude/versions/", "/.claude/local/", "claude-agent-sdk", "/@anthropic-ai/claude-code/"},
                      1},
          .folder = AgentFolder{.envVar = "CLAUDE_CONFIG_DIR",
                                .folder = ".claude",
                                .markerDirs = {"projects"},
                                .markerFiles = {".credentials.json"},
                                .loginFile = &ClaudeAccountFile::path,
                                .readAccount = &ClaudeAccountFile::read},
          .limitsEndpoint = LimitsEndpoint::anthropic,
          .weeklyPerModel = true,
          .consentKey = "claudeKeychainConsent",
          .consentLoginFile = ".credentials.json",
          .publishedPages = true,
          .renameWaitsForIdle = true,
          .retentionSetting = true,
          .signIn = {.signIn = "Run `claude` and log in.",
                     .signInAt = "Run `CLAUDE_CONFIG_DIR={folder} claude` and log in.",
                     .loginPerFolder = true,
                     .expired = "Claude Code's login has expired — run `claude` once to refresh it.",
                     .expiredAt = "This account's login has expired — run `CLAUDE_CONFIG_DIR={folder} claude` once "
                                  "to refresh it."},
          .look = {.font = F::serif,
                   .glyph = "asterisk",
                   .backdrop = B::glow,
                   .light = "F5F4EE FDFCF9 FFFFFF F0EEE6 E6E2D8 D6D1C4 1F1E1D 52514C 615F5A C96442 9A6B1E FFFFFF"
                            " 5E7A52 9A6B1E B23A2C / D97757 C96442 B8863A",
                   .dark = "1E1D1B 262624 2E2D2A 191817 35332E 413F38 F3F0E8 C7C3B8 A8A49A E0885F E0A54B 211C19"
                           " 8FB37A E0A54B E5776A / E0885F D97757 C9A66B",
                   .logo = "claude",
                   .logoStyle = S::glass,
                   .logoScale = 0.84,
                   .runningSpark = true,
                   .mascot = true}}},
        {{A::codex, "Codex", "Codex", "OpenAI", "OpenAI's coding agent", "https://github.com/openai/codex",
          {C::standard, C::rename, C::delete_}},
         {.process = {{"codex"}, {"@openai/codex", "/codex/codex"}, {"/@openai/codex", "/codex-cli/"}, 2},
          .folder = AgentFolder{.envVar = "CODEX_HOME",
                                .folder = ".codex",
                                .markerDirs = {"sessions"},
                                .markerFiles = {"auth.json"},
                                .readAccount = [](const std::string& root, const std::string&,
                                                  AgentAccount& account) { CodexAccountFile::read(root, account); }},
          .localLimits = true,
          .limitsEndpoint = LimitsEndpoint::openai,
          .signIn = {.signIn = "Run `codex login`.",
                     .signInAt = "Run `CODEX_HOME={folder} codex login`.",
                     .expired = "Codex's login is stale — run `codex` once to refresh it.",
                     .expiredAt = "This account's login is stale — run `CODEX_HOME={folder} codex` once to refresh it."},
          .look = {.font = F::standard,
                   .glyph = "terminal",
                   .backdrop = B::grid,
                   .light = "FFFFFF F9F9F9 FFFFFF F3F3F3 E5E5E5 D4D4D4 0D0D0D 3F3F46 57575E 0D0D0D 10A37F FFFFFF"
                            " 10A37F B45309 DC2626 / 10A37F 0D8C6D 0D0D0D",
                   .dark = "0B0B0C 151517 1C1C1F 0E0E10 2A2A2E 3A3A40 F4F4F5 C4C4C8 8E8E95 ECECF1 10A37F 0B0B0C"
                           " 34D399 FBBF24 F87171 / 34D399 10A37F A1A1AA",
                   .logo = "codex",
                   .logoStyle = S::fill,
                   .logoScale = 1.0,
                   .desktopIDs = {"codex.desktop", "com.openai.codex.desktop"},
                   .appNames = {"Codex"},
                   .vendorPrefixes = {"com.openai.", "codex"}}}},
        {{A::gemini, "Gemini CLI", "Gemini", "Google", "Google's open-source terminal agent",
          "https://github.com/google-gemini/gemini-cli", {C::standard, C::delete_}},
         {.process = {{"gemini"}, {"@google/gemini-cli", "gemini-cli/dist", "/bin/gemini"}, {}, 3},
          .limitsEndpoint = LimitsEndpoint::codeAssist,
          .summary = SummaryCommand{"gemini", "Gemini plan", {"-m", "gemini-2.5-flash", "-p", "{prompt}"}},
          .signIn = {.expired = "Gemini CLI's login has expired — run `gemini` once to refresh it."},
          .look = {.font = F::rounded,
                   .glyph = "sparkle",
                   .backdrop = B::aurora,
                   .light = "FFFFFF F8FAFD FFFFFF F0F4F9 DDE3EA C4C7C5 1F1F1F 444746 5E5E5E 0B57D0 9334E6 FFFFFF"
                            " 137333 B06000 C5221F / 4285F4 9B72CB D96570",
                   .dark = "131314 1E1F20 282A2C 0E0E0F 2F3133 3C4043 E3E3E3 C4C7C5 8E918F 8AB4F8 C58AF9 0B1A33"
                           " 81C995 FDD663 F28B82 / 4796E3 9177C7 CA6673",
                   .logo = "gemini",
                   .logoStyle = S::fill,
                   .logoScale = 0.64}}},
        {{A::qwen, "Qwen Code", "Qwen", "Alibaba Qwen", "Qwen's terminal coding agent",
          "https://github.com/QwenLM/qwen-code", {C::standard, C::rename, C::delete_}},
         {.process = {{"qwen"}, {"@qwen-code/qwen-code", "/bin/qwen"}, {}, 4},
          .folder = AgentFolder{.envVar = "QWEN_HOME", .folder = ".qwen"},
          .look = {.font = F::rounded,
                   .glyph = "q.circle.fill",
                   .backdrop = B::aurora,
                   .light = "F7F7FC FFFFFF FFFFFF EFEFF8 E0E0EE CACAE0 16162A 3D3D5C 595973 615CED 9B5CF6 FFFFFF"
                            " 15803D B45309 DC2626 / 8B7CFF 615CED 3E3AB8",
                   .dark = "0E0E1A 171726 1F1F33 0A0A14 2A2A42 383856 EDEDFA C3C3DE 8A8AAE 8B7CFF C084FC 0E0E1A"
                           " 4ADE80 FBBF24 F87171 / A594FF 7C6CFF 5B4BE0",
                   .logo = "qwen",
                   .logoStyle = S::glass,
                   .logoScale = 0.64}}},
        {{A::copilot, "GitHub Copilot", "Copilot", "GitHub", "Copilot CLI, VS Code & JetBrains",
          "https://github.com/features/copilot", {C::standard, C::rename, C::delete_, C::recordedCost}},
         {.process = {{"copilot"}, {"@github/copilot", "/bin/copilot"}, {}, 5},
          .folder = AgentFolder{.envVar = "COPILOT_HOME", .folder = ".copilot"},
          .localLimits = true,
          .limitsEndpoint = LimitsEndpoint::github,
          .summary = SummaryCommand{"copilot", "GitHub Copilot plan (a premium request)",
                                    {"-p", "{prompt}", "-s", "--available-tools"}},
          .signIn = {.expired = "GitHub Copilot's login is stale — open VS Code or run `copilot` once."},
          .look = {.font = F::standard,
                   .glyph = "airplane",
                   .backdrop = B::dots,
                   .light = "FFFFFF F6F8FA FFFFFF F6F8FA D0D7DE AFB8C1 1F2328 424A53 585F67 8250DF 0969DA FFFFFF"
                            " 1A7F37 9A6700 CF222E / 0969DA 8250DF BF3989",
                   .dark = "0D1117 161B22 1C2128 010409 30363D 3D444D E6EDF3 C9D1D9 8B949E A371F7 58A6FF FFFFFF"
                           " 3FB950 D29922 F85149 / 58A6FF A371F7 F778BA",
                   .logo = "copilot",
                   .logoStyle = S::bare,
                   .logoScale = 1.0}}},
        {{A::cursor, "Cursor", "Cursor", "Anysphere", "The AI code editor & Cursor Agent CLI", "https://cursor.com",
          C::standard},
         {.process = {{"cursor-agent"},
                      {"cursor-agent/versions", "/bin/cursor-agent"},
                      {"/cursor-agent/versions/"},
                      6},
          .summary = SummaryCommand{"cursor-agent", "Cursor plan",
                                    {"-p", "--mode", "ask", "--trust", "--output-format", "text", "{prompt}"}},
          .look = {.font = F::standard,
                   .glyph = "cube",
                   .backdrop = B::grid,
                   .light = "F7F7F4 FFFFFF FFFFFF EFEFEA E3E2DC CFCEC6 26251E 4A4940 52514B 26251E 6B6A60 F7F7F4"
                            " 3F7D4E A16207 B91C1C / 26251E 6B6A60 A8A79C",
                   .dark = "141414 1B1B1B 232323 0F0F0F 2A2A2A 383838 EDEDED C4C4C4 8F8F8F EDEDED A0A7B4 141414"
                           " 6CCB8B E5C07B E06C75 / FFFFFF A0A7B4 5C6370",
                   .logo = "cursor",
                   .logoStyle = S::tinted,
                   .logoScale = 0.64,
                   .desktopIDs = {"cursor.desktop", "co.anysphere.cursor.desktop"},
                   .appNames = {"Cursor"},
                   .vendorPrefixes = {"cursor", "co.anysphere."}}}},
        {{A::opencode, "OpenCode", "OpenCode", "Anomaly", "The open-source coding agent", "https://opencode.ai",
          {C::standard, C::recordedCost}},
         {.process = {{"opencode"}, {"opencode-ai", "/bin/opencode"}, {}, 7},
          .folder = AgentFolder{.folder = "opencode", .base = AgentFolder::Base::dataHome},
          .look = {.font = F::monospaced,
                   .glyph = "curlybraces",
                   .backdrop = B::scanlines,
                   .light = "FFFFFF FAFAFA FFFFFF F2F2F2 E5E5E5 D0D0D0 1A1A1A 3D3D3D 616161 3B7DD8 D68C27 FFFFFF"
                            " 3D9A57 D68C27 D1383D / 3B7DD8 318795 D68C27",
                   .dark = "0A0A0A 141414 1E1E1E 050505 282828 3C3C3C EEEEEE C8C8C8 858585 FAB283 5C9CF5 0A0A0A"
                           " 7FD88F F5A742 E06C75 / FAB283 F5A742 5C9CF5",
                   .logo = "opencode",
                   .logoStyle = S::fill,
                   .logoScale = 0.64}}},
        {{A::crush, "Crush", "Crush", "Charm", "Glamorous agentic coding for the terminal",
          "https://github.com/charmbracelet/crush",
          {C::resume, C::transcript, C::artifacts, C::liveStatus, C::recordedCost}},
         {.process = {{"crush"}, {}, {}, 8},
          .folder = AgentFolder{.envVar = "CRUSH_GLOBAL_DATA", .folder = "crush", .base = AgentFolder::Base::dataHome},
          .look = {.font = F::rounded,
                   .glyph = "wand.and.stars",
                   .backdrop = B::aurora,
                   .light = "FFFAF1 FFFFFF FFFFFF F1EFEF DFDBDD BFBCC8 201F26 3A3943 5C5B67 6B50FF D946EF FFFFFF"
                            " 00A36E B7791F EB4268 / 6B50FF D946EF 00C28A",
                   .dark = "201F26 2D2C35 3A3943 18171D 3A3943 4D4C57 F1EFEF DFDBDD 9E9DA8 8B75FF FF60FF FFFFFF"
                           " 00FFB2 E8FF27 FF577D / 6B50FF FF60FF 00FFB2",
                   .logo = "crush",
                   .logoStyle = S::fill,
                   .logoScale = 1.0}}},
        {{A::aider, "Aider", "Aider", "Aider AI", "AI pair programming in your terminal", "https://aider.chat",
          {C::standard, C::recordedCost}},
         {.process = {{"aider"}, {"/bin/aider", "aider.main", "aider-chat"}, {}, 9},
          .folder = AgentFolder{.folder = ".aider"},
          .look = {.font = F::monospaced,
                   .glyph = "keyboard",
                   .backdrop = B::scanlines,
                   .light = "F6FBF6 FFFFFF FFFFFF EDF5ED D8E6D8 BDD2BD 102010 2F4A2F 526952 0F8A3C B7791F FFFFFF"
                            " 0F8A3C B7791F C53030 / 22C55E 0F8A3C B7791F",
                   .dark = "0B0F0B 131913 1A221A 070A07 223022 2E402E E6F2E6 BFD6BF 7E977E 3DDC84 F5C542 0B0F0B"
                           " 3DDC84 F5C542 F87171 / 3DDC84 16A34A F5C542",
                   .logo = "aider",
                   .logoStyle = S::fill,
                   .logoScale = 1.0}}},
        {{A::goose, "Goose", "Goose", "Block", "An open-source, extensible AI agent", "https://github.com/block/goose",
          {C::standard, C::recordedCost}},
         {.process = {{"goose"}, {}, {}, 10},
          .folder = AgentFolder{.folder = "goose", .base = AgentFolder::Base::dataHome},
          .look = {.font = F::rounded,
                   .glyph = "bird",
                   .backdrop = B::glow,
                   .light = "F7F6F2 FFFFFF FFFFFF EFEDE7 E2DFD7 CCC8BD 141414 3D3D3D 5C5C5C 141414 0D9488 F7F6F2"
                            " 15803D B45309 DC2626 / 0D9488 141414 6E6E6E",
                   .dark = "0F0F0F 181818 212121 0A0A0A 2B2B2B 3A3A3A F2F0E9 CFCBBF 8F8B80 F2F0E9 13BBAF 0F0F0F"
                           " 34D399 FBBF24 F87171 / 13BBAF 5EEAD4 F2F0E9",
                   .logo = "goose",
                   .logoStyle = S::tinted,
                   .logoScale = 0.66,
                   .desktopIDs = {"goose.desktop", "com.block.goose.desktop"},
                   .appNames = {"Goose"},
                   .vendorPrefixes = {"com.block.", "goose"}}}},
        {{A::amp, "Amp", "Amp", "Amp", "Frontier coding agent", "https://ampcode.com", C::standard},
         {.process = {{"amp"}, {"@sourcegraph/amp", "/bin/amp"}, {}, 11},
          .look = {.font = F::standard,
                   .glyph = "bolt.fill",
                   .backdrop = B::glow,
                   .light = "FFF8F6 FFFFFF FFFFFF FBEDEA F0DAD5 E2BFB7 1C1210 4A3531 6E5854 E5372A F97316 FFFFFF"
                            " 15803D B45309 B91C1C / FF8A4C FF4D4D C0262D",
                   .dark = "120D0C 1C1513 261C1A 0C0908 33241F 45312B FBEFEC E0C9C3 A08A84 FF5543 FF9F4A 120D0C"
                           " 4ADE80 FBBF24 FF6B6B / FF9F4A FF5543 FF2E63",
                   .logo = "amp",
                   .logoStyle = S::glass,
                   .logoScale = 0.64}}},
        {{A::droid, "Droid", "Droid", "Factory", "Factory's software development agent", "https://factory.ai",
          C::standard},
         {.process = {{"droid"}, {"/bin/droid", "@factory/cli"}, {}, 12},
          .folder = AgentFolder{.envVar = "FACTORY_DIR", .folder = ".factory"},
          .look = {.font = F::monospaced,
                   .glyph = "cpu",
                   .backdrop = B::grid,
                   .light = "FAF8F5 FFFFFF FFFFFF F1EDE7 E4DED5 D0C7BA 171411 40382F 655A4F EA580C 171411 FFFFFF"
                            " 15803D B45309 B91C1C / FB923C EA580C 9A3412",
                   .dark = "0D0C0B 171513 201D1A 090807 2C2824 3B3530 F5F1EB D2C8BB 958A7C FB7A2F FDBA74 0D0C0B"
                           " 4ADE80 FACC15 F87171 / FDBA74 FB7A2F C2410C",
                   .logo = "droid",
                   .logoStyle = S::fill,
                   .logoScale = 1.0}}},
        {{A::kimi, "Kimi Code", "Kimi", "Moonshot AI", "Moonshot's terminal coding agent",
          "https://github.com/MoonshotAI/kimi-cli", C::standard},
         {.process = {{"kimi"}, {"kimi_cli", "/bin/kimi"}, {}, 13},
          .folder = AgentFolder{.envVar = "KIMI_SHARE_DIR", .folder = ".kimi"},
          .look = {.font = F::rounded,
                   .glyph = "moon.stars.fill",
                   .backdrop = B::aurora,
                   .light = "F6F8FC FFFFFF FFFFFF EDF1F8 DDE3EE C5CEDD 0F1522 364156 4D5569 1F6FEB 0F1522 FFFFFF"
                            " 15803D B45309 DC2626 / 5AA3FF 1F6FEB 0F1522",
                   .dark = "08090D 11131A 181B24 05060A 232733 303646 EEF2FA C3CADA 8690A6 5AA3FF A5B4FC 08090D"
                           " 4ADE80 FBBF24 F87171 / A5B4FC 5AA3FF 1F6FEB",
                   .logo = "kimi",
                   .logoStyle = S::plate,
                   .logoScale = 0.64}}},
        {{A::cline, "Cline", "Cline", "Cline", "Autonomous coding agent in your IDE", "https://cline.bot",
          {C::standard, C::recordedCost}},
         {.process = {{"cline"}, {"/node_modules/cline/", "@cline/cli", "/bin/cline"}, {}, 18, {}, {"--cline-hub-daemon"}},
          .look = {.font = F::standard,
                   .glyph = "brain",
                   .backdrop = B::dots,
                   .light = "F7F9FC FFFFFF FFFFFF EEF2F8 DDE4EE C6D0DE 0E1726 34425A 576379 2563EB 0891B2 FFFFFF"
                            " 15803D B45309 DC2626 / 60A5FA 2563EB 0891B2",
                   .dark = "0B0F17 131926 1A2232 070A11 243048 314061 EDF2FB C3CDE0 8593AD 7EB6FF 67E8F9 0B0F17"
                           " 4ADE80 FBBF24 F87171 / 93C5FD 7EB6FF 22D3EE",
                   .logo = "cline",
                   .logoStyle = S::tinted,
                   .logoScale = 0.64}}},
        {{A::roo, "Roo Code", "Roo", "Roo Code", "A whole dev team of AI agents in your editor", "https://roocode.com",
          {C::standard, C::recordedCost}},
         {.process = {{"roo"}, {"@roo-code/cli", "/bin/roo"}, {}, 19},
          .look = {.font = F::rounded,
                   .glyph = "hare.fill",
                   .backdrop = B::glow,
                   .light = "F5FBFA FFFFFF FFFFFF EAF5F3 D5E8E4 B9D6D0 0C1A18 2F4744 526966 0F9E8A D97706 FFFFFF"
                            " 15803D B45309 DC2626 / 2DD4BF 0F9E8A D97706",
                   .dark = "0A1211 111C1A 172523 060C0B 1F3330 2B4642 E8F6F3 BCD9D3 7E9E98 2DD4BF FBBF24 0A1211"
                           " 4ADE80 FBBF24 F87171 / 5EEAD4 2DD4BF F59E0B",
                   .logo = "roo",
                   .logoStyle = S::tinted,
                   .logoScale = 0.7}}},
        {{A::kilo, "Kilo Code", "Kilo", "Kilo", "Open-source AI coding agent", "https://kilocode.ai",
          {C::standard, C::recordedCost}},
         {.process = {{"kilo", "kilocode"}, {"@kilocode/cli", "/bin/kilo"}, {}, 20},
          .look = {.font = F::standard,
                   .glyph = "scalemass.fill",
                   .backdrop = B::grid,
                   .light = "FBFBF3 FFFFFF FFFFFF F2F2E4 E3E3CF CFCFB2 15150E 3E3E2C 575744 15150E A3A300 F8F675"
                            " 15803D A16207 DC2626 / D4D200 A3A300 15150E",
                   .dark = "0D0D0A 161612 1F1F19 090907 2B2B22 3A3A2E F7F7EC D6D6C2 98987F F8F675 FFE066 0D0D0A"
                           " 4ADE80 F8F675 F87171 / F8F675 E8D44D 9C9C4A",
                   .logo = "kilo",
                   .logoStyle = S::tinted,
                   .logoScale = 0.7}}},
        {{A::continueDev, "Continue", "Continue", "Continue", "Open-source AI code agent", "https://continue.dev",
          {C::standard, C::recordedCost}},
         {.process = {{"cn"}, {"@continuedev/cli"}, {}, 17},
          .look = {.font = F::standard,
                   .glyph = "forward.fill",
                   .backdrop = B::aurora,
                   .light = "F7F7FE FFFFFF FFFFFF EEEFFC DEE0F5 C7CAEB 12132A 383B5E 5E6081 4F5BD5 0EA5E9 FFFFFF"
                            " 15803D B45309 DC2626 / 818CF8 4F5BD5 0EA5E9",
                   .dark = "0C0D1A 141629 1C1F38 080913 262A4A 33385F EEEFFF C5C8EC 8A8DB5 8B94FF 38BDF8 0C0D1A"
                           " 4ADE80 FBBF24 F87171 / A5B4FC 8B94FF 38BDF8",
                   .logo = "continue",
                   .logoStyle = S::fill,
                   .logoScale = 1.0}}},
        {{A::pi, "Pi", "Pi", "Pi", "Minimal terminal coding agent", "https://github.com/badlogic/pi-mono",
          {C::standard, C::recordedCost}},
         {.process = {{"pi"}, {"pi-coding-agent"}, {}, 14, {"pi"}},
          .folder = AgentFolder{.envVar = "PI_CODING_AGENT_DIR", .folder = ".pi/agent"},
          .look = {.font = F::monospaced,
                   .glyph = "function",
                   .backdrop = B::plain,
                   .light = "F8FAFB FFFFFF FFFFFF EEF3F5 DCE5EA C3D1D8 0E1A1F 33474F 4A595F 0891B2 0E1A1F FFFFFF"
                            " 15803D B45309 DC2626 / 22D3EE 0891B2 0E1A1F",
                   .dark = "0A0E10 12181B 192125 06090A 22303A 2F414D EAF4F7 BCD0D6 7E969E 22D3EE A5F3FC 0A0E10"
                           " 4ADE80 FBBF24 F87171 / A5F3FC 22D3EE 0891B2",
                   .logo = "pi",
                   .logoStyle = S::glass,
                   .logoScale = 0.64}}},
        {{A::kiro, "Kiro", "Kiro", "AWS", "Spec-driven agentic IDE & CLI", "https://kiro.dev",
          {C::resume, C::transcript, C::artifacts, C::liveStatus}},
         {.process = {{"kiro-cli", "q"}, {"kiro-cli chat", "q chat"}, {}, 15, {"q"}},
          .look = {.font = F::rounded,
                   .glyph = "k.circle.fill",
                   .backdrop = B::aurora,
                   .light = "FAF7FF FFFFFF FFFFFF F2ECFD E4D9F8 CDBBF0 1A0F2E 43355E 5F5477 790ECB 9046FF FFFFFF"
                            " 15803D B45309 DC2626 / B57CFF 9046FF 790ECB",
                   .dark = "0F0A17 171022 20172E 0A0610 2E2242 3E2E59 F4EEFF D2C4EC 9786B3 A66BFF D8B4FE 0F0A17"
                           " 4ADE80 FBBF24 F87171 / D8B4FE A66BFF 790ECB",
                   .logo = "kiro",
                   .logoStyle = S::fill,
                   .logoScale = 1.0,
                   .desktopIDs = {"kiro.desktop", "dev.kiro.desktop.desktop"},
                   .appNames = {"Kiro"},
                   .vendorPrefixes = {"kiro", "dev.kiro.", "com.amazon."}}}},
        {{A::zed, "Zed Agent", "Zed", "Zed Industries", "Agentic editing in Zed", "https://zed.dev",
          {C::transcript, C::artifacts, C::tokens, C::liveStatus}},
         {.look = {.font = F::standard,
                   .glyph = "z.square.fill",
                   .backdrop = B::grid,
                   .light = "F7F9FC FFFFFF FFFFFF EEF2F8 DCE3EE C3CEDF 0D1524 324059 546077 084CCF 0EA5E9 FFFFFF"
                            " 15803D B45309 DC2626 / 3B82F6 084CCF 0EA5E9",
                   .dark = "0E1116 161B22 1D232C 0A0D11 262E3A 343F4F E7ECF3 BFC8D6 838FA2 4A9EFF 7DD3FC 0E1116"
                           " 4ADE80 FBBF24 F87171 / 7DD3FC 4A9EFF 2563EB",
                   .logo = "zed",
                   .logoStyle = S::fill,
                   .logoScale = 0.64,
                   .desktopIDs = {"dev.zed.Zed.desktop", "dev.zed.Zed-Preview.desktop", "zed.desktop"},
                   .appNames = {"Zed", "Zed Preview"},
                   .vendorPrefixes = {"dev.zed.", "zed"}}}},
        {{A::warp, "Warp", "Warp", "Warp", "The agentic development environment", "https://www.warp.dev",
          {C::transcript, C::tokens, C::liveStatus, C::recordedCost}},
         {.look = {.font = F::standard,
                   .glyph = "w.circle.fill",
                   .backdrop = B::aurora,
                   .light = "F7F8FC FFFFFF FFFFFF EEF0F8 DDE1EF C6CCE2 0F1222 363B58 575C76 6D28D9 0284C7 FFFFFF"
                            " 15803D B45309 DC2626 / 7F5AF0 4F46E5 01A4FF",
                   .dark = "0B0C14 13141F 1B1C2B 07080E 25273A 33364F EEF0FA C6C9E0 8A8EAA 9F7BFF 38BDF8 0B0C14"
                           " 4ADE80 FBBF24 F87171 / 9F7BFF 6366F1 01A4FF",
                   .logo = "warp",
                   .logoStyle = S::fill,
                   .logoScale = 0.64,
                   .desktopIDs = {"dev.warp.Warp.desktop", "warp-terminal.desktop", "dev.warp.Warp-Preview.desktop"},
                   .appNames = {"Warp"},
                   .vendorPrefixes = {"dev.warp.", "warp-terminal"}}}},
        {{A::junie, "Junie", "Junie", "JetBrains", "JetBrains' coding agent", "https://www.jetbrains.com/junie/",
          {C::resume, C::transcript, C::tokens, C::liveStatus, C::recordedCost}},
         {.process = {{"junie"}, {"junie-cli", "/bin/junie"}, {}, 22},
          .folder = AgentFolder{.envVar = "JUNIE_HOME", .folder = ".junie"},
          .look = {.font = F::standard,
                   .glyph = "j.circle.fill",
                   .backdrop = B::glow,
                   .light = "F6FBF7 FFFFFF FFFFFF EBF5EE D6E8DB BCD7C3 0D1A11 2F4736 4E6354 128A45 7C3AED FFFFFF"
                            " 128A45 B45309 DC2626 / 21D789 128A45 7C3AED",
                   .dark = "0A110C 121B15 18241C 070B08 21332A 2E4639 E8F6EC BCD9C5 7E9E88 3DDC97 B794F6 0A110C"
                           " 3DDC97 FCF84A F87171 / FCF84A 3DDC97 21D789",
                   .logo = "junie",
                   .logoStyle = S::glass,
                   .logoScale = 0.64}}},
        {{A::augment, "Auggie", "Auggie", "Augment Code", "Augment's agent CLI", "https://www.augmentcode.com",
          C::standard},
         {.process = {{"auggie"}, {"@augmentcode/auggie"}, {}, 16},
          .look = {.font = F::standard,
                   .glyph = "a.circle.fill",
                   .backdrop = B::glow,
                   .light = "F6FAF7 FFFFFF FFFFFF EBF3EE D7E6DC BDD4C5 0E1911 304436 495A4F 15803D 0E1911 FFFFFF"
                            " 15803D B45309 DC2626 / 4ADE80 15803D 0E1911",
                   .dark = "0A0F0B 121913 18221A 060907 223024 2F4332 EAF5EC C0D6C4 809985 4ADE80 BBF7D0 0A0F0B"
                           " 4ADE80 FBBF24 F87171 / BBF7D0 4ADE80 16A34A",
                   .logo = "augment",
                   .logoStyle = S::fill,
                   .logoScale = 1.0}}},
        {{A::openhands, "OpenHands", "OpenHands", "All Hands AI", "Open platform for coding agents",
          "https://github.com/All-Hands-AI/OpenHands", {C::standard, C::recordedCost}},
         {.process = {{"openhands"}, {"openhands.cli", "openhands-ai"}, {}, 21},
          .folder = AgentFolder{.envVar = "OPENHANDS_PERSISTENCE_DIR", .folder = ".openhands"},
          .look = {.font = F::rounded,
                   .glyph = "hand.raised.fill",
                   .backdrop = B::glow,
                   .light = "FFFCF2 FFFFFF FFFFFF FBF4DE EFE3BE E0CE97 1C1706 473D1C 706440 B7791F 1C1706 FFFFFF"
                            " 15803D B7791F DC2626 / F5C542 D69E2E B7791F",
                   .dark = "100E07 1A170C 242011 0B0905 342D17 463D20 FBF5E1 E1D5AE A39670 FFE165 F5C542 100E07"
                           " 4ADE80 FFE165 F87171 / FFE165 F5C542 D69E2E",
                   .logo = "openhands",
                   .logoStyle = S::glass,
                   .logoScale = 0.72}}},
        {{A::windsurf, "Windsurf", "Windsurf", "Cognition", "Cascade agent in the Windsurf editor",
          "https://windsurf.com", {C::metadataOnly, C::transcript, C::artifacts, C::liveStatus}},
         {.process = {{"windsurf"}, {}, {"/share/windsurf/", "/opt/windsurf/"}, 24},
          .folder = AgentFolder{.folder = ".codeium/windsurf"},
          .look = {.font = F::rounded,
                   .glyph = "wind",
                   .backdrop = B::aurora,
                   .light = "F4FBFA FFFFFF FFFFFF E8F5F3 D0E8E4 B2D6D0 0A1A18 2B4643 4B6360 0B8A7E 0369A1 FFFFFF"
                            " 15803D B45309 DC2626 / 34E2C8 0B8A7E 0369A1",
                   .dark = "081211 0F1C1A 152624 050C0B 1C3532 274A46 E6F7F5 B8DCD7 799E99 34E2C8 7DD3FC 081211"
                           " 4ADE80 FBBF24 F87171 / 58FFE0 34E2C8 0CA5B0",
                   .logo = "windsurf",
                   .logoStyle = S::tinted,
                   .logoScale = 0.64,
                   .desktopIDs = {"windsurf.desktop", "com.exafunction.windsurf.desktop"},
                   .appNames = {"Windsurf"},
                   .vendorPrefixes = {"windsurf", "com.exafunction."}}}},
        {{A::antigravity, "Antigravity", "Antigravity", "Google", "Google's agent-first IDE & CLI",
          "https://antigravity.google", C::standard},
         {.process = {{"agy"}, {"antigravity-cli", "/bin/agy"}, {"/antigravity-cli/"}, 23},
          .folder = AgentFolder{.folder = ".gemini/antigravity"},
          .look = {.font = F::rounded,
                   .glyph = "balloon.fill",
                   .backdrop = B::aurora,
                   .light = "FFFFFF F8F9FB FFFFFF F1F3F6 DFE3E8 C7CDD4 1F1F1F 444746 5E5E5E 1A73E8 188038 FFFFFF"
                            " 188038 B06000 C5221F / 4285F4 9B72CB 34A853",
                   .dark = "101114 1A1C20 23262B 0B0C0E 2C3036 3A3F46 E8EAED C4C7CC 8E939A 6DA7FF 81C995 0B1A33"
                           " 81C995 FDD663 F28B82 / 6DA7FF B38CFF 5BD08A",
                   .logo = "antigravity",
                   .logoStyle = S::glass,
                   .logoScale = 0.7,
                   .desktopIDs = {"antigravity.desktop", "com.google.antigravity.desktop"},
                   .appNames = {"Antigravity"},
                   .vendorPrefixes = {"antigravity", "com.google."}}}},
    };
    // The vector is const and never grows after this point, so its elements don't move. That is
    // what lets `row` and `agentTraits` return references to single entries instead of copies, and
    // lets callers hold on to them while the program runs.
    return table;
}

// Finds an entry in constant time by indexing, with no search for a matching id. The caller gets a
// reference into the static table, so it must neither free it nor expect a private copy.
const Row& row(AgentID id) {
    // Bound as a reference on purpose. A plain `auto` would copy the whole table into a local
    // variable, and the reference returned below would then point into a vector destroyed at the
    // end of the call.
    const auto& all = rows();
    // `AgentID` has a fixed `std::uint8_t` base, so a variable of that type can hold any value
    // from 0 to 255 and not just the named agents. The conversion to an unsigned index can't give
    // a negative number, which is why checking the upper bound is enough.
    const auto i = static_cast<std::size_t>(id);
    // A value past the end falls back to entry 0, Claude's, so the caller always gets a valid
    // reference and no error is raised. With 26 entries, `A::antigravity` (25) is the last value
    // that selects its own entry, and a value of 26 or more gives Claude's. The fallback itself
    // relies on the table not being empty.
    return all[i < all.size() ? i : 0];
}

}  // namespace

// Gives the identity cards alone, as one contiguous list, because in the table they lie
// interleaved with the traits and can't be handed out as a vector of descriptors. The first call
// builds the table too, if nothing has used it before. Later calls return the same vector, so
// callers can iterate over it without any cost for copying.
const std::vector<AgentDescriptor>& defaultDescriptors() {
    // The lambda is called on the spot, so a list that needs a loop to fill it can still be
    // initialized in one expression and stay const afterwards. As with the table, this happens
    // once, even when several threads make the first call together.
    static const std::vector<AgentDescriptor> descriptors = [] {
        std::vector<AgentDescriptor> out;
        // Walks the table from front to back and so keeps its order, which `defaultDescriptor`
        // depends on: the descriptor at position n must still be that of enum value n. Filtering
        // or sorting here would shift the positions and make that lookup return the wrong agent.
        // Each descriptor is copied, strings included, because the table is const and keeps its
        // own.
        for (const Row& r : rows()) out.push_back(r.descriptor);
        // Hands the finished local vector over to the static one; the strings inside are not
        // copied a second time, since a returned local is moved or built in place.
        return out;
    }();
    return descriptors;
}

// Looks up one identity card with the same rule as `row`, but in the separate list of descriptors.
// The result equals the descriptor in the agent's table entry while being a different object, so
// descriptors should be compared by value and not by address.
const AgentDescriptor& defaultDescriptor(AgentID id) {
    // A reference here as well, since the function returns a reference to an element: it has to
    // point into the static list, which outlives the call, and not into a local copy.
    const auto& all = defaultDescriptors();
    const auto i = static_cast<std::size_t>(id);
    // Uses the same fallback as `row`, so for an enum value outside the table the descriptor and
    // the traits still agree with each other: both are Claude's. Changing the fallback in one
    // place without the other would pair one agent's name with another agent's behaviour. Callers
    // that need to know whether an id is real have to find that out before calling.
    return all[i < all.size() ? i : 0];
}

// Returns a reference to the traits stored in the table itself; unlike the descriptors, they have
// no second copy. Through `row`, an enum value outside the table yields Claude's traits, including
// its folder, sign-in texts and look.
const AgentTraits& agentTraits(AgentID id) { return row(id).traits; }

// Turns the argument template of an entry into a concrete argument list. Gemini's template `-m`,
// `gemini-2.5-flash`, `-p`, `{prompt}` with the prompt `Sum up` becomes `-m`, `gemini-2.5-flash`,
// `-p`, `Sum up`. The placeholder may stand anywhere: in Copilot's template two more arguments
// follow it. The name of the program is not part of the result, and the template itself is left
// unchanged, so one command can serve any number of prompts.
std::vector<std::string> SummaryCommand::argumentsFor(const std::string& prompt) const {
    std::vector<std::string> out;
    // Each template element yields exactly one argument, so the final size is known beforehand and
    // the vector allocates its storage once.
    out.reserve(arguments.size());
    // Only an element that is exactly `{prompt}` is replaced. One with text around it, such as
    // `--ask={prompt}`, would go through literally, so a new template has to give the placeholder
    // an element of its own. The prompt stays a single argument whatever spaces, quotes or line
    // breaks it contains, and an empty prompt still takes its place as an empty argument, which
    // keeps a preceding `-p` from pairing with the next option. A template without the placeholder
    // comes out as it is, with the prompt unused.
    for (const std::string& a : arguments) out.push_back(a == "{prompt}" ? prompt : a);
    return out;
}

// Fills a folder into a sign-in text such as Codex's: "Run `CODEX_HOME={folder} codex login`."
// with the folder `/srv/work` gives "Run `CODEX_HOME=/srv/work codex login`." Unlike
// `argumentsFor`, it replaces the mark inside a longer text, and does so at each occurrence. A
// text without the mark comes back unchanged, and an empty folder simply removes the marks. The
// folder is inserted character for character, with no quoting added. The result owns its
// characters, so neither view has to stay alive after the call.
std::string SignInHints::atFolder(std::string_view text, std::string_view folder) {
    // Must match the spelling used in the table's sign-in texts exactly, case and braces included;
    // a text with any other spelling would be returned with its placeholder still in it. The loop
    // takes the length from this constant, so no second number has to be kept in step.
    static constexpr std::string_view mark = "{folder}";
    std::string out;
    // Each round copies the text before the next mark, then the folder, and afterwards cuts both
    // the copied part and the mark off the front of `text`. With `a{folder}b` and the folder `X`,
    // the mark is found at 1, `aX` is written, and 1 + 8 = 9 characters are dropped, leaving `b`.
    // The cut must come after the body, which still needs the old front of the text. `text` is a
    // by-value view, so shortening it doesn't touch the caller's string. Inserted folders are
    // never searched, so a folder that itself contains the mark can't make the loop run on.
    for (size_t at; (at = text.find(mark)) != std::string_view::npos; text.remove_prefix(at + mark.size()))
        out.append(text.substr(0, at)).append(folder);
    // What is left holds no further mark and is added as the tail: the `b` of the example, giving
    // `aXb`. If no mark was found at all, this is the whole text; if the text ended with a mark,
    // it is empty and adds nothing.
    return out.append(text);
}

}  // namespace ludrel
