#pragma once
// Text with styled runs, the form inline Markdown and highlighted code take between being made (on
// any thread, then cached) and being drawn. Colours are theme roles, not colours, so one result
// serves both appearances; `toHtml` resolves them for the label that shows the text.

#include <QColor>
#include <QString>
#include <cstdint>
#include <vector>

#include "CorvaneTheme/Appearance.h"

namespace corvane {

class AgentTheme;

// A colour by its role in the theme. `typeName` is the theme's last gradient colour, or accent2 when
// it has none; the two mark tones are fixed (black on yellow) in every theme.
enum class Tone : std::uint8_t { inherit, text, text2, accent, accent2, typeName, success, muted, inset, markText, markFill };

struct TextStyle {
    enum class Face : std::uint8_t { inherit, mono, semibold };
    Tone foreground = Tone::inherit;
    Tone background = Tone::inherit;
    Face face = Face::inherit;
    double size = 0;  // points; 0 keeps the size of the surrounding text
    bool emphasis = false;
    bool strike = false;
    bool underline = false;
    QString link;  // the destination of a link as written

    bool operator==(const TextStyle&) const = default;
};

struct StyledRun {
    int start = 0;   // UTF-16 units
    int length = 0;  // UTF-16 units
    TextStyle style;
    bool operator==(const StyledRun&) const = default;
};

// Runs cover the text without gaps, in order.
struct StyledText {
    QString text;
    std::vector<StyledRun> runs;

    static StyledText plain(const QString& text, const TextStyle& style = {});
    // Gives [start, start + length) the style `change` makes of each run's style there.
    template <class Change>
    void restyle(int start, int length, Change&& change);
    bool operator==(const StyledText&) const = default;
};

QColor toneColor(Tone tone, const AgentTheme& theme, Appearance appearance);

// Rich text for a label: whitespace kept, runs in their resolved colours and faces, links as anchors
// whose target is the destination as written (the label decides what may open).
QString toHtml(const StyledText& text, const AgentTheme& theme, Appearance appearance);

template <class Change>
void StyledText::restyle(int start, int length, Change&& change) {
    const int end = start + length;
    std::vector<StyledRun> out;
    out.reserve(runs.size() + 2);
    for (const StyledRun& r : runs) {
        const int rEnd = r.start + r.length;
        if (rEnd <= start || r.start >= end) {
            out.push_back(r);
            continue;
        }
        if (r.start < start) out.push_back({r.start, start - r.start, r.style});
        const int a = std::max(r.start, start), b = std::min(rEnd, end);
        StyledRun mid{a, b - a, r.style};
        change(mid.style);
        out.push_back(mid);
        if (rEnd > end) out.push_back({end, rEnd - end, r.style});
    }
    runs = std::move(out);
}

}  // namespace corvane
