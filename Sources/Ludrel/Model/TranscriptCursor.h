#pragma once
// The resume point of one transcript read: which file, how far, which file it was (inode), the
// append mark of the bytes before that point, and the reader's parser state there. While the file
// is still the same file, only longer, the next read of the session takes the state back and parses
// only what was added since. The mark is the one the summary scans keep in their resume records, so
// a transcript and a summary agree on whether a log was only appended to. Cursors live in memory
// only.

#include <any>
#include <atomic>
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

// A value whose copies share the stored state. The state is never changed; it is handed over once,
// without a copy, to the read that continues from a cursor holding it alone (`take`).
class TranscriptCursor {
public:
    // Takes the append mark of `path` at `offset` (absent when the file cannot be read that far).
    // `state` is the parser exactly as it stood after consuming the file up to `offset`. `inode`
    // comes from the fingerprint taken before the read, 0 when there was none.
    template <class State>
    TranscriptCursor(std::string path, int64_t offset, uint64_t inode, State state)
        : TranscriptCursor(std::move(path), offset, inode, std::make_shared<Held>(std::move(state))) {}

    const std::string& path() const { return path_; }
    int64_t offset() const { return offset_; }
    uint64_t inode() const { return inode_; }
    const std::optional<AppendMark>& mark() const { return mark_; }

    // A copy of the state when this cursor can resume the read of `path`: the same path (byte for
    // byte), a state of type State not handed over yet, and a file that can be examined, has the
    // cursor's inode, is at least `offset` long and whose mark at `offset` equals the cursor's (its
    // first bytes and the bytes right before `offset` are unchanged). Otherwise absent, and the caller
    // reads the file afresh from 0; so does a cursor whose mark could not be taken.
    template <class State>
    std::optional<State> resumable(std::string_view path) const {
        const State* state = usable<State>(path);
        if (!state) return std::nullopt;
        return *state;
    }

    // The state for the read that continues from this cursor, under the same conditions. A cursor
    // that is the only holder of its state hands it over without copying it and is spent: given to
    // a later read, it makes that read start afresh. A cursor sharing its state with copies gives a
    // copy. Parser states hold every item read so far, so the read of a growing log given the one
    // cursor its owner kept copies nothing. One thread at a time uses one cursor object.
    template <class State>
    std::optional<State> take(std::string_view path) const {
        State* state = usable<State>(path);
        if (!state) return std::nullopt;
        if (state_.use_count() == 1 && !state_->spent.exchange(true)) return std::move(*state);
        return *state;
    }

    // Whether the file at `path` is still the one read, at least `offset` long, with the tail before
    // `offset` unchanged: a read given this cursor continues instead of starting over.
    bool fileStillMatches() const;

private:
    struct Held {
        template <class State>
        explicit Held(State state) : state(std::move(state)) {}
        std::any state;
        std::atomic<bool> spent{false};
    };

    TranscriptCursor(std::string path, int64_t offset, uint64_t inode, std::shared_ptr<Held> state);

    template <class State>
    State* usable(std::string_view path) const {
        if (path != path_ || state_->spent) return nullptr;
        State* state = std::any_cast<State>(&state_->state);
        if (!state || !fileStillMatches()) return nullptr;
        return state;
    }

    std::string path_;
    int64_t offset_ = 0;
    uint64_t inode_ = 0;
    std::optional<AppendMark> mark_;
    std::shared_ptr<Held> state_;
};

}  // namespace ludrel
