#pragma once
// How a scripted run reads its step list: "a,b:c" is split at every comma into steps and each step at
// every colon into its word and arguments. Empty pieces are dropped ("a,,b," is two steps, "search::abc"
// has one argument) and nothing is trimmed, so " overview" or "Overview" name no word. Numbers in
// arguments are plain decimal text: leading or trailing spaces, or anything after the number, make
// them unreadable, and the step then takes its default.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "Ludrel/Model/AgentID.h"

namespace corvane {

struct ScriptStep {
    QString text;       // the whole step, colons included: the current step's name
    QString word;       // empty for a step made only of colons
    QStringList args;

    static ScriptStep parse(const QString& text);
    // The list of steps, in order.
    static std::vector<ScriptStep> split(const QString& list);

    // The base name of the step's capture files: the text with every ":" turned into "-".
    QString captureName() const;
    // The argument at `index` (from 0), none when the step has fewer.
    std::optional<QString> arg(int index) const;
    // The argument read as a decimal integer or floating-point number; none when absent or unreadable.
    std::optional<long long> count(int index) const;
    std::optional<double> number(int index) const;
    // The argument as an agent's raw identifier; none when absent or naming no agent.
    std::optional<ludrel::AgentID> agent(int index) const;
};

// A whole text read as a decimal number (no spaces around it, finite); none otherwise.
std::optional<double> readDecimal(const QString& text);
std::optional<long long> readInteger(const QString& text);

}  // namespace corvane
