#pragma once
// The quick-open panel: a search field, the matching sessions of every installed agent and a footer with
// key hints and totals. Arrow keys move the highlight, Return opens (Ctrl+Return in a new main window),
// Escape closes. The host places it (90 pt below the top, centred, over a scrim) and creates a fresh one
// for each opening.

#include "Corvane/Views/Components/SessionSearch.h"

#include <QFont>
#include <QSizeF>
#include <QWidget>
#include <vector>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

class QLineEdit;
class QScrollArea;
class QTimer;
class QVariantAnimation;

namespace corvane {

class PaletteList;

// The sizes of the palette's parts, rows, search bar and footer, and its shares of its colours; the
// colours are its own neutral ones and the agents' brands.
struct CommandPaletteStyle {
    // The parts, top to bottom, each below a rule.
    int width = 680;
    int searchBar = 56;  // the field and its padding
    int list = 380;
    int footer = 34;     // a line of key hints and its padding
    int rule = 1;        // between the parts
    double ruleShare = 0.25;
    double radius = Metrics::Radius::palette;
    double borderWidth = 0.5;
    double borderShare = 0.35;
    // The search bar.
    double glassSymbol = Metrics::Icon::xl;
    double edge = 18;  // the glass's and the key cap's distance from the sides
    QFont fieldFont = Fonts::font(Metrics::Type::title2);
    int fieldGap = 10;  // between the glass and the field
    int fieldPadY = 14;
    int capRoom = 44;   // kept clear after the field for the key cap
    double placeholderShare = 0.8;
    QFont escFont = Fonts::mono(Metrics::Type::caption2, Weight::semibold);
    QSizeF escPad{10, 4};  // added to the "esc" text's width and line height
    double escRadius = 4;
    double escStroke = 1;
    double escShare = 0.4;
    // The list.
    double listInset = 8;
    QFont emptyFont = Fonts::font(Metrics::Type::body);
    double emptyMargin = 30;  // around the text shown when nothing matches
    double rowGap = 2;
    QFont titleFont = Fonts::font(Metrics::Type::body, Weight::semibold);
    QFont subFont = Fonts::mono(Metrics::Type::footnote);
    QFont ageFont = Fonts::font(Metrics::Type::footnote);
    double rowRadius = Metrics::Radius::chip;
    double rowPadX = 10;
    double rowPadY = 7;
    double lineGap = 2;  // between a row's title and its project line
    double glyph = 26;
    double glyphGap = 11;
    double liveDotRadius = 5;
    double selectedShare = 0.18;  // of the agent's brand, under the selected row
    // The footer.
    double footerPadX = 16;
    QFont keyFont = Fonts::mono(Metrics::Type::caption, Weight::semibold);
    QFont labelFont = Fonts::font(Metrics::Type::footnote);
    QSizeF keyPad{10, 3};  // added to a key's text width and line height
    double keyRadius = 4;
    double keyShare = 0.15;
    double keyGap = 4;    // between a key cap and its label
    double hintGap = 14;  // after each label
};

class CommandPalette final : public QWidget {
    Q_OBJECT
public:
    explicit CommandPalette(PaletteModel& model, QWidget* parent = nullptr, CommandPaletteStyle style = {});

    const ludrel::SessionList& results() const { return results_; }
    int selection() const { return selection_; }
    QString query() const;
    QLineEdit* field() const { return field_; }
    // "12 sessions · 3 agents"
    QString totalsText() const;
    // "No sessions match “…”"
    QString emptyText() const;
    // Opens the highlighted entry; with `newWindow` another main window opens first. Does nothing when the
    // highlight is outside the list.
    void open(bool newWindow);
    QRect rowRect(int index) const;  // in the palette's coordinates
    // Searches the current query now (showing the palette does it; hosts may ask again).
    void search() { runSearch(); }
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab go round the palette's own controls: it is modal, and the window behind it takes
    // no keys while it is open.
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    friend class PaletteList;
    void queryChanged();
    void runSearch();
    void setSelection(int index);
    void scrollToSelection();

    PaletteModel& model_;
    CommandPaletteStyle style_;
    QLineEdit* field_;
    QScrollArea* scroll_;
    PaletteList* list_;
    QTimer* debounce_;
    QVariantAnimation* scrollAnim_;
    ludrel::SessionList results_;
    int selection_ = 0;
    bool shownOnce_ = false;
};

}  // namespace corvane
