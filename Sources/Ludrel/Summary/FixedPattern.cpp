/*
 * Compiles an ICU expression once and runs it over UTF-8 in place. Both search and matches go
 * through forMatches, which wraps the text in a UText, points this thread's matcher at it and
 * hands byte offsets to a callback until the callback says stop. The compiled pattern is shared
 * between threads and only read, while the matcher, which holds the state of a search, belongs to
 * one thread.
 */
#include "Ludrel/Summary/FixedPattern.h"
#include "Ludrel/Summary/UTextCloser.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cstdlib>
#include <unordered_map>
#include <cstdio>

namespace ludrel {

// Defined here so that the header needs no ICU includes.
struct FixedPattern::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// Runs `each` over the matches of `pattern` in `text`; `each` returns false to stop. Each thread
// keeps one matcher per pattern, and the text is wrapped in place, so a search allocates nothing.
template <class Each>
void forMatches(const icu::RegexPattern& pattern, std::string_view text, Each each) {
    // Keyed by the pattern's address, and an entry stays until its thread ends, so a pattern has
    // to outlive its use on every thread that searched it.
    thread_local std::unordered_map<const icu::RegexPattern*, std::unique_ptr<icu::RegexMatcher>> matchers;
    UErrorCode status = U_ZERO_ERROR;
    UText input = UTEXT_INITIALIZER;
    utext_openUTF8(&input, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return;
    std::unique_ptr<UText, UTextCloser> closer(&input);
    auto& matcher = matchers[&pattern];
    if (!matcher) {
        matcher.reset(pattern.matcher(status));
        if (U_FAILURE(status) || !matcher) {
            matcher.reset();
            return;
        }
    }
    matcher->reset(&input);
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int64_t begin = matcher->start64(status);
        const int64_t end = matcher->end64(status);
        // Leaves by break and not by return, so the matcher is still detached from the text below.
        if (U_FAILURE(status)) break;
        if (!each(static_cast<std::size_t>(begin), static_cast<std::size_t>(end))) break;
    }
    // The matcher must not keep the text, which goes away with this call.
    UErrorCode ignored = U_ZERO_ERROR;
    UText empty = UTEXT_INITIALIZER;
    utext_openUTF8(&empty, "", 0, &ignored);
    matcher->reset(&empty);
    utext_close(&empty);
}

}  // namespace

FixedPattern::FixedPattern(std::string_view pattern) : compiled_(std::make_unique<Compiled>()) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    compiled_->pattern.reset(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))), 0,
        where, status));
    if (U_FAILURE(status) || !compiled_->pattern) {
        std::fprintf(stderr, "fixed pattern does not compile (%s at offset %d)\n", u_errorName(status), where.offset);
        std::abort();
    }
}

// Defaulted here, where Compiled is complete; unique_ptr could not delete the incomplete type the
// header declares.
FixedPattern::~FixedPattern() = default;

bool FixedPattern::search(std::string_view text) const {
    bool found = false;
    forMatches(*compiled_->pattern, text, [&](std::size_t, std::size_t) {
        found = true;
        // One match settles the answer, so the search stops at the first.
        return false;
    });
    return found;
}

std::vector<std::pair<std::size_t, std::size_t>> FixedPattern::matches(std::string_view text) const {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    forMatches(*compiled_->pattern, text, [&](std::size_t b, std::size_t e) {
        out.emplace_back(b, e);
        return true;
    });
    return out;
}

}  // namespace ludrel
