#pragma once
// The session screen's tabs, and the one-shot request for the tab a session screen shows first: a
// screen that opens a session on a given tab stores it here just before opening; the session screen
// takes the entry out when it comes on screen, and one already on screen follows each request made for
// its session. Main thread only.

#include <QObject>
#include <QString>
#include <array>
#include <optional>
#include <string>

namespace corvane {

enum class DetailTab { conversation, prompts, artifacts, insights };

QString detailTabTitle(DetailTab tab);
constexpr std::array<DetailTab, 4> allDetailTabs = {DetailTab::conversation, DetailTab::prompts, DetailTab::artifacts,
                                                    DetailTab::insights};

namespace SessionDetailState {
void requestInitialTab(const std::string& sessionID, DetailTab tab);
// The requested tab, removed from the requests.
std::optional<DetailTab> takeInitialTab(const std::string& sessionID);

// Says after each request which session it was for.
class Requests final : public QObject {
    Q_OBJECT
public:
    static Requests& instance();
Q_SIGNALS:
    void made(const std::string& sessionID);
};
}  // namespace SessionDetailState

}  // namespace corvane
