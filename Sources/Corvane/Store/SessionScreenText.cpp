/*
 * Turns a session summary and a few looked-up facts into the words, icons and menu entries of the
 * session screen. The functions keep no state and read no store, so the same arguments give the
 * same text; SessionScreenState uses backLabel() to fill its snapshot.
 */
#include "Corvane/Store/SessionScreenText.h"

#include "Corvane/Store/CardFingerprint.h"
#include "CorvaneTheme/StatusInk.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane::SessionScreenText {

namespace {
// Uses the view's explicit size, because a string_view need not end in a null character.
QString inkText(std::string_view hex) { return QString::fromLatin1(hex.data(), qsizetype(hex.size())); }
}  // namespace

// The limit is applied by oneLine() before the marks are dropped, so the result can be shorter
// than `limit` even for a long text.
QString displayLine(const std::string& text, int64_t limit) {
    const QString line = QString::fromStdString(ludrel::TextClean::oneLine(text, limit));
    QString out;
    out.reserve(line.size());
    // Goes by UTF-16 units. The removed marks each fit in one unit, and the halves of a surrogate
    // pair are not in the control category, so characters such as emoji pass whole.
    for (QChar c : line) {
        const char16_t u = c.unicode();
        const bool bidi = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F ||
                          u == 0x061C;
        if (bidi || c.category() == QChar::Other_Control) continue;
        out += c;
    }
    return out;
}

QString tabTitle(DetailTab tab, const ludrel::SessionSummary& s) {
    switch (tab) {
    case DetailTab::conversation: return QStringLiteral("Conversation");
    case DetailTab::prompts: return QStringLiteral("Prompts ") + QString::number(s.promptCount);
    case DetailTab::artifacts: {
        // Files written and pages published are added up: 2 and 1 give "Artifacts 3". At zero the
        // number is dropped, unlike in the Prompts title, which shows its 0.
        const int64_t n = s.artifactCount + s.publishedCount;
        return n < 1 ? QStringLiteral("Artifacts") : QStringLiteral("Artifacts ") + QString::number(n);
    }
    case DetailTab::insights: return QStringLiteral("Insights");
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new tab is not handled.
    return {};
}

std::string tabIcon(DetailTab tab) {
    switch (tab) {
    case DetailTab::conversation: return "bubble.left.and.bubble.right";
    case DetailTab::prompts: return "text.bubble";
    case DetailTab::artifacts: return "shippingbox";
    case DetailTab::insights: return "chart.xyaxis.line";
    }
    return {};
}

std::optional<LiveBadge> liveBadge(ludrel::LiveState state, ludrel::AgentID agent) {
    switch (state) {
    case ludrel::LiveState::running:
        // The empty colour tells the view to draw the agent's spark, which gets a spacing of 5
        // instead of 4.
        if (ludrel::agentTraits(agent).look.runningSpark) return LiveBadge{QStringLiteral("Working"), QString(), 5};
        return LiveBadge{QStringLiteral("Working"), inkText(StatusInk::runningHex), 4};
    case ludrel::LiveState::waiting: return LiveBadge{QStringLiteral("Waiting on tool"), inkText(StatusInk::runningHex), 4};
    case ludrel::LiveState::open: return LiveBadge{QStringLiteral("Open"), inkText(StatusInk::openHex), 4};
    case ludrel::LiveState::idle: break;
    }
    return std::nullopt;
}

QString backLabel(const std::vector<std::string>& path, const std::optional<std::string>& agentName, ludrel::AgentID agent) {
    // The last element is this screen, so the one before it is where Back leads. For
    // {"published-pages", id} that is index 0, giving "Published"; {id} alone gives the agent's
    // name. The size test also keeps `size() - 2` from wrapping around.
    if (path.size() >= 2 && path[path.size() - 2] == "published-pages") return QStringLiteral("Published");
    return QString::fromStdString(agentName ? *agentName : std::string(ludrel::rawValue(agent)));
}

QString backTip(const QString& label) { return QStringLiteral("Back to ") + label + QStringLiteral(" (Ctrl+[)"); }

QString resumeTip(const QString& terminal) { return QStringLiteral("Resume this session in ") + terminal; }

// The entries are in menu order. Rename is left out when the reader cannot do it, while entries
// that need a project folder or a transcript stay visible but disabled.
std::vector<MoreItem> moreItems(const ludrel::SessionSummary& s, bool canRename, const std::vector<std::string>& editors) {
    using A = MoreItem::Action;
    std::vector<MoreItem> items;
    if (canRename) items.push_back({A::rename, QStringLiteral("Rename…"), "pencil"});
    items.push_back({A::openWindow, QStringLiteral("Open in New Window"), "macwindow.badge.plus"});
    items.push_back({A::revealProject, QStringLiteral("Show Project in File Manager"), "folder", s.cwd.has_value()});
    items.push_back({A::revealTranscript, QStringLiteral("Show Transcript File"), "doc.text.magnifyingglass", !s.isRemoved()});
    if (s.cwd && !editors.empty()) {
        MoreItem open{A::openIn, QStringLiteral("Open Project In")};
        // Each child carries its position in `editors`, which openInEditor() later uses as its
        // index, so the list must not be sorted or filtered here.
        for (size_t i = 0; i < editors.size(); ++i)
            open.children.push_back({A::editor, QString::fromStdString(editors[i]), std::nullopt, true, i});
        items.push_back(std::move(open));
    }
    items.push_back({A::separator});
    items.push_back({A::exportMarkdown, QStringLiteral("Export as Markdown…"), "square.and.arrow.up", !s.isRemoved()});
    items.push_back({A::copyID, QStringLiteral("Copy Session ID"), "number"});
    return items;
}

// Each added sentence starts with a space because it is joined directly to the one before.
QString removedMessage(const ludrel::SessionSummary& s, const std::optional<std::string>& agentName) {
    QString text = removedHelp(s, agentName) + QStringLiteral(" Insights still has its numbers.");
    // Only an agent whose keeping time the app can set is pointed to the setting.
    if (ludrel::agentTraits(s.agent()).retentionSetting)
        text += QStringLiteral(" To keep future sessions, choose how long ") + QString::fromStdString(ludrel::defaultDescriptor(s.agent()).name) +
                QStringLiteral(" keeps them in Settings ▸ Agents.");
    return text;
}

}  // namespace corvane::SessionScreenText
