#pragma once
// What is known about one limit target's rate limits on a glass card: the agent (and the account
// where that tells the user something), the plan, a spinner while a read runs, then either the
// windows' rows (with the last read's error and the age of a kept reading under them) or, without
// windows, the consent offer or the note ("Try again", a read under way, live limits off).

#include <QWidget>
#include <functional>
#include <vector>

#include "Corvane/Store/LimitCardModel.h"

class QVBoxLayout;

namespace corvane {

class AccentButton;
class LimitWindowRow;

class LimitCard final : public QWidget {
public:
    struct Actions {
        std::function<void(const std::string&)> retry;  // the target's id
        std::function<void()> allowLogin;
    };

    LimitCard(LimitCardInfo info, bool compact, Actions actions, QWidget* parent = nullptr);
    // Rebuilds the card's content when the value changed.
    void setInfo(LimitCardInfo info);
    const LimitCardInfo& shown() const { return info_; }
    // The "Try again" or "Show limits" button when the card shows one (tests).
    AccentButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void build();

    LimitCardInfo info_;
    bool compact_;
    Actions actions_;
    QVBoxLayout* column_;
    AccentButton* button_ = nullptr;
    std::vector<LimitWindowRow*> rows_;
};

}  // namespace corvane
