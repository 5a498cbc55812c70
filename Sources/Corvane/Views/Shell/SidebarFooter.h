#pragma once
// The foot of the sidebar: the update row or restart card, and the "Indexing…" or "Up to date" line
// ("Index up to date" until a check of the feed succeeded).

#include <QFont>
#include <QWidget>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Shell/UpdateStatus.h"

class QVBoxLayout;

namespace corvane {

// The sizes of the sidebar's foot; its inks are the sidebar's green and secondary colours.
struct SidebarFooterStyle {
    int marginX = 12;
    int marginBottom = 10;
    int spacing = 8;
    // The status line.
    int lineHeight = 18;
    double lineSymbolBox = 14;
    double lineSymbol = Metrics::Icon::small;
    double lineTextLeft = 18;
    QFont lineFont = Fonts::font(Metrics::Type::footnote);
    // The update row and the restart card.
    int rowHeight = 46;
    int cardHeight = 72;
    double cardRadius = Metrics::Radius::row;
    double cardPad = 9;
    double cardWash = 0.12;  // the green's share behind the card
    double cardSymbolWidth = 16;
    double cardSymbolHeight = 28;
    double cardSymbol = Metrics::Icon::medium;
    double cardTextGap = 8;
    double cardLine = 15;
    QFont cardTitleFont = Fonts::font(Metrics::Type::subheadline, Weight::semibold);
    QFont cardVersionFont = Fonts::font(Metrics::Type::caption);
    // The card's "Restart" and "Later" buttons.
    double cardHead = 30;   // the title and version lines, the part that opens the update
    double buttonsGap = 7;  // under the head
    double buttonHeight = 20;
    double restartPadX = 10;
    double laterPadX = 6;
    double buttonGap = 6;
    QFont restartFont = Fonts::font(Metrics::Type::footnote, Weight::semibold);
    QFont laterFont = Fonts::font(Metrics::Type::footnote, Weight::medium);
    double restartingFill = 0.6;
    double restartingLater = 0.5;
};

class SidebarFooter final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarFooter(QWidget* parent = nullptr, SidebarFooterStyle style = {});
    const SidebarFooterStyle& style() const { return style_; }
    // `progress`: how far the indexing has come ("1,204 of 5,310 files"), or empty when not counted.
    void setState(const UpdateStatus& status, bool indexing, const QString& progress = {});
    QString statusText() const;
    // The status line's words while nothing is indexing.
    static QString currentText(const UpdateStatus& status);
    bool showsRestartCard() const;
    bool showsAvailableRow() const;

Q_SIGNALS:
    void openUpdate();
    void restart();
    void later();

private:
    void rebuild();
    SidebarFooterStyle style_;
    UpdateStatus status_;
    bool indexing_ = false;
    QString progress_;
    QVBoxLayout* box_;
};

}  // namespace corvane
