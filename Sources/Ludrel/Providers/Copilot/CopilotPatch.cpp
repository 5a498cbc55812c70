/*
 * Cuts patch text into file operations in one pass over its lines. At most one section is open at
 * a time: an opening marker starts it, later lines gather in it, and close turns it into an
 * operation. Each marker that ends a section, and the end of the text, goes through close.
 */
#include "Ludrel/Providers/Copilot/CopilotPatch.h"

#include "Ludrel/Providers/Kit/PatchEnvelope.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CopilotPatch {

namespace {

using namespace PatchEnvelope;

struct Section {
    // Lines are views into the text given to parse, so they are joined into the body before parse
    // returns.
    FileOp op;
    std::vector<std::string_view> lines;
};

void close(std::optional<Section>& open, std::vector<FileOp>& out) {
    if (!open) return;
    const bool stripPlus = open->op.kind == FileOp::Kind::add;
    std::string& body = open->op.body;
    for (size_t i = 0; i < open->lines.size(); ++i) {
        std::string_view line = open->lines[i];
        // Only one plus goes: "++x" in an addition becomes "+x", and a line without one is kept
        // whole.
        if (stripPlus && line.starts_with('+')) line.remove_prefix(1);
        if (i) body += '\n';
        body += line;
    }
    if (!open->op.path.empty()) out.push_back(std::move(open->op));
    open.reset();
}

std::string trimmedRest(std::string_view line, std::string_view prefix) {
    return std::string(TextClean::trimSpaces(line.substr(prefix.size())));
}

}  // namespace

std::vector<FileOp> parse(std::string_view text) {
    std::vector<FileOp> out;
    std::optional<Section> open;
    forEachLine(text, [&](std::string_view line) {
        auto opens = [&](std::string_view prefix, FileOp::Kind kind) {
            if (!line.starts_with(prefix)) return false;
            close(open, out);
            open.emplace();
            open->op.kind = kind;
            open->op.path = trimmedRest(line, prefix);
            return true;
        };
        // The first prefix that matches stops the chain, so a line opens one section at most.
        if (opens(kAdd, FileOp::Kind::add) || opens(kUpdate, FileOp::Kind::update) || opens(kDelete, FileOp::Kind::delete_)) {
        } else if (line.starts_with(kMove)) {
            if (open) open->op.moveTo = trimmedRest(line, kMove);
        } else if (line.starts_with(kEnd) || line.starts_with(kBegin)) {
            close(open, out);
        } else if (line.starts_with(kEndOfFile)) {
        } else if (open) {
            open->lines.push_back(line);
        }
    });
    // A patch cut off before its end marker still yields its last section.
    close(open, out);
    return out;
}

}  // namespace ludrel::CopilotPatch
