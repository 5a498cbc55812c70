/*
 * Turns a small set of inline Markdown into styled runs, the runs into rich text, and shows that
 * in a label with clickable links. parse() lets the recursive Parser collect runs, clears its
 * internal link marker, merges equal neighbours and only then decides which targets become links.
 * toHtml() writes the runs as nested tags, and InlineText feeds the result to QLabel. A link
 * target is tested by isOpenable() twice, when the runs are made and again on activation.
 * InlineText keeps the source because the HTML has to be set again when the theme's colours
 * change.
 */
#include "Corvane/Views/Components/InlineText.h"

#include <QMetaMethod>
#include <QUrl>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/OpenExternal.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {
namespace InlineMarkdown {
namespace {

struct Style {
    bool strong = false, emphasis = false, strike = false;
};

// Text with the same style and target as the last run is joined to it, so neighbouring pieces
// don't become separate tags. The run's link stays empty here; parse() fills it in at the end.
void append(std::vector<InlineRun>& out, const QString& text, const Style& s, bool code, const QString& target) {
    if (text.isEmpty()) return;
    InlineRun run{text, s.strong, s.emphasis, code, s.strike, {}, target};
    if (!out.empty()) {
        InlineRun& last = out.back();
        if (last.strong == run.strong && last.emphasis == run.emphasis && last.code == run.code &&
            last.strike == run.strike && last.target == run.target) {
            last.text += text;
            return;
        }
    }
    out.push_back(std::move(run));
}

bool isPunctOrSpace(QChar c) { return c.isSpace() || c.isPunct() || c.isSymbol(); }

// Holds a reference to the source, which must outlive the parser; parse() uses it within one
// statement.
class Parser {
public:
    explicit Parser(const QString& s) : s_(s) {}

