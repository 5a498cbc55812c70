#pragma once
// The resume point of one transcript read: which file, how far, which file it was (inode), the
// append mark of the bytes before that point, and the reader's parser state there. While the file
// is still the same file, only longer, the next read of the session takes the state back and parses
// only what was added since. The mark is the one the summary scans keep in their resume records, so
// a transcript and a summary agree on whether a log was only appended to. Cursors live in memory
// only.

#include <any>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Util/AppendMark.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

// A value-type line parser whose state a cursor can keep: it takes the decoded JSON objects of a
// log one by one and gives the transcript of what it has taken so far. Copies continue on their
// own, so a cursor can keep one copy while another reads on.
template <class P>
concept LineTranscriptParser = std::copyable<P> && requires(P& parser, const P& cparser, const JSONObject& object) {
    parser.ingest(object);
    { cparser.transcript() } -> std::convertible_to<Transcript>;
};

// An immutable value. Copies share the stored state, which no one changes.
class TranscriptCursor {
public:
    // Takes the append mark of `path` at `offset` (absent when the file cannot be read that far).
    // `state` is the parser exactly as it stood after consuming the file up to `offset`. `inode`
    // comes from the fingerprint taken before the read, 0 when there was none.
    template <class State>
    TranscriptCursor(std::string path, int64_t offset, uint64_t inode, State state)
        : TranscriptCursor(std::move(path), offset, inode, std::make_shared<const std::any>(std::move(state))) {}

    const std::string& path() const { return path_; }
    int64_t offset() const { return offset_; }
    uint64_t inode() const { return inode_; }
    const std::optional<AppendMark>& mark() const { return mark_; }

    // A copy of the state when this cursor can resume the read of `path`: the same path (byte for
    // byte), a state of type State, and a file that can be examined, has the cursor's inode, is at
    // least `offset` long and whose mark at `offset` equals the cursor's (its first bytes and the
    // bytes right before `offset` are unchanged). Otherwise absent, and the caller reads the file
    // afresh from 0; so does a cursor whose mark could not be taken.
    template <class State>
    std::optional<State> resumable(std::string_view path) const {
        if (path != path_) return std::nullopt;
        const State* state = std::any_cast<State>(state_.get());
        if (!state || !fileStillMatches()) return std::nullopt;
        return *state;
    }

    // Whether the file at `path` is still the one read, at least `offset` long, with the tail before
    // `offset` unchanged: a read given this cursor continues instead of starting over.
    bool fileStillMatches() const;

private:
    TranscriptCursor(std::string path, int64_t offset, uint64_t inode, std::shared_ptr<const std::any> state);

    std::string path_;
    int64_t offset_ = 0;
    uint64_t inode_ = 0;
    std::optional<AppendMark> mark_;
    std::shared_ptr<const std::any> state_;
};

}  // namespace ludrel
