/*
 * Builds a limit card's widgets from a LimitCardInfo and keeps them in step with later values.
 * build() puts a header on top, then the window rows with their error and age, or the offer or
 * note that stands in for them. setInfo updates the rows in place when nothing else it compares
 * has changed, and otherwise clears the column and builds again. The buttons and the pin hold no
 * logic: they call the matching function in actions_, if one was given.
 */
#include "Corvane/Views/Overview/LimitCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Corvane/Store/LimitsConsentText.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/AgentGlyphView.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Chip.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/InlineText.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/RoleLabel.h"
#include "Corvane/Views/Components/Spinner.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overview/AccountLineView.h"
#include "Corvane/Views/Overview/LimitWindowRow.h"
#include "Corvane/Views/Overview/MenuBarPinButton.h"

namespace corvane {

namespace {

// The warning triangle beside an error sentence.
class CardWarningMark final : public QWidget {
public:
    CardWarningMark() { setFixedSize(12, 14); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Symbols::draw(p, QRectF(rect()), "exclamationmark.triangle.fill", 10.5, Weight::semibold,
                      themeOf(this).warning.in(appearanceOf(this)));
    }
};

// A service's sentence may carry inline Markdown; the card shows its text in the note's colour.
QString plain(const QString& source) {
    QString out;
    // The runs' texts are joined and their styling dropped, so a bold word arrives as plain
    // letters without its marks.
    for (const InlineRun& run : InlineMarkdown::parse(source)) out += run.text;
    return out;
}

// Empties a layout with everything nested in it. A layout doesn't own the widgets it places, so
// they are deleted one by one. A nested layout is its own item: it is emptied first and then goes
// with the delete at the end of the loop.
void deleteItems(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) delete w;
        if (QLayout* l = item->layout()) {
            deleteItems(l);
        }
        delete item;
    }
}

}  // namespace

