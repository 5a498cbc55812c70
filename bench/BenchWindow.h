#pragma once
// What the screen benchmarks share: the root state over a temporary
// folder (a real scheduler, a settings store that writes nothing, accounts, limits, the built-in
// prices and an index in the folder), and a screen shown offscreen at a window's size.

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/Scheduler.h"
#include "Ludrel/Usage/Pricing.h"
#include "QtBenchMain.h"

namespace bench {

struct RootRig {
    QTemporaryDir dir;
    QObject context;
    corvane::QtScheduler scheduler{&context};
    corvane::Preferences prefs{dir.filePath("settings.ini"), true};  // scripted: writes nothing
    corvane::AccountsService accounts;
    corvane::LimitsService limits{accounts};
    ludrel::PricingTable pricing{ludrel::PricingTable::bundledRows()};
    std::unique_ptr<corvane::AppModel> model;

    // `adjust` may fill the folder (dir.path() is the home) and change the context before the model
    // is made from it.
    explicit RootRig(const std::function<void(RootRig&, corvane::AppContext&)>& adjust = {}) {
        accounts.setPreferences(&prefs);
        accounts.setScheduler(&scheduler);
        corvane::AppContext c;
        c.scheduler = &scheduler;
        c.prefs = &prefs;
        c.accounts = &accounts;
        c.limits = &limits;
        c.pricing = &pricing;
        c.processes = [] { return ludrel::ProcessSnapshot{}; };
        c.index = std::make_shared<ludrel::SessionIndex>(dir.filePath("index").toStdString());
        c.home = dir.path().toStdString();
        if (adjust) adjust(*this, c);
        model = std::make_unique<corvane::AppModel>(std::move(c));
    }
};

// Shows `w` at `size` as a window would, without putting it on a screen.
inline void showOffscreen(QWidget& w, QSize size) {
    w.resize(size);
    w.setAttribute(Qt::WA_DontShowOnScreen);
    w.show();
}

}  // namespace bench
