#pragma once
// What is known about one limit target's rate limits on a glass card: the agent (and the account
// where that tells the user something), the plan, a spinner while a read runs, then either the
// windows' rows (with the last read's error and the age of a kept reading under them) or, without
// windows, the consent offer or the note ("Try again", a read under way, live limits off). A card
// may carry the pin that puts its limit into the tray item.
//
// As one account's block inside an agent's several-account card it draws no card of its own, and its
// header is the account's line, plan and pin.

#include <QWidget>
#include <functional>
#include <vector>

#include "Corvane/Store/LimitCardModel.h"

class QVBoxLayout;

namespace corvane {

class AccentButton;
class LimitWindowRow;
class MenuBarPinButton;

class LimitCard final : public QWidget {
public:
    struct Actions {
        std::function<void(const std::string&)> retry;  // the target's id
        std::function<void()> allowLogin;
        std::function<void(const std::string&)> pick;  // the target's pin
    };
    enum class Look { card, accountBlock };

    LimitCard(LimitCardInfo info, bool compact, Actions actions, QWidget* parent = nullptr, Look look = Look::card);
    // Rebuilds the card's content when the value changed.
    void setInfo(LimitCardInfo info);
    const LimitCardInfo& shown() const { return info_; }
    // The "Try again" or "Show limits" button when the card shows one (tests).
    AccentButton* button() const { return button_; }
    MenuBarPinButton* pin() const { return pin_; }
    // The offer to read the agent's login: what it brings, why it is asked, and "Show limits".
    static AccentButton* addConsentOffer(QVBoxLayout* column, ludrel::AgentID agent, const QString& hint, QObject* owner,
                                         std::function<void()> allow);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void build();
    void buildHeader();
    void buildAccountHeader();
    MenuBarPinButton* makePin();

    LimitCardInfo info_;
    bool compact_;
    Actions actions_;
    Look look_;
    QVBoxLayout* column_;
    AccentButton* button_ = nullptr;
    MenuBarPinButton* pin_ = nullptr;
    std::vector<LimitWindowRow*> rows_;
};

}  // namespace corvane
