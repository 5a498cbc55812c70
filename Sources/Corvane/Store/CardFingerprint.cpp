/*
 * Reduces a session to the values a view compares to decide on a repaint, a 64-bit hash of its
 * fields and a clock pair, and words the tip for a session whose transcript is gone. The hash
 * depends on the session alone; whatever changes with the passing of time goes through the clock
 * pair instead.
 */
#include "Corvane/Store/CardFingerprint.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "Corvane/Store/HashMix.h"
#include "CorvaneTheme/Fmt.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

// A field newly shown on a card has to be mixed in here too, or a change to it alone leaves the
// hash as it was.
uint64_t cardFingerprint(const ludrel::SessionSummary& s) {
    uint64_t h = hashText(s.id());
    h = mix64(h, hashDate(s.updatedAt));
    h = mix64(h, hashDate(s.createdAt));
    h = mix64(h, uint64_t(s.messageCount));
    h = mix64(h, uint64_t(s.promptCount));
    h = mix64(h, hashText(s.title));
    h = mix64(h, uint64_t(s.titleSource));
    for (int64_t t : {s.tokens.input, s.tokens.output, s.tokens.cacheRead, s.tokens.cacheWrite, s.tokens.reasoning})
        h = mix64(h, uint64_t(t));
    h = mix64(h, uint64_t(s.artifactCount));
    h = mix64(h, uint64_t(s.publishedCount));
    h = mix64(h, uint64_t(s.activeMs));
    h = mix64(h, hashOptional(s.gitBranch));
    h = mix64(h, hashOptional(s.cwd));
    h = mix64(h, hashOptional(s.source));
    h = mix64(h, s.models.size());
    for (const auto& [model, turns] : s.models) h = mix64(mix64(h, hashText(model)), uint64_t(turns));
    h = mix64(h, hashDate(s.removedAt));
    return h;
}

int64_t localDayNumber(double now) {
    // NaN and infinities have no day, so they give 0 before any conversion to an integer.
    if (!std::isfinite(now)) return 0;
    constexpr double referenceDate = 978307200;  // 2001-01-01 00:00 UTC
    // The clamp keeps the cast to qint64 within range for huge values.
    const auto when = QDateTime::fromSecsSinceEpoch(qint64(std::clamp(now, -1e15, 1e15)), QTimeZone::systemTimeZone());
    const double offset = when.isValid() ? when.offsetFromUtc() : 0;
    // At 23:30 UTC on 2001-01-01 the difference is 84600, day 0; with an offset of 3600 it is
    // 88200, already day 1.
    return int64_t(std::trunc((now - referenceDate + offset) / 86400));
}

CardClock cardClock(const ludrel::SessionSummary& s, double now) { return {Fmt::relative(s.updatedAt, now), localDayNumber(now)}; }

QString removedHelp(const ludrel::SessionSummary& s, const std::optional<std::string>& agentName) {
    QString text = agentName ? QString::fromStdString(*agentName) : QStringLiteral("The agent");
    text += QStringLiteral(" deleted this session's transcript");
    // Only an agent that clears out old sessions by itself is said to.
    if (ludrel::agentTraits(s.agent()).retentionSetting) text += QStringLiteral(" (it removes sessions it hasn't used for a while)");
    if (s.removedAt) text += QStringLiteral(", around ") + Fmt::day(s.removedAt);
    text += QStringLiteral(". Tovarin kept its record: title, prompts, usage and summary.");
    return text;
}

}  // namespace corvane
