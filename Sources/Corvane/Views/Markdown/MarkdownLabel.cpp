#include "Corvane/Views/Markdown/MarkdownLabel.h"

#include <QMetaMethod>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Views/Components/InlineText.h"
#include "Corvane/Views/Components/OpenExternal.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

MarkdownLabel::MarkdownLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setOpenExternalLinks(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSelectable(true);
    connect(this, &QLabel::linkHovered, this, [this](const QString& target) { tip(this, target); });
    connect(this, &QLabel::linkActivated, this, [this](const QString& target) {
        switch (actionFor(target)) {
        case LinkAction::openExternally:
            if (!isSignalConnected(QMetaMethod::fromSignal(&MarkdownLabel::linkOpened)))
                openExternal(QUrl(target, QUrl::StrictMode));
            Q_EMIT linkOpened(target);
            return;
        case LinkAction::dispatchInApp:
            for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
                if (auto* handler = dynamic_cast<LinkHandler*>(w)) {
                    handler->openAppLink(QUrl(target, QUrl::StrictMode));
                    Q_EMIT linkOpened(target);
                    return;
                }
            }
            return;
        case LinkAction::refuse: return;
        }
    });
}

MarkdownLabel::LinkAction MarkdownLabel::actionFor(const QString& target) {
    if (InlineMarkdown::isOpenable(target)) return LinkAction::openExternally;
    QUrl url(target, QUrl::StrictMode);
    if (url.isValid() && url.scheme().compare(QLatin1String("tovarin"), Qt::CaseInsensitive) == 0)
        return LinkAction::dispatchInApp;
    return LinkAction::refuse;
}

void MarkdownLabel::setSelectable(bool on) {
    setTextInteractionFlags(on ? Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard
                               : Qt::LinksAccessibleByMouse);
}

void MarkdownLabel::setBaseTone(Tone tone) {
    if (tone == baseTone_) return;
    baseTone_ = tone;
    stamp_.clear();
    update();
}

void MarkdownLabel::setStyled(const StyledText& text) {
    if (text == styled_ && !stamp_.isEmpty()) return;
    styled_ = text;
    stamp_.clear();
    render();
}

void MarkdownLabel::render() {
    const AgentTheme& theme = themeOf(this);
    const Appearance appearance = appearanceOf(this);
    stamp_ = QString::fromStdString(theme.id) + (appearance == Appearance::dark ? "/d" : "/l");
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, toneColor(baseTone_, theme, appearance));
    pal.setColor(QPalette::Text, toneColor(baseTone_, theme, appearance));
    pal.setColor(QPalette::Link, theme.accent.in(appearance));
    setPalette(pal);
    setText(toHtml(styled_, theme, appearance));
}

void MarkdownLabel::paintEvent(QPaintEvent* event) {
    const AgentTheme& theme = themeOf(this);
    const Appearance appearance = appearanceOf(this);
    if (stamp_ != QString::fromStdString(theme.id) + (appearance == Appearance::dark ? "/d" : "/l")) render();
    QLabel::paintEvent(event);
}

}  // namespace corvane
