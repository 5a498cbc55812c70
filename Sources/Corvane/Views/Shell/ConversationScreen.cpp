/*
 * Creates the conversation's state and view for one session and connects them: a change of the
 * state refreshes the view, and a change of the agent's sessions hands the state the latest size.
 */
#include "Corvane/Views/Shell/ConversationScreen.h"

#include "Corvane/Store/AgentStore.h"
#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/ConversationState.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/SessionScreenModel.h"
#include "Corvane/Views/Conversation/ConversationView.h"

namespace corvane {

QWidget* makeConversationTab(SessionScreenModel& screen, SessionFeed& feed, const AppContext& context,
                             std::function<void(const QUrl&)> openLink) {
    const ludrel::SessionSummary& session = *screen.snapshot().session;
    AgentStore& store = feed.store(session.agent());
    auto* state = new ConversationState(screen.document(), &store, context.prefs, session.agent(), session.sizeBytes,
                                        std::move(openLink));
    auto* view = new ConversationView(*state);
    // The view owns the state, so deleting the tab ends both connections too.
    state->setParent(view);
    QObject::connect(state, &ConversationState::changed, view, &ConversationView::refresh);
    // Copied by value, since the lambda below runs long after the summary reference may have gone
    // stale.
    const std::string id = session.id();
    QObject::connect(&store, &AgentStore::sessionsChanged, state, [state, &feed, id] {
        if (const ludrel::SessionSummary* s = feed.session(id)) state->setSizeBytes(s->sizeBytes);
    });
    return view;
}

}  // namespace corvane
