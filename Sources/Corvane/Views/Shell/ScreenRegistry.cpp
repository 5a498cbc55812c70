#include "Corvane/Views/Shell/ScreenRegistry.h"

#include <QPainter>

#include "Corvane/Store/AgentScreenState.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Views/Agent/AgentScreenView.h"
#include "Corvane/Views/Conversation/ConversationScreen.h"
#include "Corvane/Views/Shell/RootToolbar.h"

namespace corvane {

namespace {

// A titled screen for an item no entry builds.
class StandInScreen final : public QWidget {
public:
    explicit StandInScreen(const SidebarItem& item) : title_(itemTitle(item)) {
        setObjectName(QStringLiteral("screen:") + title_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = appearanceOf(this);
        const AgentTheme& t = themeOf(this);
        p.setFont(Fonts::font(Metrics::Type::largeTitle, Weight::bold, t.displayFont));
        p.setPen(t.text.in(a));
        p.drawText(QRectF(28, 20, width() - 56, 44), Qt::AlignLeft | Qt::AlignVCenter, title_);
    }

private:
    QString title_;
};

QWidget* agentScreen(const SidebarItem& item, AppModel& model) {
    auto* state = new AgentScreenState(model.store(item.agentID), [&model](const std::string& id) { model.openSession(id); });
    auto* view = new AgentScreenView(*state);
    state->setParent(view);
    QObject::connect(state, &AgentScreenState::changed, view, &AgentScreenView::refresh);
    return view;
}

}  // namespace

QString itemTitle(const SidebarItem& item) {
    switch (item.kind) {
        case SidebarItem::Kind::overview:
            return QStringLiteral("Overview");
        case SidebarItem::Kind::usage:
            return QStringLiteral("Usage");
        case SidebarItem::Kind::settings:
            return QStringLiteral("Settings");
        case SidebarItem::Kind::agent:
            break;
    }
    return QString::fromStdString(ludrel::defaultDescriptor(item.agentID).name);
}

std::shared_ptr<const ScreenRegistry> ScreenRegistry::standard() {
    auto registry = std::make_shared<ScreenRegistry>();
    registry->add(SidebarItem::Kind::agent, agentScreen);
    registry->conversation = makeConversationScreen;
    return registry;
}

void ScreenRegistry::add(SidebarItem::Kind kind, Builder builder) { builders_[kind] = std::move(builder); }

QWidget* ScreenRegistry::build(const SidebarItem& item, AppModel& model) const {
    auto it = builders_.find(item.kind);
    QWidget* w = it != builders_.end() && it->second ? it->second(item, model) : nullptr;
    if (!w) w = new StandInScreen(item);
    setThemeOverride(w, &selectionTheme(item));
    return w;
}

}  // namespace corvane
