/*
 * Gathers the document, the live states and the display switches into one snapshot for the view.
 * Signals from all three sources lead to the same recompute, which rebuilds the snapshot, compares
 * it with the last one and emits only on a difference. The store and the settings may each be
 * null: without a store the session never counts as working, and without settings the switches
 * live in this object.
 */
#include "Corvane/Store/ConversationState.h"

#include "Corvane/Store/AgentStore.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionDocument.h"

namespace corvane {

ConversationState::ConversationState(SessionDocument& doc, const AgentStore* store, Preferences* prefs,
                                     ludrel::AgentID agent, int64_t sizeBytes, std::function<void(const QUrl&)> openLink,
                                     QObject* parent)
    : QObject(parent), doc_(doc), store_(store), prefs_(prefs), openLink_(std::move(openLink)) {
    snapshot_.agent = agent;
    snapshot_.sessionID = doc.id();
    snapshot_.sizeBytes = sizeBytes;
    connect(&doc_, &SessionDocument::changed, this, &ConversationState::recompute);
    if (store_) connect(store_, &AgentStore::liveChanged, this, &ConversationState::recompute);
    if (prefs_)
        connect(prefs_, &Preferences::changed, this, [this](const QString& key) {
            // Other settings don't reach the snapshot, so their changes are skipped.
            if (key.startsWith(QLatin1String("conv."))) recompute();
        });
    // Fills the snapshot before a caller can read it.
    recompute();
}

void ConversationState::recompute() {
    // Starting from a copy carries over the agent, session id and size, which no source below
    // supplies.
    Snapshot s = snapshot_;
    s.hasTranscript = doc_.transcript().has_value();
    s.itemCount = s.hasTranscript ? int64_t(doc_.transcript()->items.size()) : 0;
    s.rows = doc_.sharedRows();
    s.version = doc_.version();
    s.loading = doc_.loading();
    s.error = doc_.error();
    s.working = false;
    if (store_) {
        // A session with no live entry counts as not working.
        auto it = store_->live().find(s.sessionID);
        s.working = it != store_->live().end() && ludrel::isWorking(it->second);
    }
    s.declutter = prefs_ ? prefs_->convDeclutter() : declutter_;
    s.showThinking = prefs_ ? prefs_->convThinking() : thinking_;
    s.newestFirst = prefs_ ? prefs_->convNewestFirst() : newestFirst_;
    // Rows are compared by pointer, not content, so a new list with equal rows still counts as a
    // change.
    const bool moved = s.hasTranscript != snapshot_.hasTranscript || s.itemCount != snapshot_.itemCount ||
                       s.rows != snapshot_.rows || s.version != snapshot_.version || s.loading != snapshot_.loading ||
                       s.error != snapshot_.error || s.working != snapshot_.working || s.declutter != snapshot_.declutter ||
                       s.showThinking != snapshot_.showThinking || s.newestFirst != snapshot_.newestFirst ||
                       s.sizeBytes != snapshot_.sizeBytes;
    // Stored before the signal, so a slot that calls snapshot() sees the new values.
    snapshot_ = std::move(s);
    if (moved) Q_EMIT changed();
}

void ConversationState::setDeclutter(bool on) {
    if (prefs_) prefs_->setConvDeclutter(on);
    else declutter_ = on;
    // Needed without settings, where no signal arrives; if the settings' signal has already run a
    // recompute, this one finds no difference and stays silent.
    recompute();
}
void ConversationState::setShowThinking(bool on) {
    if (prefs_) prefs_->setConvThinking(on);
    else thinking_ = on;
    recompute();
}
void ConversationState::setNewestFirst(bool on) {
    if (prefs_) prefs_->setConvNewestFirst(on);
    else newestFirst_ = on;
    recompute();
}
void ConversationState::openAppLink(const QUrl& url) {
    if (openLink_) openLink_(url);
}
// The size comes from outside and recompute only copies it, so this emits by itself, even for an
// unchanged value.
void ConversationState::setSizeBytes(int64_t bytes) {
    snapshot_.sizeBytes = bytes;
    Q_EMIT changed();
}

}  // namespace corvane
