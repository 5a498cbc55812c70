/*
 * Cuts a step list into steps and converts their arguments on request. split hands each
 * comma-separated piece to parse, which keeps the whole text beside its word and arguments. The
 * typed getters go through arg for the bounds check, so count and number give nullopt both for a
 * missing argument and for one the strict readers below refuse.
 */
#include "Corvane/Dev/Diagnostics/ScriptStep.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace corvane {

ScriptStep ScriptStep::parse(const QString& text) {
    ScriptStep step;
    step.text = text;
    QStringList pieces = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) {
        step.word = pieces.takeFirst();
        step.args = pieces;
    }
    return step;
}

std::vector<ScriptStep> ScriptStep::split(const QString& list) {
    std::vector<ScriptStep> steps;
    for (const QString& piece : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) steps.push_back(parse(piece));
    return steps;
}

QString ScriptStep::captureName() const {
    // Works on a copy, so text keeps its colons. Dropped empty pieces still show here:
    // "search::abc" gives "search--abc".
    QString name = text;
    return name.replace(QLatin1Char(':'), QLatin1Char('-'));
}

std::optional<QString> ScriptStep::arg(int index) const {
    if (index < 0 || index >= args.size()) return std::nullopt;
    return args[index];
}

std::optional<long long> ScriptStep::count(int index) const {
    const auto a = arg(index);
    return a ? readInteger(*a) : std::nullopt;
}

std::optional<double> ScriptStep::number(int index) const {
    const auto a = arg(index);
    return a ? readDecimal(*a) : std::nullopt;
}

std::optional<ludrel::AgentID> ScriptStep::agent(int index) const {
    const auto a = arg(index);
    return a ? ludrel::agentIDFromRaw(a->toStdString()) : std::nullopt;
}

std::optional<double> readDecimal(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // strtod skips leading whitespace by itself, so " 5" has to be refused here; the empty check
    // must come before front().
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front()))) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(bytes.constData(), &end);
    // "2.5x" stops short of the end, "1e999" sets ERANGE, and "inf" or "nan" parse but are not
    // finite. errno is cleared first because strtod never resets it.
    if (end != bytes.constData() + bytes.size() || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<long long> readInteger(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front()))) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    // Base 10 is fixed: "010" reads as 10, and "0x10" stops at the x and is refused.
    const long long value = std::strtoll(bytes.constData(), &end, 10);
    if (end != bytes.constData() + bytes.size() || errno == ERANGE) return std::nullopt;
    return value;
}

}  // namespace corvane
