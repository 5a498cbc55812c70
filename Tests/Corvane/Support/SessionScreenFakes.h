/*
 * Runs a real SessionDocument behind a fake screen model: the document's services are lambdas that
 * hand back the fake's own fields. A test fills `transcript`, `report` and perhaps `digest`, calls
 * `set` and then `load`, and the screen reads the outcome through `snapshot` and `document`. Most
 * actions only append a line to `calls` for the test to compare; the chosen tab and the prompt
 * order are also kept, so the screen reads them back. The free functions supply sample data, bare
 * tabs and a short run of the event loop.
 */
#pragma once
// A stand-in for the session screen's model: a snapshot the test sets, a document over a scripted
// scheduler, transcript, artifact report and (when set) digest, and a record of every action called;
// with a sample session, transcript and report of a small importer fix.

#include <QApplication>
#include <QWidget>
#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/SessionDocument.h"
#include "Corvane/Store/SessionScreenModel.h"
#include "Corvane/Views/Session/SessionScreenView.h"
#include "Ludrel/Summary/SessionDigest.h"
#include "Support/AppFakes.h"

namespace corvane::testing {

// The services capture `this` and the address of `clock`, so the object has to stay where it was
// constructed.
class FakeScreen final : public SessionScreenModel {
public:
    // Declared before `doc`, so it is destroyed after the document that holds a pointer to it.
    FakeScheduler clock;
    Snapshot snap;
    std::unique_ptr<SessionDocument> doc;
    // In the order called, with an argument after a colon: openInEditor(2) leaves "editor:2".
    std::vector<std::string> calls;
    bool newestFirst = false;
    ludrel::Transcript transcript;
    ludrel::ArtifactReport report;
    std::optional<ludrel::SessionDigest> digest;  // none: the document builds no digest

    FakeScreen() {
        SessionDocument::Services s;
        s.scheduler = &clock;
        s.context = [] { return ludrel::ProviderContext{}; };
        // The field is read at each call, so a test may change `transcript` after construction and
        // load again. The cursor passed in is ignored: every read gives the whole transcript.
        s.parse = [this](const ludrel::SessionSummary&, const ludrel::ProviderContext&, const std::optional<ludrel::TranscriptCursor>&) {
            return ludrel::TranscriptRead{transcript, std::nullopt};
        };
        s.readArtifacts = [this](const ludrel::SessionSummary&, const ludrel::ProviderContext&) { return report; };
        // Runs the work at once on the calling thread, so it is finished when defer returns.
        s.defer = [](const QString&, std::function<void()> work) { work(); };
        s.digest.readGit = [](const ludrel::SessionSummary&, const ludrel::Transcript&) { return std::any(); };
        // An empty any stands for no digest, and the same() below has to understand it.
        s.digest.build = [this](const ludrel::SessionSummary&, const ludrel::Transcript*, const ludrel::ArtifactReport*, const std::any&) {
            return digest ? std::any(*digest) : std::any();
        };
        s.digest.same = [](const std::any& a, const std::any& b) {
            const auto* x = std::any_cast<ludrel::SessionDigest>(&a);
            const auto* y = std::any_cast<ludrel::SessionDigest>(&b);
            // The pointer form of any_cast gives null for an empty any instead of throwing. Two
            // empty values count as the same, one empty and one filled as different, and two
            // digests are compared by value.
            return x && y ? *x == *y : !x && !y;
        };
        // The id is fixed here, before any session is set; sample() is made with the same agent
        // and the same "s".
        doc = std::make_unique<SessionDocument>("claude:s", std::move(s));
    }
    // Puts a new object in place instead of changing the old one, so whoever still holds the
    // earlier session pointer sees no change.
    void set(ludrel::SessionSummary s) { snap.session = std::make_shared<const ludrel::SessionSummary>(std::move(s)); }
    // Reads the transcript and the report into the document.
    void load() {
        // `set` must have been called before, since the session pointer is dereferenced unchecked.
        doc->load(*snap.session);
        doc->readArtifactsNow(*snap.session);
        // Moves the scripted clock on, so that work the document put on the scheduler gets its
        // turn before the test looks.
        clock.advance(5);
    }

