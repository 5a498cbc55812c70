#pragma once
// A selectable label showing styled text (inline Markdown or coloured code) in the colours of the
// theme and appearance it is drawn in.
//
// Links: the target always shows as the tip. Clicking opens http, https and mailto targets with the
// desktop's handler; a "tovarin:" target goes to the nearest LinkHandler up the widget tree (the
// app's own dispatcher); every other scheme (file:, javascript:, other handlers) opens nothing.
//
// Size: a wrapping label wants its text's natural width (one line per paragraph), so a short prompt
// is not folded onto several lines, and its height at a width is measured once per text and width.
// QLabel's own answers lay the text out up to a dozen times (a golden-ratio search, a single line,
// a word per line, each followed by a layout back at the old width); a conversation builds hundreds
// of labels, and that was most of the cost of its first screen.

#include <QLabel>
#include <QUrl>
#include <memory>

#include "Corvane/Views/Markdown/StyledText.h"

namespace corvane {

// Implemented by a widget that dispatches the app's own links for the labels inside it.
class LinkHandler {
public:
    virtual ~LinkHandler() = default;
    virtual void openAppLink(const QUrl& url) = 0;
};

class MarkdownLabel final : public QLabel {
    Q_OBJECT
public:
    explicit MarkdownLabel(QWidget* parent = nullptr);
    ~MarkdownLabel() override;
    void setStyled(const StyledText& text);
    const StyledText& styled() const { return styled_; }
    void setSelectable(bool on);
    // The colour of text that carries none of its own (default: the theme's text).
    void setBaseTone(Tone tone);

    // What a click on `target` does; the label calls it, tests call it too.
    enum class LinkAction { openExternally, dispatchInApp, refuse };
    static LinkAction actionFor(const QString& target);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // Emitted for a link that was opened (externally or in the app).
    void linkOpened(const QString& target);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Measure;
    // The measure of the current text, made on first use; null for a label that does not wrap.
    Measure* measure() const;
    void render();
    mutable std::unique_ptr<Measure> measure_;
    StyledText styled_;
    Tone baseTone_ = Tone::text;
    QString stamp_;  // theme id and appearance the text was rendered for
};

}  // namespace corvane
