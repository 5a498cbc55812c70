#pragma once
// The conversation of one session as a widget another screen hosts (the session screen, the
// dashboard's session stand-in): its session document over the application's reader context,
// scheduler and scroll deferral, kept current from the agent store's session list, marked inactive
// while its kept screen is hidden, and the conversation state and view over it. It is the wiring of the
// root state to the conversation's narrow model, so it lives with the registry, not with the view.

#include <QWidget>

#include "Ludrel/Model/SessionSummary.h"

namespace corvane {

class AppModel;

QWidget* makeConversationScreen(const ludrel::SessionSummary& session, AppModel& model);

}  // namespace corvane
