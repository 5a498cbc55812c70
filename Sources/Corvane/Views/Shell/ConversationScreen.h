#pragma once
// The Conversation tab of a session screen: the conversation state and view over the screen's own
// document, told the session's size as newer summaries arrive. It is the wiring of the feed and the
// context to the conversation's narrow model, so it lives with the registry, not with the view.

#include <QUrl>
#include <QWidget>
#include <functional>

namespace corvane {

class SessionFeed;
class SessionScreenModel;
struct AppContext;

// `screen`'s snapshot holds a session; `feed` and `context` (its settings set) outlive the widget;
// `openLink` opens a link of the application's scheme that the conversation shows.
QWidget* makeConversationTab(SessionScreenModel& screen, SessionFeed& feed, const AppContext& context,
                             std::function<void(const QUrl&)> openLink);

}  // namespace corvane
