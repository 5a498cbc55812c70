#include "Corvane/Views/Shell/ConversationScreen.h"

#include "Corvane/Store/AgentStore.h"
#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/ConversationState.h"
#include "Corvane/Store/ScrollDeferral.h"
#include "Corvane/Store/SessionDigestHooks.h"
#include "Corvane/Store/SessionDocument.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Views/Conversation/ConversationView.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"

namespace corvane {

QWidget* makeConversationScreen(const ludrel::SessionSummary& session, SessionFeed& feed, const AppContext& context,
                                std::function<void(const QUrl&)> openLink) {
    SessionDocument::Services services;
    services.scheduler = context.scheduler;
    services.context = [&feed] { return feed.providerContext(); };
    ScrollDeferral* scroll = context.scroll;
    services.defer = [scroll](const QString& key, std::function<void()> work) {
        if (scroll) scroll->afterScroll(key, std::move(work));
        else work();
    };
    services.digest = sessionDigestHooks();
    auto* doc = new SessionDocument(session.id(), std::move(services));
    AgentStore& store = feed.store(session.agent());
    auto* state = new ConversationState(*doc, &store, context.prefs, session.agent(), session.sizeBytes, std::move(openLink));
    auto* view = new ConversationView(*state);
    doc->setParent(view);
    state->setParent(view);
    QObject::connect(state, &ConversationState::changed, view, &ConversationView::refresh);

    // Newer summaries of the session go to the document, which decides whether to read again.
    const std::string id = session.id();
    QObject::connect(&store, &AgentStore::sessionsChanged, doc, [doc, state, &store, id] {
        for (const ludrel::SessionSummary& s : store.sessions())
            if (s.id() == id) {
                state->setSizeBytes(s.sizeBytes);
                doc->load(s);
                return;
            }
    });
    onScreenActivityChange(view, [doc, &store, id](bool active) {
        if (!active) {
            doc->deactivate();
            return;
        }
        doc->activate();
        for (const ludrel::SessionSummary& s : store.sessions())
            if (s.id() == id) doc->load(s);
    });
    doc->load(session);
    return view;
}

}  // namespace corvane
