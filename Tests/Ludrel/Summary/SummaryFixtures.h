#pragma once
// A small language for the transcripts of the summary tests:
//   Script s; s.user("fix it"); s.shell("npm test", "c1", 10); s.result("c1", "2 tests failed");
//   Transcript t = s.build();

#include <optional>
#include <string>

#include "Ludrel/Model/Transcript.h"

namespace ludrel::testing {

struct Script {
    TranscriptBuilder b;
    using Kind = TranscriptItem::Kind;

    Script& user(const std::string& text, std::optional<double> at = std::nullopt) {
        b.add(Kind::user, text, {.at = at});
        return *this;
    }
    Script& image() {
        b.add(Kind::user, "", {.images = {TranscriptImage{"i", "image/png", std::string("AA"), {}, {}}}});
        return *this;
    }
    Script& assistant(const std::string& text, std::optional<double> at = std::nullopt) {
        b.add(Kind::assistant, text, {.at = at});
        return *this;
    }
    // A shell call as the readers describe it; `input` is the tool input as stored (the command
    // itself when not given).
    Script& shell(const std::string& command, const std::string& id, std::optional<double> at = std::nullopt,
                  std::optional<std::string> input = std::nullopt) {
        b.add(Kind::toolCall, "", {.at = at, .toolName = "Bash", .toolCallID = id,
                                   .toolInput = input ? *input : command, .toolSummary = "$ " + command});
        return *this;
    }
    Script& result(const std::string& id, const std::string& text, bool isError = false,
                   std::optional<double> at = std::nullopt) {
        b.add(Kind::toolResult, text, {.at = at, .toolCallID = id, .isError = isError});
        return *this;
    }
    Script& system(const std::string& text, std::optional<double> at = std::nullopt) {
        b.add(Kind::system, text, {.at = at});
        return *this;
    }
    Script& recap(const std::string& text, std::optional<double> at = std::nullopt) {
        b.addRecap(text, at);
        return *this;
    }
    Transcript build() const { return b.build(); }
};

}  // namespace ludrel::testing
