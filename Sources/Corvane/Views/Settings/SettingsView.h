#pragma once
// The settings screen of the main window: a header, the row of tabs (General, Agents, Usage & Limits,
// Pricing, About) and the selected tab's content, scrolled, at most 702 points wide. Only the
// selected tab's view exists: choosing another builds that one afresh. The selection is the
// caller's: a click on a tab calls `choose`, and `showTab` follows the selection made anywhere.

#include <QWidget>
#include <functional>

#include "Corvane/Store/Navigation.h"

class QScrollArea;

namespace corvane {

class TextSegments;

class SettingsView final : public QWidget {
public:
    // The content of a tab; none for a tab this build has no content for.
    using TabBuilder = std::function<QWidget*(SettingsTab)>;

    SettingsView(SettingsTab tab, std::function<void(SettingsTab)> choose, TabBuilder build, QWidget* parent = nullptr);

    void showTab(SettingsTab tab);
    SettingsTab tab() const { return tab_; }
    // The selected tab's view, or none.
    QWidget* content() const { return content_; }
    TextSegments* tabRow() const { return tabs_; }
    // The scrolling column the tab's view fills.
    QScrollArea* column() const { return scroll_; }

    // The title and symbol of a tab.
    static QString title(SettingsTab tab);
    static const char* symbol(SettingsTab tab);

private:
    SettingsTab tab_;
    std::function<void(SettingsTab)> choose_;
    TabBuilder build_;
    TextSegments* tabs_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
};

}  // namespace corvane
