/*
 * Frames the settings screen: a heading, a row of tab segments and a scroll area holding one tab
 * at a time. A click on a segment only reports the tab through choose_; the content changes when
 * showTab is called, which moves the selection, has build_ make the new view and hands it to the
 * scroll area. Tabs are built on demand and not kept, so returning to one builds it anew.
 */
#include "Corvane/Views/Settings/SettingsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/Segments.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

namespace {

// The order here is the order of the segments. Each segment carries the tab's enum value, not its
// position, so reordering the list is harmless; a tab left out of it gets no segment.
constexpr SettingsTab kTabs[] = {SettingsTab::general, SettingsTab::agents, SettingsTab::limits, SettingsTab::pricing,
                                 SettingsTab::about};
constexpr int kContentWidth = 702;

}  // namespace

QString SettingsView::title(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general: return QStringLiteral("General");
        case SettingsTab::agents: return QStringLiteral("Agents");
        case SettingsTab::limits: return QStringLiteral("Usage & Limits");
        case SettingsTab::pricing: return QStringLiteral("Pricing");
        case SettingsTab::about: return QStringLiteral("About");
    }
    // Reached only by a value outside the enum. With no default case above, a compiler that warns
    // about switches can point out a newly added tab.
    return {};
}

const char* SettingsView::symbol(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general: return "gearshape";
        case SettingsTab::agents: return "square.stack.3d.up";
        case SettingsTab::limits: return "gauge.with.needle";
        case SettingsTab::pricing: return "dollarsign.circle";
        case SettingsTab::about: return "info.circle";
    }
    return "";
}

SettingsView::SettingsView(SettingsTab tab, std::function<void(SettingsTab)> choose, TabBuilder build, QWidget* parent)
    : QWidget(parent), tab_(tab), choose_(std::move(choose)), build_(std::move(build)) {
    setObjectName(QStringLiteral("screen:Settings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 18, 26, 0);
    column->setSpacing(16);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* heading = new QLabel(QStringLiteral("Settings"), this);
    heading->setFont(Fonts::font(Metrics::Type::pageHeading, Weight::bold, FontDesign::rounded));
    auto* subtitle = new QLabel(
        QStringLiteral("How Tovarin looks, which agents it reads, their live limits and what tokens cost."), this);
    subtitle->setFont(Fonts::font(Metrics::Type::callout));
    subtitle->setObjectName(QStringLiteral("subtitle"));
    header->addWidget(heading);
    header->addWidget(subtitle);
    column->addLayout(header);

    std::vector<TextSegments::Option> options;
    for (SettingsTab t : kTabs) options.push_back({QVariant(int(t)), title(t), std::string(symbol(t))});
    tabs_ = new TextSegments(std::move(options), QVariant(int(tab_)), this);
    column->addWidget(tabs_, 0, Qt::AlignLeft);
    connect(tabs_, &TextSegments::selected, this, [this](const QVariant& value) {
        // The value is turned back into a tab with a check, so a number that names no tab is
        // ignored.
        if (auto t = settingsTabFromRaw(value.toInt()); t && choose_) choose_(*t);
    });

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cap and the stretch after the scroll area keep the content at the left: in a row 1000
    // wide it takes 702 and the other 298 stay empty.
    scroll_->setMaximumWidth(kContentWidth);
    installThemedScroller(scroll_);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(scroll_, 1);
    row->addStretch(0);
    column->addLayout(row, 1);
    // The content's colours come from the theme in effect here.
    const AgentTheme& t = themeOf(this);
    setInk(subtitle, t.muted.in(appearanceOf(this)));
    // tab_ already equals `tab` here; it is the test of content_ in showTab that lets this first
    // call build the view.
    showTab(tab);
}

void SettingsView::showTab(SettingsTab tab) {
    // Choosing the tab already shown keeps its view and scroll position. If the builder gave
    // nothing, content_ is null and the same choice tries again.
    if (tab == tab_ && content_) return;
    tab_ = tab;
    tabs_->setSelection(QVariant(int(tab)), isVisible());
    // The new view is built while the old one still exists, so for a moment both tabs are alive.
    content_ = build_ ? build_(tab) : nullptr;
    // The scroll area deletes the previous tab's view.
    scroll_->setWidget(content_ ? content_ : new QWidget);
    // setWidget turns the widget's background filling on, so this has to come after it. The
    // placeholder above makes sure there is a widget to set it on.
    scroll_->widget()->setAutoFillBackground(false);
}

}  // namespace corvane
