#pragma once
// The conversation of one session as a widget another screen hosts (the session screen, the
// dashboard's session stand-in): its session document over the application's reader context,
// scheduler and scroll deferral, kept current from the agent store's session list, marked inactive
// while its kept screen is hidden, and the conversation state and view over it. It is the wiring of the
// feed and the context to the conversation's narrow model, so it lives with the registry, not with the view.

#include <QUrl>
#include <QWidget>
#include <functional>

#include "Ludrel/Model/SessionSummary.h"

namespace corvane {

class SessionFeed;
struct AppContext;

// `feed` and `context` (its scheduler and settings set) outlive the widget; `openLink` opens a link of
// the application's scheme that the conversation shows.
QWidget* makeConversationScreen(const ludrel::SessionSummary& session, SessionFeed& feed, const AppContext& context,
                                std::function<void(const QUrl&)> openLink);

}  // namespace corvane
