#pragma once
// The main window's detail column: the kept screens of the selection, and the screens' builders.

#include <QWidget>
#include <functional>
#include <vector>

#include "Corvane/Store/Navigation.h"

namespace corvane {

class AppModel;
class KeptScreens;
class SettledColumn;

// The screens of the detail column. Other parts of the application install their builders (the agent
// dashboard, overview, usage, settings); without one a plain titled screen stands in.
namespace Screens {
using Builder = std::function<QWidget*(const SidebarItem&, AppModel&)>;
void setBuilder(Builder builder);
QWidget* build(const SidebarItem& item, AppModel& model);
}  // namespace Screens

// Maps the selection to themed screens kept alive in the settled column; names the usage screen and the
// three most recently active agents to be built ahead 1.5 s after the first detection.
class DetailHost final : public QWidget {
    Q_OBJECT
public:
    explicit DetailHost(AppModel& model, QWidget* parent = nullptr);
    KeptScreens* kept() const { return kept_; }
    const std::vector<SidebarItem>& prewarm() const { return prewarm_; }
    // The prewarm choice: usage, then up to three agents by their newest session, newest first.
    static std::vector<SidebarItem> prewarmChoice(AppModel& model);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AppModel& model_;
    SettledColumn* column_;
    KeptScreens* kept_;
    std::vector<SidebarItem> prewarm_;
};

}  // namespace corvane
