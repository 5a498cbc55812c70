/*
 * Shows an agent's accounts as LimitCard children in one column, and paints a glass card of its
 * own only for the several-account form. The constructor and setInfo both set the agent's theme
 * before build() fills the column from info_. On a change, setInfo either hands the new value to
 * the one existing card or empties the column and builds again. Clicks come back through actions_,
 * which is copied into each child card.
 */
#include "Corvane/Views/Overview/AccountsLimitCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/AgentGlyphView.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/RoleLabel.h"
#include "Corvane/Views/Components/Spinner.h"

namespace corvane {

namespace {

// The hairline between two accounts.
class Divider final : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Half the widget's height is filled, which gives a thinner line than the one-pixel widget
        // that reserves the room.
        p.fillRect(QRectF(0, 0, width(), 0.5), Paint::alpha(themeOf(this).border.in(appearanceOf(this)), 0.7));
    }
};

}  // namespace

AccountsLimitCard::AccountsLimitCard(AccountsLimitCardInfo info, LimitCard::Actions actions, QWidget* parent)
    : QWidget(parent), info_(std::move(info)), actions_(std::move(actions)) {
    column_ = new QVBoxLayout(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setThemeOverride(this, &Themes::of(info_.agent));
    build();
}

void AccountsLimitCard::setInfo(AccountsLimitCardInfo info) {
    if (info == info_) return;
    // One target staying one target: the card updates itself (rows in place when only figures moved).
    if (!info.multi && !info_.multi && cards_.size() == 1 && info.cards.size() == 1 && info.agent == info_.agent) {
        // The move comes first because the child must be given the stored value; `info` is spent
        // after it. The agent had to be equal, since this path leaves the theme as it is.
        info_ = std::move(info);
        cards_.front()->setInfo(info_.cards.front());
        return;
    }
    info_ = std::move(info);
    // Deleting a layout item does not delete its widget, so both go by hand. Nested rows (the
    // header, the offer's button line) are emptied one level deep; a deeper layout added in
    // build() would need more here.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) delete w;
        else if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item;
    }
    // These pointers refer to widgets just deleted, and build() appends to the list and sets the
    // button only when there is an offer.
    cards_.clear();
    consent_ = nullptr;
    setThemeOverride(this, &Themes::of(info_.agent));
    build();
    update();
}

void AccountsLimitCard::build() {
    const AccountsLimitCardInfo& c = info_;
    if (!c.multi) {
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(0);
        if (!c.cards.empty()) {
            cards_.push_back(new LimitCard(c.cards.front(), true, actions_));
            column_->addWidget(cards_.back());
        }
        return;
    }
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new AgentGlyphView(c.agent, 20));
    header->addWidget(new RoleLabel(c.name, Fonts::font(13, Weight::semibold)));
    header->addWidget(new RoleLabel(QString::number(c.cards.size()) + QStringLiteral(" accounts"), Fonts::font(11),
                                    RoleLabel::Role::muted));
    header->addStretch(1);
    if (c.fetching) header->addWidget(new Spinner(Spinner::Size::mini));
    column_->addLayout(header);

    // A card naming no agent has no login to ask leave for.
    if (c.consent && c.agent)
        consent_ = LimitCard::addConsentOffer(column_, *c.agent, c.consentHint, this, [this] {
            if (actions_.allowLogin) actions_.allowLogin();
        });
    for (size_t i = 0; i < c.cards.size(); ++i) {
        // The line goes before each block but the first: three accounts get two dividers.
        if (i > 0) column_->addWidget(new Divider);
        cards_.push_back(new LimitCard(c.cards[i], true, actions_, nullptr, LimitCard::Look::accountBlock));
        column_->addWidget(cards_.back());
    }
}

void AccountsLimitCard::paintEvent(QPaintEvent*) {
    if (!info_.multi) return;  // the single card paints itself
    QPainter p(this);
    GlassCardStyle style;
    style.radius = 16;
    GlassCard::paint(p, QRectF(rect()).adjusted(1, 1, -1, -1), themeOf(this), appearanceOf(this), style);
}

}  // namespace corvane
