/*
 * Flattens one session into a single JSON object on one line. The digest is built first, then one
 * pass over the transcript gathers prompts and shell commands, and one over the artifacts gathers
 * the work files. The same digest then fills the "digest" object and shapes the request text, so
 * the two agree.
 */
#include "Ludrel/Summary/DigestReport.h"

#include <nlohmann/json.hpp>

#include "Ludrel/Summary/SessionDigest.h"
#include "Ludrel/Summary/ShellCalls.h"
#include "Ludrel/Summary/SummaryPrompts.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

using nlohmann::json;

std::string digestLine(const SessionSummary& session, const Transcript& transcript, const ArtifactReport& artifacts) {
    const SessionDigest d = SessionDigest::build(session, &transcript, &artifacts, std::nullopt);
    // Started as arrays because a default json value is null; a session without prompts must print
    // [] here.
    json prompts = json::array(), files = json::array(), commands = json::array();
    for (const auto& item : transcript.items) {
        // Leaving words such as "exit" are kept in this list, so it can be longer than turnCount,
        // which leaves them out.
        if (item.kind == TranscriptItem::Kind::user && (!TextClean::trim(item.text).empty() || !item.images.empty()))
            prompts.push_back(item.text);
        if (ShellCalls::isShellCall(item)) commands.push_back(ShellCalls::commandText(item));
    }
    for (const auto& a : artifacts.artifacts)
        if (a.kind == ArtifactKind::work) files.push_back(a.path);

    // Writes null for a missing value, so the key is still present for whoever reads the line.
    auto optional = [](const auto& v) { return v ? json(*v) : json(nullptr); };
    json digest = json::object();
    digest["ask"] = optional(d.ask);
    digest["lastAsk"] = optional(d.lastAsk);
    digest["prompts"] = d.prompts;
    digest["lastReply"] = optional(d.lastReply);
    digest["unanswered"] = d.unanswered;
    digest["note"] = d.note ? json(d.note->text) : json(nullptr);
    if (d.files) {
        digest["files"] = json{{"changed", d.files->changed}, {"created", d.files->created}, {"deleted", d.files->deleted},
                               {"added", d.files->added}, {"removed", d.files->removed}, {"top", d.files->top}};
    } else {
        digest["files"] = nullptr;
    }
    if (d.tests) {
        digest["tests"] = json{{"runs", d.tests->runs}, {"lastPassed", optional(d.tests->lastPassed)}};
    } else {
        digest["tests"] = nullptr;
    }
    digest["turnCount"] = d.turnCount;
    digest["fitsOnDevice"] = d.fitsOnDevice;
    digest["stateKey"] = d.stateKey;

    json line = json::object();
    line["id"] = session.id();
    line["prompts"] = std::move(prompts);
    line["files"] = std::move(files);
    line["commands"] = std::move(commands);
    line["digest"] = std::move(digest);
    line["request"] = SummaryPrompts::briefPrompt(session, transcript, d, defaultDescriptor(session.agent()).name,
                                                  SummaryPrompts::briefLimit);
    // An indent of -1 keeps the output on one line. The replace handler swaps invalid UTF-8 for
    // U+FFFD; the default handler would throw on it.
    return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace ludrel
