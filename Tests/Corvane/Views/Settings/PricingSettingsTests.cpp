// The Pricing section over its state, the shared table's refresh and a scripted HTTP answer: the table
// row, the look-up's three outcomes, and a fetch that runs off the main thread and reports beside the
// button, then a failed one that leaves the table as it was.
#include "Corvane/Store/PricingSettingsState.h"
#include "Corvane/Views/Settings/PricingSettingsView.h"
#include "Corvane/Views/Settings/SettingsView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Corvane/Store/PriceRefresh.h"
#include "Corvane/Support/AppFakes.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Components/Segments.h"
#include "Ludrel/Model/LimitsFailure.h"
#include "Corvane/Store/SettingsChoices.h"
#include "CorvaneTheme/Appearance.h"
#include "Ludrel/Usage/Pricing.h"
#include "Support/ShotBaseline.h"

namespace pricing_settings_tests {

using namespace corvane;

namespace {

// Answers every request with the next scripted reply, or fails to connect when none is left.
class ScriptedHttp final : public HttpClient {
public:
    std::vector<HttpResponse> replies;
    // Holds the address of each request in order, including those that then fail, so the tests can
    // tell both whether and how often a fetch went out.
    std::vector<std::string> asked;
    HttpResponse send(const HttpRequest& request) override {
        asked.push_back(request.url);
        if (replies.empty()) throw ludrel::TransportError("Can't reach the price table's host.");
        // Copied before the erase, which would leave a reference to the front element dangling.
        HttpResponse r = replies.front();
        replies.erase(replies.begin());
        return r;
    }
};

// The state keeps to the table, scheduler, address and file declared above it, and the view to the
// state, so the declaration order must stay. Its two functions capture the rig and run later: one
// fetches into the table and the file, the other goes back to the single built-in row and that
// same file.
struct Rig {
    QTemporaryDir dir;
    corvane::testing::FakeScheduler scheduler;
    // The figures are input, output and cache read in dollars per million tokens. No cache write
    // price is given, which the look-up shows as $0.000.
    ludrel::PricingTable table{ludrel::PricingTable::Rows{{"gpt-5", {1.25, 10, 0.125}}}};
    ScriptedHttp http;
    const std::string address = "https://prices.example.org/table.json";
    // Inside the temporary folder, so a saved table never carries over into another test.
    const std::string file = dir.filePath("pricing-refreshed.json").toStdString();
    PricingSettingsState state{table, scheduler, address,
                               [this] { return PriceRefresh::run(http, address, table, file); },
                               [this] { table.useBuiltIn({{"gpt-5", {1.25, 10, 0.125}}}, file); }};
    PricingSettingsView view{state};
    Rig() {
        // Background work is held until a test calls releaseBackground, which lets it look at the
        // section while a fetch is pending.
        scheduler.holdBackground = true;
        QObject::connect(&state, &PricingSettingsState::changed, &view, &PricingSettingsView::refresh);
        view.resize(700, 500);
        view.show();
    }
};

}  // namespace

TEST(PricingSettings, TableRowAndLookUp) {
    Rig rig;
    const QString date = QString::fromStdString(std::string(ludrel::PricingTable::snapshotDate()));
    EXPECT_EQ(rig.view.tableText(), "1 model · " + date);
    EXPECT_EQ(rig.view.sourceText(), "Updates are downloaded from prices.example.org.");
    EXPECT_EQ(rig.view.lookupText(), "") << "an empty field shows nothing";

    // Sent as key presses to the inner editor, so the path from typing to the state is covered as
    // well. The query keeps its capitals, yet finds the row stored as "gpt-5".
    QTest::keyClicks(rig.view.field()->editor(), "GPT-5");
    EXPECT_EQ(rig.state.snapshot().query, "GPT-5");
    EXPECT_EQ(rig.view.lookupText(),
              "Input $1.250 / 1M\nOutput $10.000 / 1M\nCache read $0.125 / 1M\nCache write $0.000 / 1M")
        << "a zero price is shown as zero, not as the cost rule's fallback";
    // A name without a price gets a sentence, while an empty field gets nothing, so clearing the
    // field must also clear the message.
    rig.view.field()->setText("unknown");
    EXPECT_EQ(rig.view.lookupText(), "No price found — sessions using it are marked “partial”.");
    rig.view.field()->setText("");
    EXPECT_EQ(rig.view.lookupText(), "");
}

TEST(PricingSettings, FetchRunsOffTheMainThreadAndReportsBesideTheButton) {
    Rig rig;
    // The query is entered before the fetch and left alone, so each later look-up text shows
    // whether the view follows the table without new typing.
    rig.view.field()->setText("fresh-model");
    ASSERT_EQ(rig.view.lookupText(), "No price found — sessions using it are marked “partial”.");
    // Prices arrive per token and are shown per million: 2e-06 becomes $2.000 and 8e-06 becomes
    // $8.000. The second entry has no numeric price and must not be counted, so one model is
    // loaded.
    rig.http.replies = {{200, R"({"fresh-model": {"input_cost_per_token": 2e-06, "output_cost_per_token": 8e-06},
                                  "sample_spec": {"input_cost_per_token": "n/a"}})"}};

    QTest::mouseClick(rig.view.button(), Qt::LeftButton);
    EXPECT_EQ(rig.view.buttonText(), "Updating…");
    EXPECT_FALSE(rig.view.buttonEnabled());
    EXPECT_TRUE(rig.http.asked.empty()) << "nothing fetched on the main thread";
    // Called on the state directly, since the disabled button would swallow a click. The held
    // count stays at 1, so the second call queued nothing.
    rig.state.updatePrices();
    EXPECT_EQ(rig.scheduler.heldBackground(), 1u) << "a second fetch waits for the first";

    rig.scheduler.releaseBackground();
    // Exactly one request went out, which also shows that the second call was dropped and not
    // merely delayed.
    EXPECT_EQ(rig.http.asked, std::vector<std::string>{rig.address});
    EXPECT_EQ(rig.view.buttonText(), "Update prices from LiteLLM");
    EXPECT_TRUE(rig.view.buttonEnabled());
    EXPECT_EQ(rig.view.messageText(), "Loaded 1 model.");
    // Asserted because the optional date is dereferenced below.
    ASSERT_TRUE(rig.table.refreshedDate());
    EXPECT_EQ(rig.view.tableTitle(), "Updated price table");
    // The fetched model is added to the built-in one and doesn't replace it: gpt-5 and fresh-model
    // make 2.
    EXPECT_EQ(rig.view.tableText(), "2 models · " + QString::fromStdString(*rig.table.refreshedDate()))
        << "the fetched table's count and its own date";
    EXPECT_TRUE(rig.view.builtInButton()->isVisibleTo(&rig.view));
    EXPECT_EQ(rig.view.lookupText(),
              "Input $2.000 / 1M\nOutput $8.000 / 1M\nCache read $0.000 / 1M\nCache write $0.000 / 1M");

    // A refused answer, then none at all: the table stays, the message says why.
    rig.http.replies = {{503, "busy"}};
    // This run uses up the 503 reply. The next finds the list empty, so the scripted client
    // throws, and its text must appear word for word after the "Update failed: " prefix.
    rig.state.updatePrices();
    rig.scheduler.releaseBackground();
    EXPECT_TRUE(rig.view.messageText().startsWith("Update failed: ")) << rig.view.messageText().toStdString();
    rig.state.updatePrices();
    rig.scheduler.releaseBackground();
    EXPECT_EQ(rig.view.messageText(), "Update failed: Can't reach the price table's host.");
    // Still two models after both failures, so neither one emptied the table nor took it back to
    // the built-in row.
    EXPECT_TRUE(rig.view.tableText().startsWith("2 models · "));

    // Back to the built-in prices: the saved file goes, the fetched model loses its price.
    QTest::mouseClick(rig.view.builtInButton(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(rig.file)));
    EXPECT_EQ(rig.view.messageText(), "Using the built-in prices again.");
    EXPECT_EQ(rig.view.tableTitle(), "Bundled price table");
    EXPECT_EQ(rig.view.tableText(),
              "1 model · " + QString::fromStdString(std::string(ludrel::PricingTable::snapshotDate())));
    // The button is there only while a fetched table is in use.
    EXPECT_FALSE(rig.view.builtInButton()->isVisibleTo(&rig.view)) << "nothing to go back from";
    // The field still holds fresh-model, whose price went away with the fetched table.
    EXPECT_EQ(rig.view.lookupText(), "No price found — sessions using it are marked “partial”.");
}

TEST(PricingSettings, AFetchedTableThatCannotBeRemovedStaysInUse) {
    Rig rig;
    rig.http.replies = {{200, R"({"fresh-model": {"input_cost_per_token": 2e-06, "output_cost_per_token": 8e-06}})"}};
    rig.state.updatePrices();
    // The fetch is held at this point, so going back can't cross with a table that is still on its
    // way.
    EXPECT_FALSE(rig.view.builtInButton()->isEnabled()) << "not while a fetch runs";
    rig.scheduler.releaseBackground();
    ASSERT_TRUE(rig.view.builtInButton()->isEnabled());
    // A folder where the file was: it cannot be removed as a file.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(rig.file)));
    // The folder gets a child, because removing an empty folder could succeed and the failure
    // under test would not happen.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(rig.file) + "/inside"));
    QTest::mouseClick(rig.view.builtInButton(), Qt::LeftButton);
    EXPECT_TRUE(rig.view.messageText().startsWith("Couldn't remove the updated prices: ")) << rig.view.messageText().toStdString();
    // The removal failed, so the table in memory must stay in step with what is on disk: both
    // models remain, and the button stays visible for another try.
    EXPECT_TRUE(rig.view.tableText().startsWith("2 models · "));
    EXPECT_TRUE(rig.view.builtInButton()->isVisibleTo(&rig.view));
}

// A fetch left running when the section closes finishes; its report then goes nowhere.
TEST(PricingSettings, ClosedBeforeTheFetchEnds) {
    Rig rig;
    int fetched = 0;
    // A second state over the rig's table and scheduler, owned here so that it can be destroyed
    // early. Its fetch only counts its calls.
    auto state = std::make_unique<PricingSettingsState>(rig.table, rig.scheduler, rig.address, [&] { return ++fetched; });
    state->updatePrices();
    // The state dies while its job is still held by the scheduler. The job must therefore own what
    // it needs to run, and its report must not touch the destroyed state.
    state.reset();
    rig.scheduler.releaseBackground();
    EXPECT_EQ(fetched, 1);
}

TEST(SettingsScreenshots, PricingTab) {
    Rig rig;
    // Fills the look-up, so the pictures include the price lines and not just an empty field.
    rig.view.field()->setText("gpt-5");
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        applyAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(&rig.view), "settings",
                                                      QString("pricing-") + (a == Appearance::dark ? "dark" : "light"),
                                                      a == Appearance::light ? corvane::testing::ShotDetail::full
                                                                             : corvane::testing::ShotDetail::thumbnail));
    }
}

