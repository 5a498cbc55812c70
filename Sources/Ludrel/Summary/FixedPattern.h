#pragma once
// A fixed regular expression in ICU syntax (free-spacing mode, scoped flags, Unicode \b \s \w),
// compiled once where it is declared and only read afterwards, searched over UTF-8 text without
// converting it. Any thread may search one pattern at the same time.

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace ludrel {

class FixedPattern {
public:
    // `pattern` must compile: a fixed text of this program, so a fault aborts at first use.
    explicit FixedPattern(std::string_view pattern);
    ~FixedPattern();
    FixedPattern(const FixedPattern&) = delete;
    FixedPattern& operator=(const FixedPattern&) = delete;

    // Whether the pattern matches anywhere in the text.
    bool search(std::string_view text) const;
    // Every match, as byte ranges [begin, end) of the text, in order.
    std::vector<std::pair<std::size_t, std::size_t>> matches(std::string_view text) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

}  // namespace ludrel
