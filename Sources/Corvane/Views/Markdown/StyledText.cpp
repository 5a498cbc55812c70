/*
 * Makes styled text and turns it into rich text that a label can draw. toHtml walks the runs in
 * order, cuts each one's slice from the text and wraps it in CSS, with toneColor finding the
 * colours for the given theme and appearance. Text reaches the HTML through its runs alone, so
 * characters that no run covers would not appear.
 */
#include "Corvane/Views/Markdown/StyledText.h"

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"

namespace corvane {

StyledText StyledText::plain(const QString& text, const TextStyle& style) {
    StyledText s;
    s.text = text;
    if (!text.isEmpty()) s.runs.push_back({0, int(text.size()), style});
    return s;
}

QColor toneColor(Tone tone, const AgentTheme& t, Appearance a) {
    switch (tone) {
    // An invalid QColor means no colour of its own; toHtml tests for inherit first and leaves the
    // property out.
    case Tone::inherit: return {};
    case Tone::text: return t.text.in(a);
    case Tone::text2: return t.text2.in(a);
    case Tone::accent: return t.accent.in(a);
    case Tone::accent2: return t.accent2.in(a);
    case Tone::typeName: return t.gradientColors.empty() ? t.accent2.in(a) : t.gradientColors.back().in(a);
    case Tone::success: return t.success.in(a);
    case Tone::muted: return t.muted.in(a);
    case Tone::inset: return t.inset.in(a);
    case Tone::markText: return QColor(Qt::black);
    case Tone::markFill: {
        QColor yellow(0xFF, 0xCC, 0x00);
        yellow.setAlphaF(0.55f);
        return yellow;
    }
    }
    return {};
}

namespace {
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}
}  // namespace

QString toHtml(const StyledText& s, const AgentTheme& theme, Appearance appearance) {
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap;\">");
    for (const StyledRun& r : s.runs) {
        // The slice is cut before escaping because run offsets count raw units: a<b is 3 units
        // long, but its escaped form a&lt;b is 6.
        QString t = s.text.mid(r.start, r.length).toHtmlEscaped();
        const TextStyle& st = r.style;
        QString style;
        if (st.foreground != Tone::inherit) style += QStringLiteral("color:%1;").arg(css(toneColor(st.foreground, theme, appearance)));
        if (st.background != Tone::inherit)
            style += QStringLiteral("background-color:%1;").arg(css(toneColor(st.background, theme, appearance)));
        if (st.face == TextStyle::Face::mono) style += QStringLiteral("font-family:'%1';").arg(Fonts::mono(12).family());
        if (st.face == TextStyle::Face::semibold) style += QStringLiteral("font-weight:600;");
        if (st.size > 0) style += QStringLiteral("font-size:%1px;").arg(st.size);
        if (st.emphasis) style += QStringLiteral("font-style:italic;");
        // Both lines go into one text-decoration, as a second declaration would replace the first.
        if (st.strike || st.underline)
            style += QStringLiteral("text-decoration:%1;").arg(st.underline ? (st.strike ? "underline line-through" : "underline") : "line-through");
        if (!style.isEmpty()) t = QStringLiteral("<span style=\"%1\">%2</span>").arg(style, t);
        // The destination is escaped so that a quote in it does not end the href attribute early.
        if (!st.link.isEmpty()) t = QStringLiteral("<a href=\"%1\" style=\"text-decoration:none;\">%2</a>").arg(st.link.toHtmlEscaped(), t);
        html += t;
    }
    return html + QStringLiteral("</span>");
}

}  // namespace corvane