    // Handles the range from `from` up to but not including `to`, and calls itself for the inside
    // of links and emphasis with the changed style. Plain characters gather in `pending`, which
    // must be flushed before any other run is appended, or the text would come out in the wrong
    // order.
    void run(int from, int to, Style style, const QString& link, std::vector<InlineRun>& out) {
        QString pending;
        auto flush = [&] {
            append(out, pending, style, false, link);
            pending.clear();
        };
        int i = from;
        while (i < to) {
            QChar c = s_[i];
            if (c == '\\' && i + 1 < to && s_[i + 1].isPunct()) {
                pending += s_[i + 1];
                i += 2;
                continue;
            }
            if (c == '`') {
                int ticks = count(i, to, '`');
                // A code span closes only at a run of exactly as many backticks, so a span opened
                // with two may contain a single one.
                int close = findTicks(i + ticks, to, ticks);
                if (close >= 0) {
                    flush();
                    QString code = s_.mid(i + ticks, close - i - ticks);
                    // One space on each side is padding when both are there and the span is not blank.
                    if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' && !code.trimmed().isEmpty())
                        code = code.mid(1, code.size() - 2);
                    append(out, code, style, true, link);
                    i = close + ticks;
                    continue;
                }
                // With no closing run the backticks are plain text, and the whole run is passed
                // over so that its tail isn't tried as a shorter opener.
                pending += s_.mid(i, ticks);
                i += ticks;
                continue;
            }
            // Inside a link's text brackets are plain characters, so links don't nest.
            if (c == '[' && link.isEmpty()) {
                int closeBracket = matching(i, to);
                if (closeBracket >= 0 && closeBracket + 1 < to && s_[closeBracket + 1] == '(') {
                    int closeParen = closingParen(closeBracket + 1, to);
                    if (closeParen >= 0) {
                        QString target = s_.mid(closeBracket + 2, closeParen - closeBracket - 2).trimmed();
                        // A target with a space or line break inside, such as one followed by a
                        // title, is not taken as a link; the bracket then falls through to plain
                        // text.
                        if (!target.contains(' ') && !target.contains('\n')) {
                            flush();
                            // A link's text keeps its emphasis; an empty target keeps the text plain.
                            run(i + 1, closeBracket, style, target.isEmpty() ? QStringLiteral("\x01") : target, out);
                            i = closeParen + 1;
                            continue;
                        }
                    }
                }
            }
            if (c == '*' || c == '_' || c == '~') {
                int n = count(i, to, c);
                // One or two "*" or "_" can open emphasis or strong text, while "~" needs two. For
                // "**a**" use is 2, the closer is found at index 3, the inner run is "a" and
                // parsing resumes at 5.
                int use = c == '~' ? (n >= 2 ? 2 : 0) : std::min(n, 2);
                if (use > 0 && canOpen(i, n, to)) {
                    int close = findCloser(i + use, to, c, use);
                    if (close >= 0) {
                        flush();
                        Style inner = style;
                        if (c == '~') inner.strike = true;
                        else if (use == 2) inner.strong = true;
                        else inner.emphasis = true;
                        run(i + use, close, inner, link, out);
                        i = close + use;
                        continue;
                    }
                }
                // A run that can't open or has no closer is kept as text in one piece.
                pending += s_.mid(i, n);
                i += n;
                continue;
            }
            pending += c;
            ++i;
        }
        flush();
    }

private:
    int count(int i, int to, QChar c) const {
        int n = 0;
        while (i + n < to && s_[i + n] == c) ++n;
        return n;
    }
    // Runs of another length are stepped over whole; looking at single characters would find a
    // match inside a longer run.
    int findTicks(int from, int to, int ticks) const {
        for (int i = from; i < to;) {
            if (s_[i] == '`') {
                int n = count(i, to, '`');
                if (n == ticks) return i;
                i += n;
            } else {
                ++i;
            }
        }
        return -1;
    }
    // The ")" that closes the "(" at `open`, counting nested pairs as link destinations may hold them.
    int closingParen(int open, int to) const {
        int depth = 0;
        for (int i = open; i < to; ++i) {
            if (s_[i] == '\\') {
                ++i;
                continue;
            }
            if (s_[i] == '(') ++depth;
            if (s_[i] == ')' && --depth == 0) return i;
        }
        return -1;
    }
    // Finds the "]" that belongs to the "[" at `open`, so "[a [b] c]" ends at the last bracket. A
    // character after a backslash is not counted, and an unclosed bracket gives -1.
    int matching(int open, int to) const {
        int depth = 0;
        for (int i = open; i < to; ++i) {
            if (s_[i] == '\\') {
                ++i;
                continue;
            }
            if (s_[i] == '[') ++depth;
            if (s_[i] == ']' && --depth == 0) return i;
        }
        return -1;
    }
    // A delimiter run opens when the next character is not a space (left-flanking), and for "_" when
    // it does not stand inside a word.
    bool canOpen(int i, int n, int to) const {
        if (i + n >= to || s_[i + n].isSpace()) return false;
        // Keeps names such as snake_case intact: the underscore follows a letter and so opens
        // nothing.
        if (s_[i] == '_' && i > 0 && !isPunctOrSpace(s_[i - 1])) return false;
        return true;
    }
    // Looks for the delimiter run that ends an emphasis, stepping over escaped characters and
    // closed code spans, whose delimiters are only text.
    int findCloser(int from, int to, QChar c, int use) const {
        for (int i = from; i < to; ++i) {
            if (s_[i] == '\\') {
                ++i;
                continue;
            }
            if (s_[i] == '`') {
                int ticks = count(i, to, '`');
                int close = findTicks(i + ticks, to, ticks);
                // One less than the end of the span, because the loop's own increment adds the
                // last step.
                if (close >= 0) i = close + ticks - 1;
                continue;
            }
            if (s_[i] != c) continue;
            int n = count(i, to, c);
            // A closer needs a non-space character before it and at least one character of
            // content, so "**" directly after an opener doesn't close it.
            bool rightFlanking = i > from && !s_[i - 1].isSpace();
            // An underscore followed by a letter or digit stands inside a word and doesn't close.
            bool wordAfter = c == '_' && i + n < to && !isPunctOrSpace(s_[i + n]);
            if (rightFlanking && !wordAfter && n >= use) {
                return i;
            }
            i += n - 1;
        }
        return -1;
    }

