#include "Corvane/Views/Markdown/InlineMD.h"

#include "Ludrel/Util/TextFold.h"
#include "Corvane/Views/Components/InlineText.h"

namespace corvane {
namespace InlineMD {

StyledText render(const QString& source, double baseSize, const std::optional<QString>& highlight) {
    StyledText out;
    std::vector<InlineRun> runs = InlineMarkdown::parse(source);
    for (const InlineRun& r : runs) {
        TextStyle st;
        if (r.code) {
            st.face = TextStyle::Face::mono;
            st.size = baseSize - 1;
            st.foreground = Tone::accent;
            st.background = Tone::inset;
        }
        // Strong wins over the code face (a code span in strong text is semibold, in code colours).
        if (r.strong) {
            st.face = TextStyle::Face::semibold;
            st.size = baseSize;
        }
        st.emphasis = r.emphasis;
        st.strike = r.strike;
        if (!r.target.isEmpty()) {
            st.link = r.target;
            st.foreground = Tone::accent;
            st.underline = true;
        }
        out.runs.push_back({int(out.text.size()), int(r.text.size()), st});
        out.text += r.text;
    }
    if (highlight && !highlight->isEmpty()) mark(out, *highlight);
    return out;
}

namespace {

// The folded scalars of a UTF-16 text, each with the source range of the scalar it came from.
struct Folded {
    std::u32string chars;
    std::vector<int> from;  // source start of each folded scalar
    std::vector<int> to;    // source end of each folded scalar
};

Folded foldWithMap(const QString& text) {
    Folded f;
    f.chars.reserve(size_t(text.size()));
    std::u32string one;
    const int n = int(text.size());
    for (int i = 0; i < n;) {
        char32_t c = text[i].unicode();
        int len = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            len = 2;
        }
        one.clear();
        ludrel::TextFold::appendFolded(c, one);
        for (char32_t x : one) {
            f.chars += x;
            f.from.push_back(i);
            f.to.push_back(i + len);
        }
        if (one.empty() && !f.to.empty()) f.to.back() = i + len;  // a dropped mark belongs to the scalar before it
        i += len;
    }
    return f;
}

std::u32string foldTerm(const QString& term) { return foldWithMap(term).chars; }

}  // namespace

std::vector<std::pair<int, int>> occurrences(const QString& text, const QString& term, int limit) {
    std::vector<std::pair<int, int>> out;
    if (term.isEmpty() || text.isEmpty()) return out;
    const std::u32string needle = foldTerm(term);
    if (needle.empty()) return out;
    const Folded hay = foldWithMap(text);
    std::size_t pos = 0;
    while (int(out.size()) < limit) {
        std::size_t at = hay.chars.find(needle, pos);
        if (at == std::u32string::npos) break;
        std::size_t last = at + needle.size() - 1;
        int start = hay.from[at], end = hay.to[last];
        // A scalar that folds to several (ß to ss) is marked whole; never mark into a previous mark.
        if (!out.empty() && start < out.back().first + out.back().second) start = out.back().first + out.back().second;
        if (end > start) out.emplace_back(start, end - start);
        pos = last + 1;
    }
    return out;
}

void mark(StyledText& text, const QString& term) {
    for (auto [start, length] : occurrences(text.text, term)) {
        text.restyle(start, length, [](TextStyle& st) {
            st.foreground = Tone::markText;
            st.background = Tone::markFill;
        });
    }
}

}  // namespace InlineMD
}  // namespace corvane
