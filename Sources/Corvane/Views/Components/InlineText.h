#pragma once
// Text that may carry inline Markdown: *emphasis*, **strong**, `code`, ~~struck~~ and [links](url).
//
// Only inline syntax is read: headings, lists, quotes and fences stay exactly as typed, and so do spaces
// and line breaks. The texts shown this way include AI-written session summaries, so links are opened
// only for http, https and mailto targets; any other link (file:, app schemes) is shown as its plain text.

#include <QLabel>
#include <QString>
#include <vector>

namespace corvane {

struct InlineRun {
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    bool strike = false;
    QString link;    // the target of an allowed link; empty otherwise
    QString target;  // the destination of any link as written, shown as its tip; empty outside links
    bool operator==(const InlineRun&) const = default;
};

namespace InlineMarkdown {
// The runs of `source`, markup removed; adjacent runs with equal attributes are merged.
std::vector<InlineRun> parse(const QString& source);
// Whether a link target may be opened: http, https or mailto with something after the scheme.
bool isOpenable(const QString& target);
// Rich text for a label: runs escaped, whitespace kept (pre-wrap), monospaced code spans.
QString toHtml(const QString& source, const QString& monoFamily = QStringLiteral("JetBrains Mono"));
}  // namespace InlineMarkdown

// A label showing inline Markdown. Clicking a link opens it with the desktop's default handler, after
// checking its scheme again; hovering a link shows its target as the tip.
class InlineText final : public QLabel {
    Q_OBJECT
public:
    explicit InlineText(const QString& source = {}, QWidget* parent = nullptr);
    void setSource(const QString& source);
    QString source() const { return source_; }

protected:
    void paintEvent(QPaintEvent* event) override;

Q_SIGNALS:
    // Emitted instead of opening when a handler is connected (tests, embedders).
    void linkOpened(const QString& target);

private:
    QString source_;
};

}  // namespace corvane
