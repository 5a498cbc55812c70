#pragma once
// The main window's detail column: the kept screens of the navigation's selection, built through the
// window's screen registry; the feed says which agents to build ahead.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Corvane/Store/Navigation.h"

namespace corvane {

class KeptScreens;
class NavigationState;
class SessionFeed;
class SettledColumn;

// Maps the selection to themed screens kept alive in the settled column; names the usage screen and the
// three most recently active agents to be built ahead 1.5 s after the first detection.
class DetailHost final : public QWidget {
    Q_OBJECT
public:
    // The screen of an item, with the item's theme (the window's registry over the root state).
    using Build = std::function<QWidget*(const SidebarItem&)>;

    // `navigation` and `feed` outlive the column.
    DetailHost(NavigationState& navigation, SessionFeed& feed, Build build, QWidget* parent = nullptr);
    KeptScreens* kept() const { return kept_; }
    const std::vector<SidebarItem>& prewarm() const { return prewarm_; }
    // The prewarm choice: usage, then up to three agents by their newest session, newest first.
    static std::vector<SidebarItem> prewarmChoice(const SessionFeed& feed);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    NavigationState& navigation_;
    SessionFeed& feed_;
    SettledColumn* column_;
    KeptScreens* kept_;
    std::vector<SidebarItem> prewarm_;
};

}  // namespace corvane