    const QString& s_;
};

}  // namespace

// Accepts web addresses with a host and mailto links with a recipient part; other schemes,
// relative targets and strings that fail strict parsing are refused.
bool isOpenable(const QString& target) {
    QUrl url(target, QUrl::StrictMode);
    if (!url.isValid()) return false;
    QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") return !url.host().isEmpty();
    if (scheme == "mailto") return !url.path().isEmpty();
    return false;
}

std::vector<InlineRun> parse(const QString& source) {
    std::vector<InlineRun> out;
    Parser(source).run(0, int(source.size()), {}, {}, out);
    // run() passes this marker for an empty target so that the inner text still counts as being
    // inside a link; here it becomes plain text again.
    for (InlineRun& r : out)
        if (r.target == QStringLiteral("\x01")) r.target.clear();
    // Merge again: links with an empty target turned plain may now equal their neighbours.
    std::vector<InlineRun> merged;
    for (InlineRun& r : out)
        append(merged, r.text, Style{r.strong, r.emphasis, r.strike}, r.code, r.target);
    // A refused target leaves `link` empty, so toHtml() shows the text without an anchor.
    for (InlineRun& r : merged)
        if (isOpenable(r.target)) r.link = r.target;
    return merged;
}

QString toHtml(const QString& source, const QString& monoFamily) {
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap;\">");
    for (const InlineRun& r : parse(source)) {
        // Escaping must come before the tags are added: "<b>" in the source then shows as those
        // characters, while the tags below remain markup.
        QString t = r.text.toHtmlEscaped();
        // Both values go in with one arg() call, so a "%1" or "%2" in the text itself is not
        // replaced.
        if (r.code) t = QStringLiteral("<code style=\"font-family: '%1';\">%2</code>").arg(monoFamily, t);
        if (r.strike) t = QStringLiteral("<s>") + t + QStringLiteral("</s>");
        if (r.emphasis) t = QStringLiteral("<i>") + t + QStringLiteral("</i>");
        if (r.strong) t = QStringLiteral("<b>") + t + QStringLiteral("</b>");
        // The target is escaped as well, since a quotation mark in it would end the attribute
        // early.
        if (!r.link.isEmpty()) t = QStringLiteral("<a href=\"%1\">%2</a>").arg(r.link.toHtmlEscaped(), t);
        html += t;
    }
    return html + QStringLiteral("</span>");
}

}  // namespace InlineMarkdown

InlineText::InlineText(const QString& source, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    // QLabel would otherwise open links itself, bypassing the check and the signal below.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The hovered link's target in the app's own tip; leaving the link (an empty target) hides it.
    connect(this, &QLabel::linkHovered, this, [this](const QString& target) { tip(this, target); });
    connect(this, &QLabel::linkActivated, this, [this](const QString& target) {
        if (!InlineMarkdown::isOpenable(target)) return;
        // A connected linkOpened slot takes over the link entirely; openExternal() is used only
        // when nobody listens.
        if (isSignalConnected(QMetaMethod::fromSignal(&InlineText::linkOpened))) Q_EMIT linkOpened(target);
        else openExternal(QUrl(target, QUrl::StrictMode));
    });
    setSource(source);
}

void InlineText::paintEvent(QPaintEvent* event) {
    // Text and links in the theme's colours of the place the label is drawn.
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    QPalette pal = palette();
    // Changing the palette or text asks for another paint, so it is done only when a colour really
    // differs; unconditionally it would repaint without end.
    if (pal.color(QPalette::WindowText) != t.text.in(a) || pal.color(QPalette::Link) != t.accent.in(a)) {
        pal.setColor(QPalette::WindowText, t.text.in(a));
        pal.setColor(QPalette::Text, t.text.in(a));
        pal.setColor(QPalette::Link, t.accent.in(a));
        setPalette(pal);
        setText(InlineMarkdown::toHtml(source_));  // rich text takes the link colour when it is laid out
    }
    QLabel::paintEvent(event);
}

void InlineText::setSource(const QString& source) {
    source_ = source;
    setText(InlineMarkdown::toHtml(source));
}

}  // namespace corvane
