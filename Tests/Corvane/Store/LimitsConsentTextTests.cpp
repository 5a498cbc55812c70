// The consent texts made from the agent table's row: Claude Code's read exactly as the settings, the
// dashboard and the limit cards always worded them, so their pictures and the words users know hold.
#include "Corvane/Store/LimitsConsentText.h"

#include <gtest/gtest.h>

namespace limits_consent_text_tests {

using namespace corvane;
using ludrel::AgentID;

TEST(LimitsConsentText, ClaudeCodesWordsComeFromItsRowUnchanged) {
    const AgentID claude = AgentID::claude;
    EXPECT_EQ(LimitsConsentText::loginPath(claude), "~/.claude/.credentials.json");
    EXPECT_EQ(LimitsConsentText::switchLabel(claude), "Read Claude Code's login");
    EXPECT_EQ(LimitsConsentText::settingsCaption(claude),
              "Claude Code keeps its login in ~/.claude/.credentials.json or in the desktop's Secret Service. Tovarin "
              "reads it only to call Anthropic's usage endpoint, once for each account.");
    EXPECT_EQ(LimitsConsentText::dashboardTitle(claude), "See Claude Code's limits here");
    EXPECT_EQ(LimitsConsentText::dashboardLine(claude),
              "Tovarin reads Claude Code's login (its credentials file or the Secret Service) only with your leave.");
    EXPECT_EQ(LimitsConsentText::offerTitle(claude), "See your 5-hour & weekly limits, live from Anthropic.");
}

}  // namespace limits_consent_text_tests
