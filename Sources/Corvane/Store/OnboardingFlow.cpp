/*
 * Keeps the onboarding's step and choices, signalling only real changes, and applies the choices
 * through the effects interface when the user finishes. Nothing takes effect while the user is
 * still choosing: finish is the one place that calls the effects. The copy functions below are
 * independent of the flow and build their sentences from counts and the agent's descriptor and
 * traits.
 */
#include "Corvane/Store/OnboardingFlow.h"

#include "Corvane/Store/LimitsConsentText.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

OnboardingFlow::OnboardingFlow(QObject* parent) : QObject(parent) {}

void OnboardingFlow::setStep(Step step) {
    if (step == step_) return;
    step_ = step;
    Q_EMIT stepChanged();
}

void OnboardingFlow::setChoices(const OnboardingChoices& choices) {
    if (choices == choices_) return;
    choices_ = choices;
    Q_EMIT choicesChanged();
}

void OnboardingFlow::forward() {
    if (step_ == Step::welcome) setStep(Step::setup);
}

void OnboardingFlow::back() {
    if (step_ == Step::setup) setStep(Step::welcome);
}

// A failed retention write doesn't stop the rest: its sentences are collected and the remaining
// effects still run. The flow itself is left unchanged.
std::vector<QString> OnboardingFlow::finish(bool askedConsent, bool offeredRetention, OnboardingEffects& effects) const {
    std::vector<QString> failures;
    if (askedConsent) effects.setKeychainConsent(choices_.liveLimits);
    if (offeredRetention)
        for (QString& s : effects.applyRetention(choices_.keepDays)) failures.push_back(std::move(s));
    effects.setOpenAtLogin(choices_.openAtLogin);
    effects.setNotifications(choices_.notifications);
    // Has to stay last: it starts a reading of the live limits, which depends on the consent
    // recorded above.
    effects.markOnboarded();
    return failures;
}

QString OnboardingCopy::emptyHint() {
    return QStringLiteral("Tovarin shows an agent as soon as you use it. These are the ones it reads:");
}

QString OnboardingCopy::found(int count) {
    if (count == 0) return QStringLiteral("No coding agents on this computer yet");
    return QStringLiteral("Found ") + QString::number(count) + (count == 1 ? QStringLiteral(" agent") : QStringLiteral(" agents")) +
           QStringLiteral(" on this computer");
}

QString OnboardingCopy::agentLine(int sessions, int accounts, bool reading) {
    QString line;
    // The "reading…" text appears only while there is nothing to count; once one session is known,
    // its count is shown even if reading goes on. So 0 sessions while reading gives "reading…",
    // and 12 sessions with 3 accounts gives "12 sessions · 3 accounts".
    if (sessions < 1) line = reading ? QStringLiteral("reading…") : QStringLiteral("no sessions yet");
    else line = QString::number(sessions) + (sessions == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"));
    if (accounts > 1) line += QStringLiteral(" · ") + QString::number(accounts) + QStringLiteral(" accounts");
    return line;
}

QString OnboardingCopy::keychainNote(ludrel::AgentID agent, int accounts) {
    const ludrel::AgentDescriptor& card = ludrel::defaultDescriptor(agent);
    const ludrel::AgentTraits& traits = ludrel::agentTraits(agent);
    const QString file = QString::fromStdString(traits.consentLoginFile);
    const QString vendor = QString::fromStdString(card.vendor);
    // Zero accounts share the singular wording, which names one login path. From two accounts on,
    // no single path fits, so the sentence gives the count and just the login file.
    if (accounts < 2)
        return QStringLiteral("Tovarin reads ") + QString::fromStdString(card.name) + QStringLiteral("'s login from ") +
               LimitsConsentText::loginPath(agent) + QStringLiteral(" or the Secret Service, only to ask ") + vendor +
               QStringLiteral(" for your usage.");
    return QStringLiteral("Tovarin reads the login of each of your ") + QString::number(accounts) + QStringLiteral(" ") +
           QString::fromStdString(card.shortName) + QStringLiteral(" accounts from its ") + file +
           QStringLiteral(" or the Secret Service, only to ask ") + vendor + QStringLiteral(" for its usage.");
}

}  // namespace corvane
