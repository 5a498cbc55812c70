/*
 * Shows a warning card with buttons to lengthen or leave alone how long sessions are kept, and
 * decides by itself whether to be visible. `refresh` is the one place that shows or hides it, from
 * the service's short-lived roots and the dismissal preference. The buttons do not change the
 * visibility: `keep` writes through the service and `dismiss` through the preferences, and their
 * `changed` signals lead back to `refresh`.
 */
#include "Corvane/Views/Agent/RetentionNote.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/RetentionService.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/QuietButton.h"
#include "Corvane/Views/Components/SymbolButton.h"
#include "Corvane/Views/Components/SymbolMark.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

namespace {

// "1 Year" from "1 year".
QString capitalised(const QString& text) {
    // Splitting on single spaces keeps empty parts, so joining gives back the same spacing; the
    // empty ones are skipped because they have no first letter. A digit is unchanged by `toUpper`,
    // so "1 year" becomes "1 Year".
    QStringList words = text.split(' ');
    for (QString& w : words)
        if (!w.isEmpty()) w[0] = w[0].toUpper();
    return words.join(' ');
}

}  // namespace

RetentionNote::RetentionNote(RetentionService& service, Preferences& prefs, Hooks hooks, QWidget* parent)
    : QWidget(parent), service_(service), prefs_(prefs), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("retentionNote"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    row->addWidget(new SymbolMark("clock.badge.exclamationmark", 16, Weight::semibold, &AgentTheme::warning, 20, this));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Fonts::font(Metrics::Type::label, Weight::semibold));
    detail_ = new QLabel(
        QStringLiteral("Tovarin keeps a record of them, but their conversations are lost. Keep them longer?"), this);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setFont(Fonts::font(Metrics::Type::subheadline));
    lines->addWidget(title_);
    lines->addWidget(detail_);
    row->addLayout(lines, 1);
    row->addSpacing(8);
    auto* keepButton = new AccentButton(
        QStringLiteral("Keep for ") + capitalised(RetentionChoice::spoken(RetentionChoice::oneYear)), true, this);
    keepButton->setObjectName(QStringLiteral("keep"));
    connect(keepButton, &QAbstractButton::clicked, this, &RetentionNote::keep);
    row->addWidget(keepButton);
    auto* options = new QuietButton(QStringLiteral("Options…"), false, this);
    connect(options, &QAbstractButton::clicked, this, [this] {
        // The hook is optional, and calling an empty `std::function` throws.
        if (hooks_.openOptions) hooks_.openOptions();
    });
    row->addWidget(options);
    auto* close = new SymbolButton("xmark", QStringLiteral("Don't show this again"), this);
    tip(close, QStringLiteral("Don't show this again"));
    close->setObjectName(QStringLiteral("dismiss"));
    connect(close, &QAbstractButton::clicked, this, &RetentionNote::dismiss);
    row->addWidget(close);
    connect(&service_, &RetentionService::changed, this, &RetentionNote::refresh);
    // The signal comes with the key that changed; other preferences cannot affect the note.
    connect(&prefs_, &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String("retentionNoteDismissed")) refresh();
    });
    // Sets the first visibility. Until a refresh finds a short-lived root, the title label has no
    // text.
    refresh();
}

void RetentionNote::refresh() {
    const auto shortLived = service_.shortLived();
    if (shortLived.empty() || prefs_.retentionNoteDismissed()) {
        hide();
        return;
    }
    // The title names the shortest time among the roots: 30, 14 and 90 give "after 14 days".
    // Reading the front is allowed because an empty list returned above.
    int days = shortLived.front().days;
    for (const auto& s : shortLived) days = std::min(days, s.days);
    title_->setText(QStringLiteral("%1 deletes sessions after %2 days").arg(RetentionService::agentName()).arg(days));
    retint();
    show();
}

void RetentionNote::retint() {
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    setInk(title_, t.text.in(a));
    setInk(detail_, t.text2.in(a));
}

void RetentionNote::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) retint();
    QWidget::changeEvent(event);
}

// `isHidden` asks whether the note itself was hidden, not whether it is on screen, so the title is
// also given while the window around it is not shown.
QString RetentionNote::title() const { return isHidden() ? QString() : title_->text(); }

// The roots are gathered into a list of their own before `set` runs, because that call changes the
// very settings `shortLived` reports on. The write happens with or without a toast hook. When
// several roots fail, only the first message is shown.
void RetentionNote::keep() {
    std::vector<std::string> roots;
    for (const auto& s : service_.shortLived()) roots.push_back(s.root);
    const std::vector<QString> failures = service_.set(RetentionChoice::oneYear, roots);
    if (!hooks_.toast) return;
    if (!failures.empty()) hooks_.toast(failures.front(), ToastKind::error);
    else
        hooks_.toast(RetentionService::agentName() + QStringLiteral(" now keeps your sessions for ") +
                         RetentionChoice::spoken(RetentionChoice::oneYear),
                     ToastKind::success);
}

void RetentionNote::dismiss() { prefs_.setRetentionNoteDismissed(true); }

// The detail text wraps, so a narrower note needs more height; the layout works that out, margins
// included.
int RetentionNote::heightForWidth(int width) const { return layout()->heightForWidth(width); }

void RetentionNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a unit in from each edge, an outline of width 1 centred on this rectangle stays inside
    // the widget.
    GlassCard::paintFlat(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), themeOf(this), appearanceOf(this), 12);
}

}  // namespace corvane
