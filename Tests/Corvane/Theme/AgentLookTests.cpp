// The app's per-agent lookups (theme, logo, desktop application, limits) answer from the agent table.
#include "Corvane/Store/LimitsService.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fonts.h"
#include "Ludrel/Model/AgentTraits.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace agent_look_tests {

using namespace corvane;
using ludrel::AgentID;

namespace {
// The n-th colour of a palette text, as the theme spells it.
std::string colour(const std::string& palette, int n) {
    std::istringstream in(palette);
    std::string word;
    for (int i = 0; i <= n; ++i) in >> word;
    return "#" + word;
}
}  // namespace

TEST(AgentLook, AppLookupsAnswerFromEachAgentsRow) {
    Fonts::loadBundled();  // registers the resources the logos live in
    std::vector<AgentID> remote;
    for (AgentID a : ludrel::allAgentIDs()) {
        SCOPED_TRACE(std::string(ludrel::rawValue(a)));
        const ludrel::AgentTraits& traits = ludrel::agentTraits(a);
        const ludrel::AgentLook& look = traits.look;

        const AgentTheme& theme = Themes::of(a);
        EXPECT_EQ(theme.id, ludrel::rawValue(a));
        EXPECT_EQ(theme.glyph, look.glyph);
        // The app's enumerations list the same cases in the same order as the row's.
        EXPECT_EQ(int(theme.displayFont), int(look.font));
        EXPECT_EQ(int(theme.backdrop), int(look.backdrop));
        EXPECT_EQ(theme.lightSpec.bg, colour(look.light, 0));
        EXPECT_EQ(theme.darkSpec.accent, colour(look.dark, 9));

        const BrandLogoData::Entry* logo = BrandLogoData::entry(a);
        if (look.logo.empty()) {
            EXPECT_EQ(logo, nullptr);
        } else {
            ASSERT_NE(logo, nullptr);
            EXPECT_EQ(int(logo->style), int(look.logoStyle));
            EXPECT_EQ(logo->scale, look.logoScale);
            EXPECT_TRUE(QFile::exists(logo->resource)) << logo->resource.toStdString();
            EXPECT_NE(BrandLogos::logo(a), nullptr);
        }

        const AppIcons::App* app = AppIcons::app(a);
        ASSERT_EQ(app != nullptr, !look.desktopIDs.empty());
        if (app) {
            ASSERT_EQ(size_t(app->desktopIDs.size()), look.desktopIDs.size());
            EXPECT_EQ(app->desktopIDs.front().toStdString(), look.desktopIDs.front());
            EXPECT_EQ(size_t(app->names.size()), look.appNames.size());
            EXPECT_EQ(size_t(app->vendorPrefixes.size()), look.vendorPrefixes.size());
        }
        if (traits.remoteLimits()) remote.push_back(a);
    }
    EXPECT_EQ(LimitsService::supported(), remote);
}

}  // namespace agent_look_tests
