#pragma once
// The main window's detail column: the kept screens of the selection, built through the window's
// screen registry.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Corvane/Store/Navigation.h"
#include "Corvane/Views/Shell/ScreenRegistry.h"

namespace corvane {

class AppModel;
class KeptScreens;
class SettledColumn;

// Maps the selection to themed screens kept alive in the settled column; names the usage screen and the
// three most recently active agents to be built ahead 1.5 s after the first detection.
class DetailHost final : public QWidget {
    Q_OBJECT
public:
    DetailHost(AppModel& model, std::shared_ptr<const ScreenRegistry> screens, QWidget* parent = nullptr);
    KeptScreens* kept() const { return kept_; }
    const std::vector<SidebarItem>& prewarm() const { return prewarm_; }
    // The prewarm choice: usage, then up to three agents by their newest session, newest first.
    static std::vector<SidebarItem> prewarmChoice(AppModel& model);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AppModel& model_;
    std::shared_ptr<const ScreenRegistry> screens_;
    SettledColumn* column_;
    KeptScreens* kept_;
    std::vector<SidebarItem> prewarm_;
};

}  // namespace corvane