    const Snapshot& snapshot() const override { return snap; }
    SessionDocument& document() override { return *doc; }
    void setActive(bool active) override { calls.push_back(active ? "active" : "inactive"); }
    void selectTab(DetailTab tab) override {
        snap.tab = tab;
        calls.push_back("tab:" + detailTabTitle(tab).toStdString());
    }
    void back() override { calls.push_back("back"); }
    void resume() override { calls.push_back("resume"); }
    void copyResume() override { calls.push_back("copyResume"); }
    void toggleFavorite() override { calls.push_back("favorite"); }
    void openInWindow() override { calls.push_back("window"); }
    void revealProject() override { calls.push_back("revealProject"); }
    void revealTranscript() override { calls.push_back("revealTranscript"); }
    void openInEditor(size_t editor) override { calls.push_back("editor:" + std::to_string(editor)); }
    void exportMarkdown() override { calls.push_back("export"); }
    void copySessionID() override { calls.push_back("copyID"); }
    // The name is only recorded; the session in the snapshot keeps its title.
    std::optional<QString> rename(const std::string& name) override {
        calls.push_back("rename:" + name);
        return std::nullopt;
    }
    // Only the text is recorded, not the second argument; toast likewise drops its kind.
    void copyText(const QString& text, const std::optional<QString>&) override { calls.push_back("copy:" + text.toStdString()); }
    void toast(const QString& message, ToastKind) override { calls.push_back("toast:" + message.toStdString()); }
    void revealFile(const std::string& path) override { calls.push_back("revealFile:" + path); }
    void openFile(const std::string& path) override { calls.push_back("openFile:" + path); }
    void openLink(const std::string& url) override { calls.push_back("openLink:" + url); }
    bool promptsNewestFirst() const override { return newestFirst; }
    // Not entered in `calls`; a test reads `newestFirst` instead.
    void setPromptsNewestFirst(bool on) override { newestFirst = on; }
};

inline ludrel::SessionSummary sample() {
    ludrel::SessionSummary s = makeSession(ludrel::AgentID::claude, "s", 1'750'000'000.0, 7);
    s.title = "Make the importer skip broken rows and report them";
    s.cwd = "/home/user/src/importer";
    s.gitBranch = "fix/broken-rows";
    s.source = "VS Code";
    // Both counts are set by hand and are not taken from sampleReport(), which holds three
    // artifacts and two hosted ones.
    s.artifactCount = 2;
    s.publishedCount = 1;
    return s;
}

// A tab that is only its name, so the screen's own choices show.
inline SessionScreenView::Tabs namedTabs() {
    // Gives back a factory that makes a new widget at each call. The widget has no parent, so the
    // caller takes it over, and its object name tells a test which tab it got. The captured
    // pointer stays valid because the names are string literals.
    auto named = [](const char* name) {
        return [name](SessionScreenModel&) {
            auto* w = new QWidget;
            w->setObjectName(name);
            return w;
        };
    };
    return {named("conversation"), named("prompts"), named("artifacts"), named("insights")};
}

inline void settle() {
    // Handling one event can post others, such as a layout or paint request, so one pass may not
    // be enough. The number of passes is fixed, and none of them waits for a timer still to fire.
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// Three prompts and two replies within 300 seconds. Only the replies carry tokens, so sums are
// easy to check: the first two fields add up to 1200 + 800 = 2000 and 300 + 500 = 800.
inline ludrel::Transcript sampleTranscript() {
    ludrel::TranscriptBuilder b;
    b.add(ludrel::TranscriptItem::Kind::user, "Make the importer skip broken rows", {.at = 1'749'990'000.0});
    b.add(ludrel::TranscriptItem::Kind::assistant, "Reading the importer.", {.at = 1'749'990'010.0, .tokens = ludrel::TokenUsage{1200, 300, 40000, 2000, 0}});
    b.add(ludrel::TranscriptItem::Kind::user, "And report them **at the end**", {.at = 1'749'990'100.0});
    b.add(ludrel::TranscriptItem::Kind::assistant, "Done.", {.at = 1'749'990'200.0, .tokens = ludrel::TokenUsage{800, 500, 52000, 0, 0}});
    b.add(ludrel::TranscriptItem::Kind::user, std::string(750, 'w'), {.at = 1'749'990'300.0});
    return b.build();
}

inline ludrel::ArtifactReport sampleReport() {
    ludrel::Artifact importer;
    importer.path = "/home/user/src/importer/import.py";
    importer.edits = 2;
    importer.totalHunks = 2;
    importer.linesAdded = 12;
    importer.linesRemoved = 3;
    // One hunk is given although totalHunks is 2, and the 12 and 3 lines above are not computed
    // from its text.
    importer.hunks = {{"for row in rows:\n    load(row)", "for row in rows:\n    try:\n        load(row)\n    except BadRow as e:\n        bad.append(e)", false, false}};
    ludrel::Artifact notes;
    notes.path = "/home/user/src/importer/NOTES.md";
    notes.created = true;
    notes.writes = 1;
    notes.content = "# Broken rows\n\nSkipped and reported at the end.\n";
    // The content has three lines, the blank one included; as the file is newly created, all three
    // also count as added.
    notes.lines = 3;
    notes.linesAdded = 3;
    ludrel::Artifact memory;
    memory.path = "/home/user/.claude/CLAUDE.md";
    memory.kind = ludrel::ArtifactKind::memory;
    ludrel::HostedArtifact page;
    page.id = "pg";
    page.url = "https://claude.ai/public/artifacts/0b1c2d3e-0000-4000-8000-000000000001";
    page.title = "Import report";
    // The same path as `notes` above, so this page can be matched to a file in the report.
    page.source = "/home/user/src/importer/NOTES.md";
    page.versions = {{1, std::nullopt, 1'749'990'400.0}, {2, "with totals", 1'749'990'500.0}};
    ludrel::HostedArtifact hostile;
    hostile.id = "bad";
    // The scheme is javascript, not https, so a test over this report also meets a link that is no
    // web address.
    hostile.url = "javascript:alert(1)";
    hostile.title = "Odd link";
    return ludrel::ArtifactReport({importer, notes, memory}, {{"scratch", 2}}, {page, hostile});
}


}  // namespace corvane::testing
