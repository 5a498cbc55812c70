// The card of an agent's accounts and the pin button: what each shows and what a click asks for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHoverEvent>
#include <QTest>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Overview/AccountsLimitCard.h"
#include "Corvane/Views/Overview/MenuBarPinButton.h"

namespace accounts_limit_card_tests {

using namespace corvane;
using ludrel::AgentID;

namespace {

LimitCardInfo account(const std::string& id, const QString& name, std::optional<PinState> pin) {
    LimitCardInfo c;
    c.targetID = id;
    c.agent = AgentID::codex;
    c.name = "Codex";
    c.account = AccountLineInfo{QColor("#2f80ed"), name, "~/.codex", {}};
    c.note = {LimitNoteInfo::Kind::reading, "Reading limits…", false, false};
    c.pin = pin;
    return c;
}

}  // namespace

TEST(AccountsLimitCard, SeveralAccountsShareOneCardAndEachPinPicksItsOwnTarget) {
    std::vector<std::string> picked;
    int allowed = 0;
    LimitCard::Actions actions;
    actions.pick = [&](const std::string& id) { picked.push_back(id); };
    actions.allowLogin = [&] { ++allowed; };
    AccountsLimitCardInfo info{AgentID::codex, "Codex", true,
                               {account("codex~a", "Home", PinState{true, false}), account("codex~b", "Work", PinState{})},
                               true, true, "Claude Code keeps its login in ~/.claude/.credentials.json."};
    AccountsLimitCard card(info, actions);
    card.resize(380, card.sizeHint().height());
    card.show();
    QApplication::processEvents();
    ASSERT_EQ(card.cards().size(), 2u);
    ASSERT_TRUE(card.cards()[1]->pin());
    QTest::mouseClick(card.cards()[1]->pin(), Qt::LeftButton);
    EXPECT_EQ(picked, std::vector<std::string>{"codex~b"});
    ASSERT_TRUE(card.consentButton());
    card.consentButton()->click();
    EXPECT_EQ(allowed, 1);

    // One target: the ordinary card, with no pin unless the value gives one.
    info.multi = false;
    info.cards = {account("codex", "Home", std::nullopt)};
    card.setInfo(info);
    ASSERT_EQ(card.cards().size(), 1u);
    EXPECT_EQ(card.cards()[0]->pin(), nullptr);
    EXPECT_EQ(card.consentButton(), nullptr);
}

TEST(MenuBarPinButton, OnIsAccentWhateverTheHoverOffLightensUnderThePointer) {
    const AgentTheme& theme = Themes::of(AgentID::claude);
    struct Case {
        PinState state;
        bool hover;
        QColor colour;
        QString tip;
    } cases[] = {
        {{true, false}, false, theme.accent.in(Appearance::light), "The menu bar shows this account's limit"},
        {{true, true}, true, theme.accent.in(Appearance::light), "The menu bar shows this limit · click to take it out"},
        {{false, false}, false, Paint::alpha(theme.muted.in(Appearance::light), 0.7), "Show this account's limit in the menu bar"},
        {{false, true}, true, theme.text2.in(Appearance::light), "Show this limit in the menu bar too (two at most)"},
    };
    for (const Case& c : cases) {
        int picks = 0;
        MenuBarPinButton pin(c.state, [&] { ++picks; });
        setThemeOverride(&pin, &theme);
        setAppearanceOverride(&pin, Appearance::light);
        pin.show();
        if (c.hover) {
            QHoverEvent enter(QEvent::HoverEnter, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
            QApplication::sendEvent(&pin, &enter);
        }
        EXPECT_EQ(pin.hovered(), c.hover);
        EXPECT_EQ(pin.iconColor(), c.colour) << c.tip.toStdString();
        EXPECT_EQ(pin.accessibleDescription(), c.tip);
        QTest::mouseClick(&pin, Qt::LeftButton);
        EXPECT_EQ(picks, 1);
    }
}

}  // namespace accounts_limit_card_tests
