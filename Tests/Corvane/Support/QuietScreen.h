#pragma once
// A session screen's model whose actions do nothing, for a test or a bench that drives the screen's
// painting and tabs and reads no action back: it keeps the snapshot and the document and gives them
// out, and remembers the tab chosen in the snapshot. A stand-in that records the calls is FakeScreen
// (SessionScreenFakes.h).

#include <memory>
#include <optional>
#include <string>

#include "Corvane/Store/SessionDocument.h"
#include "Corvane/Store/SessionScreenModel.h"

namespace corvane::testing {

class QuietScreen : public SessionScreenModel {
public:
    Snapshot snap;
    std::unique_ptr<SessionDocument> doc;

    const Snapshot& snapshot() const override { return snap; }
    SessionDocument& document() override { return *doc; }
    void setActive(bool) override {}
    void selectTab(DetailTab tab) override { snap.tab = tab; }
    void back() override {}
    void resume() override {}
    void copyResume() override {}
    void toggleFavorite() override {}
    void openInWindow() override {}
    void revealProject() override {}
    void revealTranscript() override {}
    void openInEditor(size_t) override {}
    void exportMarkdown() override {}
    void copySessionID() override {}
    std::optional<QString> rename(const std::string&) override { return std::nullopt; }
    void copyText(const QString&, const std::optional<QString>&) override {}
    void toast(const QString&, ToastKind) override {}
    void revealFile(const std::string&) override {}
    void openFile(const std::string&) override {}
    void openLink(const std::string&) override {}
    bool promptsNewestFirst() const override { return false; }
    void setPromptsNewestFirst(bool) override {}
};

}  // namespace corvane::testing