LimitCard::LimitCard(LimitCardInfo info, bool compact, Actions actions, QWidget* parent, Look look)
    : QWidget(parent), info_(std::move(info)), compact_(compact), actions_(std::move(actions)), look_(look) {
    column_ = new QVBoxLayout(this);
    // A block has no margin of its own because the card around it already keeps one; a compact
    // card gets 12 and a full one 16.
    const int pad = look_ == Look::accountBlock ? 0 : compact_ ? 12 : 16;
    column_->setContentsMargins(pad, pad, pad, pad);
    column_->setSpacing(look_ == Look::accountBlock ? 8 : compact_ ? 10 : 12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The card stands in its agent's theme (the plan chip takes its accent when made).
    setThemeOverride(this, &Themes::of(info_.agent));
    build();
}

void LimitCard::setInfo(LimitCardInfo info) {
    if (info == info_) return;
    // Must be worked out before the move below overwrites the old value. Rows are compared by
    // number only: three rows with new percentages are updated in place, while a fourth row or a
    // changed note leads to a rebuild.
    const bool sameShape = info.rows.size() == info_.rows.size() && info.note == info_.note && info.consent == info_.consent &&
                           info.account == info_.account && info.plan == info_.plan && info.fetching == info_.fetching &&
                           info.error == info_.error && info.stale == info_.stale && info.name == info_.name &&
                           info.pin == info_.pin;
    info_ = std::move(info);
    if (sameShape) {
        // Only the windows' figures moved (the clock's tick): update the rows in place.
        for (size_t k = 0; k < rows_.size() && k < info_.rows.size(); ++k) rows_[k]->setInfo(info_.rows[k]);
        return;
    }
    deleteItems(column_);
    // The old widgets are gone, and build() sets these only for parts the new value has, so a
    // pointer left here would dangle.
    button_ = nullptr;
    pin_ = nullptr;
    rows_.clear();
    build();
}

void LimitCard::buildHeader() {
    const LimitCardInfo& c = info_;
    // Mark, name (and account), plan, spinner, pin.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new AgentGlyphView(c.agent, compact_ ? 20 : 24));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new RoleLabel(c.name, Fonts::font(13, Weight::semibold)));
    if (c.account) names->addWidget(new AccountLineView(*c.account, 11));
    // The names take the spare width, which pushes the plan, spinner and pin to the right edge.
    header->addLayout(names, 1);
    if (c.plan) {
        auto* chip = new Chip(ChipLookParams{std::nullopt, *c.plan, themeOf(this).accent.in(appearanceOf(this)), true, false});
        header->addWidget(chip);
    }
    if (c.fetching) header->addWidget(new Spinner(Spinner::Size::mini));
    if (c.pin) header->addWidget(pin_ = makePin());
    column_->addLayout(header);
}

void LimitCard::buildAccountHeader() {
    const LimitCardInfo& c = info_;
    // The account's line, its plan and its pin; the agent is named once by the card around it.
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    if (c.account) header->addWidget(new AccountLineView(*c.account, 12), 1);
    else header->addStretch(1);
    header->addSpacing(6);
    if (c.plan)
        header->addWidget(new Chip(ChipLookParams{std::nullopt, *c.plan, themeOf(this).accent.in(appearanceOf(this)), true, false}));
    if (c.pin) header->addWidget(pin_ = makePin());
    column_->addLayout(header);
}

// Needs info_.pin to hold a value; both header builders check that first. The id is copied into
// the handler, so a click reports the target the pin was made for.
MenuBarPinButton* LimitCard::makePin() {
    const std::string id = info_.targetID;
    return new MenuBarPinButton(*info_.pin, [this, id] {
        if (actions_.pick) actions_.pick(id);
    });
}

// Static, so that the several-account card can put the same offer in its own column. `owner` is
// the connection's context: once it is destroyed, `allow` is no longer called. The widgets belong
// to the parent of the column's layout, so the caller must not delete the returned button.
AccentButton* LimitCard::addConsentOffer(QVBoxLayout* column, ludrel::AgentID agent, const QString& hint, QObject* owner,
                                         std::function<void()> allow) {
    column->addWidget(new RoleLabel(LimitsConsentText::offerTitle(agent),
                                    Fonts::font(12, Weight::medium), RoleLabel::Role::text2, true));
    auto* line = new QHBoxLayout;
    line->addWidget(new RoleLabel(hint, Fonts::font(10.5), RoleLabel::Role::muted, true), 1);
    line->addSpacing(8);
    auto* button = new AccentButton(QStringLiteral("Show limits"), true);
    QObject::connect(button, &AccentButton::clicked, owner, std::move(allow));
    line->addWidget(button, 0, Qt::AlignVCenter);
    column->addLayout(line);
    return button;
}

void LimitCard::build() {
    const LimitCardInfo& c = info_;
    if (look_ == Look::accountBlock) buildAccountHeader();
    else buildHeader();

    // Rows win over everything in this branch: with windows to show, neither the offer nor the
    // note appears. Without them the offer comes before an error, and an error before a plain
    // note.
    if (c.rows.empty()) {
        // A card naming no agent has no login to ask leave for.
        if (c.consent && c.agent) {
            button_ = addConsentOffer(column_, *c.agent, c.consentHint, this, [this] {
                if (actions_.allowLogin) actions_.allowLogin();
            });
        } else if (c.note.kind == LimitNoteInfo::Kind::error) {
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            line->addWidget(new CardWarningMark, 0, Qt::AlignTop);
            line->addWidget(new RoleLabel(plain(c.note.text), Fonts::font(11.5), RoleLabel::Role::text2, true), 1);
            column_->addLayout(line);
            if (c.note.retry) {
                button_ = new AccentButton(QStringLiteral("Try again"), false);
                // While a retry is not possible the button stays visible but can't be clicked.
                button_->setEnabled(c.note.retryEnabled);
                const std::string id = c.targetID;
                connect(button_, &AccentButton::clicked, this, [this, id] {
                    if (actions_.retry) actions_.retry(id);
                });
                column_->addWidget(button_, 0, Qt::AlignLeft);
            }
        } else if (c.note.kind != LimitNoteInfo::Kind::none) {
            column_->addWidget(new RoleLabel(c.note.text, Fonts::font(11.5), RoleLabel::Role::muted, true));
        }
    }
    for (const WindowRowInfo& row : c.rows) {
        rows_.push_back(new LimitWindowRow(row, compact_));
        column_->addWidget(rows_.back());
    }
    // The error goes under the rows instead of replacing them, so the last figures stay readable
    // after a failed read.
    if (!c.rows.empty() && c.error) {
        auto* error = new RoleLabel(plain(*c.error), Fonts::font(10.5), RoleLabel::Role::warning, true);
        error->setMaximumHeight(int(2 * Paint::lineHeight(Fonts::font(10.5))));  // at most two lines
        column_->addWidget(error);
    }
    if (!c.rows.empty() && c.stale) {
        auto* stale = new RoleLabel(*c.stale, Fonts::font(10), RoleLabel::Role::muted);
        tip(stale, c.staleTip);
        column_->addWidget(stale);
    }
    // Spare height goes below the content, so the rows stay at the top when a layout makes the
    // card taller than it needs.
    if (look_ == Look::card) column_->addStretch(1);
}

void LimitCard::paintEvent(QPaintEvent*) {
    // The surrounding card has already painted the glass behind the block.
    if (look_ == Look::accountBlock) return;
    QPainter p(this);
    GlassCardStyle style;
    style.radius = 16;
    GlassCard::paint(p, QRectF(rect()).adjusted(1, 1, -1, -1), themeOf(this), appearanceOf(this), style);
}

}  // namespace corvane
