#pragma once
// The limits of every account of one agent on one card, as the tray panel shows the agent it follows.
// With one limit target or none it is that target's compact limit card. With several, a header (the
// agent's mark and name, how many accounts, a spinner while any is read), the consent offer once, then
// one block per account, divided by hairlines: its line, plan and pin, then its rows or its note.
//
// It only paints its value; `setInfo` rebuilds it when the value changed.

#include <QWidget>
#include <vector>

#include "Corvane/Store/LimitCardModel.h"
#include "Corvane/Views/Overview/LimitCard.h"

class QVBoxLayout;

namespace corvane {

class AccountsLimitCard final : public QWidget {
public:
    AccountsLimitCard(AccountsLimitCardInfo info, LimitCard::Actions actions, QWidget* parent = nullptr);
    void setInfo(AccountsLimitCardInfo info);
    const AccountsLimitCardInfo& shown() const { return info_; }
    // The single card, or each account's block, in order (tests).
    const std::vector<LimitCard*>& cards() const { return cards_; }
    // The consent offer's button, when shown.
    AccentButton* consentButton() const { return consent_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void build();

    AccountsLimitCardInfo info_;
    LimitCard::Actions actions_;
    QVBoxLayout* column_;
    std::vector<LimitCard*> cards_;
    AccentButton* consent_ = nullptr;
};

}  // namespace corvane
