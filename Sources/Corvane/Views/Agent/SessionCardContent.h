#pragma once
// What a session card or row shows and offers, as plain values: the value one card is drawn from and
// its equality (what decides a repaint), the chips, the lite summary, the title's clearance, and the
// buttons and menu entries with what each does. The card and row widgets draw these; tests read them.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "Corvane/Store/AgentStore.h"
#include "Corvane/Store/CardFingerprint.h"
#include "Corvane/Store/DashboardModel.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/ActionStrip.h"
#include "Corvane/Views/Components/ChipStrip.h"
#include "Corvane/Views/Overlay/PopupItem.h"

namespace corvane {

// Everything one card or row is drawn from, looked up per session from the dashboard's snapshot.
// The session is the store's own, shared: a card keeps it without a copy.
struct SessionCardValue {
    SessionRef session;
    std::optional<SessionMeta> meta;
    ludrel::LiveState live = ludrel::LiveState::idle;
    int subagents = 0;
    bool isSelected = false;
    bool selecting = false;
    bool showCost = true;
    bool lite = false;
    double now = 0;
    std::optional<DashboardModel::Badge> account;
    bool favorite = false;
    uint64_t fingerprint = 0;  // cardFingerprint(session)

    // Equal values draw the same pixels: a clock tick that leaves the relative text and the local day
    // alone compares equal.
    bool sameLook(const SessionCardValue& other) const;

    static SessionCardValue make(const SessionRef& s, const DashboardState::Snapshot& snap,
                                 const std::map<std::string, DashboardModel::Badge>& badges,
                                 const DashboardState& choices, bool lite);
};

namespace SessionCardContent {
// Four counts summed: reasoning tokens are part of the output already.
int64_t tokenTotal(const ludrel::TokenUsage& t);
std::vector<ChipStrip::Item> chips(const SessionCardValue& v, const AgentTheme& theme, Appearance appearance,
                                   const std::optional<std::string>& agentName);
QString liteSummary(const SessionCardValue& v);
// Room kept right of the title for the live mark and the star.
double titleClearance(const SessionCardValue& v);
// The artifacts button's help: files written and pages published.
QString artifactsHelp(const ludrel::SessionSummary& s);
}  // namespace SessionCardContent

// The buttons and menus of one card or row over the dashboard's model.
class SessionCardActions {
public:
    // `rename` opens the rename form (under `anchor` when given); `moreMenu` and `resumeMenu` open a menu.
    struct Hooks {
        std::function<void(std::optional<QRectF> anchor)> rename;
        std::function<void(std::vector<PopupItem>)> showMenu;
        std::function<void(const SessionRef&)> onDelete;
    };

    SessionCardActions(DashboardModel& model, const SessionCardValue& value, Hooks hooks);

    const DashboardModel::Abilities& abilities() const { return abilities_; }
    std::vector<ActionStrip::Action> openActions() const;
    std::vector<ActionStrip::Action> resumeActions() const;
    std::vector<ActionStrip::Action> liteActions() const;
    std::vector<ActionStrip::Action> footerActions() const;
    ActionStrip::Action renameAction() const;
    PopupItem favoriteItem() const;
    std::vector<PopupItem> menuItems() const;
    std::vector<PopupItem> resumeMenu() const;
    std::vector<PopupItem> allItems(std::optional<QRectF> renameAt) const;
    // The list layout's short row menu: the favourite, copying the resume command, showing the
    // project, deleting; every entry is there whatever the reader can do, and each says through its
    // own action when it cannot (no command copies nothing, the dashboard's delete skips with a toast).
    std::vector<PopupItem> rowItems() const;
    // A click on the card or an empty part of a strip.
    void click() const;

private:
    DashboardModel& model_;
    SessionCardValue value_;
    Hooks hooks_;
    DashboardModel::Abilities abilities_;
};

}  // namespace corvane