TEST(SettingsView, TabsInOrderAndOnlyTheSelectedOneBuilt) {
    std::vector<SettingsTab> built, chosen;
    // The first function records the tabs asked for, the second the tabs built. The second returns
    // a widget for Pricing alone, so content that isn't null later proves that the Pricing page is
    // the one in place.
    SettingsView view(
        SettingsTab::general, [&](SettingsTab t) { chosen.push_back(t); },
        [&](SettingsTab t) -> QWidget* {
            built.push_back(t);
            return t == SettingsTab::pricing ? new QWidget : nullptr;
        });
    view.resize(900, 600);
    view.show();
    // Making and showing the view builds the starting tab and no other.
    EXPECT_EQ(built, std::vector<SettingsTab>{SettingsTab::general});
    QStringList titles;
    for (SettingsTab t : {SettingsTab::general, SettingsTab::agents, SettingsTab::limits, SettingsTab::pricing,
                          SettingsTab::about})
        titles << SettingsView::title(t);
    EXPECT_EQ(titles.join(","), "General,Agents,Usage & Limits,Pricing,About");

    // A click asks; the caller's selection moves the row and the content.
    const QRectF pricing = view.tabRow()->segmentRect(3);
    QTest::mouseClick(view.tabRow(), Qt::LeftButton, {}, pricing.center().toPoint());
    EXPECT_EQ(chosen, std::vector<SettingsTab>{SettingsTab::pricing});
    EXPECT_EQ(view.tab(), SettingsTab::general) << "the selection is the caller's";
    // This is the step a caller takes in answer to the click; it moves the selection and builds
    // the page.
    view.showTab(SettingsTab::pricing);
    EXPECT_EQ(view.tab(), SettingsTab::pricing);
    EXPECT_EQ(view.tabRow()->selectedIndex(), 3);
    ASSERT_NE(view.content(), nullptr);
    view.showTab(SettingsTab::pricing);
    // The two are General and Pricing; the repeated call added none.
    EXPECT_EQ(built.size(), 2u) << "the shown tab is not built again";
}

}  // namespace pricing_settings_tests
