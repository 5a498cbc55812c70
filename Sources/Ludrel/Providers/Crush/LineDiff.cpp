/*
 * Splits both texts into lines, trims what they share at either end, and compares the middles
 * through a table of common subsequence lengths, which one walk from the top turns into runs of
 * removed and added lines. Lines stay views into the two arguments until a hunk is joined into
 * strings of its own.
 */
#include "Ludrel/Providers/Crush/LineDiff.h"

#include <algorithm>

namespace ludrel::LineDiff {

namespace {

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t from = 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', from)) {
        out.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    // Pushed even when empty: "a\n" gives "a" and "", and an empty text gives one empty line, so
    // joined() can restore the final line feed.
    out.push_back(text.substr(from));
    return out;
}

std::string joined(const std::vector<std::string_view>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\n';
        out += parts[i];
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> hunks(std::string_view before, std::string_view after) {
    const std::vector<std::string_view> a = lines(before), b = lines(after);
    size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    size_t suffix = 0;
    // Bounded by what the prefix left, so no line counts twice: "a" against "a\na" has prefix 1
    // and suffix 0, leaving one added line.
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    const std::vector<std::string_view> A(a.begin() + prefix, a.end() - suffix), B(b.begin() + prefix, b.end() - suffix);
    const size_t c = A.size(), e = B.size();
    std::vector<std::pair<std::string, std::string>> out;
    if (c == 0 && e == 0) return out;
    if (c == 0 || e == 0 || static_cast<int64_t>(c) * static_cast<int64_t>(e) > cellCap) {
        out.emplace_back(joined(A), joined(B));
        return out;
    }

    // L[i][j]: the longest common subsequence of A[i..] and B[j..].
    const size_t width = e + 1;
    std::vector<uint32_t> L((c + 1) * width, 0);
    // Runs backwards because a cell needs those below it and to its right.
    for (size_t i = c; i-- > 0;)
        for (size_t j = e; j-- > 0;)
            L[i * width + j] = A[i] == B[j] ? L[(i + 1) * width + j + 1] + 1
                                            : std::max(L[(i + 1) * width + j], L[i * width + j + 1]);

    std::vector<std::string_view> removed, added;
    auto close = [&] {
        if (!removed.empty() || !added.empty()) out.emplace_back(joined(removed), joined(added));
        removed.clear();
        added.clear();
    };
    size_t i = 0, j = 0;
    while (true) {
        if (i < c && j >= e) {
            removed.push_back(A[i++]);
        } else if (i < c && j < e && A[i] == B[j]) {
            close();
            ++i;
            ++j;
        } else if (i >= c && j >= e) {
            close();
            break;
        } else if (i >= c) {
            added.push_back(B[j++]);
        } else if (L[i * width + j + 1] >= L[(i + 1) * width + j]) {
            // A tie takes the added line first: x, y against y, x gives ("", "y"), then ("y", "").
            added.push_back(B[j++]);
        } else {
            removed.push_back(A[i++]);
        }
    }
    return out;
}

}  // namespace ludrel::LineDiff
