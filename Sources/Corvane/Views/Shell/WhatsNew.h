#pragma once
// The release notes shown after an update: the records the updater fills, the list of notes with a
// kind label per change, and the card in the window's bottom-right corner that closes for good.

#include <QFont>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Ludrel/Update/WhatsNew.h"

namespace corvane {

namespace WhatsNew {
// The records are the updater's, kept in the core with their JSON form.
using ludrel::WhatsNew::Banner;
using ludrel::WhatsNew::Change;
using ludrel::WhatsNew::Entry;

// The label word and colour of a kind: "new" -> New (the app's accent), "fixed" -> Fixed, anything
// else (also "New" in capitals) -> Improved. Compared exactly.
struct KindLook {
    QString word;
    QColor color;
};
KindLook kindLook(const std::string& kind, Appearance appearance);
}  // namespace WhatsNew


// The card's sizes; its colours are the app's theme, the close button's wash the appearance's primary
// colour at these shares.
struct WhatsNewStyle {
    int width = 380;
    int padding = int(Metrics::Space::xl);
    double radius = Metrics::Radius::palette;
    int margin = 20;  // from the window's bottom-right corner
    int headerGap = 10;
    int titleGap = 2;  // between the title and the line under it
    int sectionGap = int(Metrics::Space::l);
    int listMaxHeight = 320;
    int iconSize = 28;
    double iconSymbol = Metrics::Icon::regular;
    double iconWash = 0.15;  // share of the accent behind the symbol
    QFont titleFont = Fonts::font(Metrics::Type::rowTitle, Weight::semibold);
    QFont fromFont = Fonts::font(Metrics::Type::footnote);
    QFont linkFont = Fonts::font(Metrics::Type::callout, Weight::medium);
    int closeSize = 22;
    double closeSymbol = Metrics::Icon::mini;
    double closeWash = 0.06;
    double closeHoverWash = 0.12;
};

class WhatsNewHost final : public QWidget {
    Q_OBJECT
public:
    explicit WhatsNewHost(QWidget* parent, WhatsNewStyle style = {});
    // A banner with at least one entry shows the card; anything else shows nothing.
    void setBanner(const std::optional<WhatsNew::Banner>& banner);
    QWidget* card() const { return card_; }
    void setUpdatesPage(const QUrl& url) { updatesPage_ = url; }

Q_SIGNALS:
    // The close button: the updater records the dismissal.
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    WhatsNewStyle style_;
    QWidget* card_ = nullptr;
    std::optional<WhatsNew::Banner> banner_;
    QUrl updatesPage_;
};

}  // namespace corvane
