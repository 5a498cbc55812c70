#pragma once
// The Insights tab: the session's figures (tokens, cost, active time, span, model and tool calls), its
// token mix beside its tokens and list-price cost per model, its calls per tool, the context of each
// model call over time (once the transcript has two calls with their own usage), and a grid of details.
// A read-only view over the summary, the document's transcript and the price table.

#include <QWidget>

#include "Corvane/Store/SessionScreenModel.h"
#include "CorvaneTheme/Metrics.h"

class QVBoxLayout;

namespace corvane {

// The sizes of the Insights tab, section by section; the inks, weights and faces come from the theme
// and the code.
struct InsightsTabStyle {
    // The page: its margins, its widest width and the gap between sections (and between the two
    // sections side by side).
    int pageMargin = int(Metrics::Space::xxl);
    int pageMaxWidth = 1080;
    int sectionGap = int(Metrics::Space::xl);
    // A section: the gap under its header, and the padding and radius of its surface.
    int headerGap = 10;
    double sectionPadding = Metrics::Space::xl;
    double sectionRadius = Metrics::Radius::card;
    // A short note under the figures (what could not be priced).
    double noteSize = Metrics::Type::footnote;

    // The strip of figures, each on a flat card.
    struct Tiles {
        int height = 76;
        double gap = Metrics::Space::l;
        double radius = Metrics::Radius::surface;
        double inset = 14;  // of the symbol, label and value inside a card
        double symbolBox = 12;
        double symbolSize = Metrics::Icon::small;
        double labelIndent = 16;  // of the label, past the symbol
        double labelHeight = 14;
        double labelSize = Metrics::Type::footnote;
        double valueTop = 20;  // below the card's inset
        double valueHeight = 28;
        double valueSize = Metrics::Type::title;
        double valueLeast = 0.7;  // of its size, a value shrinks to this before it is cut
    } tiles;

    // The token mix: a bar of the kinds, then a line per kind and a note on reasoning.
    struct Mix {
        int bar = 14;
        double barThickness = 10;
        double barInset = 2;
        double segmentGap = 2;  // between the kinds on the bar
        int barSpace = 10;      // between the bar and the lines
        int line = 22;
        int noteLine = 20;
        double dot = 8;
        double dotTop = 7;
        double labelIndent = 16;
        double shareWidth = 38;
        double countEnd = 46;  // from the right, where the counts end
        double textSize = Metrics::Type::callout;
        double shareSize = Metrics::Type::footnote;
    } mix;

    // The models: a line per model, and the web line under them.
    struct Models {
        int line = 24;
        int emptyLine = 20;
        int webLine = 28;
        double webRuleTop = 4;
        double webTextTop = 8;
        double webTextHeight = 20;
        double nameShare = 0.45;  // of the width, the most a name takes
        double callsGap = 8;
        double callsShare = 0.3;
        double costWidth = 64;
        double totalEnd = 72;  // from the right, where the token totals end
        double textSize = Metrics::Type::callout;
        double callsSize = Metrics::Type::footnote;
    } models;

    // The tools: a line per tool with its bar, and the line of the ones left out.
    struct Tools {
        int line = 26;
        int lastGap = 10;  // the last line's gap, taken off the height
        int moreLine = 24;
        double textHeight = 16;
        double nameShare = 0.35;
        double countWidth = 70;
        double shareWidth = 38;
        double barGap = 14;  // between the name, the bar and the count
        double barLeast = 120;
        double barSlack = 42;  // the gaps beside the bar, taken off its width
        double barTop = 3;
        double barHeight = 10;
        double barThickness = 6;
        double barInset = 2;
        double moreTop = 4;  // above the last line, where the note of the rest begins
        double moreHeight = 20;
        double nameSize = Metrics::Type::callout;
        double countSize = Metrics::Type::subheadline;
        double shareSize = Metrics::Type::footnote;
    } tools;

    // The context chart: its height, the axis labels' column and the plot's margins, ticks and line.
    struct Context {
        int height = 180;
        double labelWidth = 44;
        double labelGap = 6;
        double labelHeight = 16;
        double plotTop = 6;
        double plotBottom = 24;  // below the plot, for the time labels
        double rule = 0.6;
        double tickWidth = 0.6;
        double tickHeight = 4;
        double timeTop = 4;
        double tickLabelTop = 5;
        double timeHeight = 14;
        double tickSpacing = 90;  // the least room for one time mark
        double line = 1.6;
        double axisSize = Metrics::Type::caption2;
    } context;

    // The details: label and value columns.
    struct Details {
        int columnGap = int(Metrics::Space::xl);
        int rowGap = int(Metrics::Space::s);
        double textSize = Metrics::Type::subheadline;
        int valueLines = 2;  // a value is cut past this many lines
        int valueSlack = 2;
    } details;
};

class InsightsTab final : public QWidget {
public:
    // `pricing`: the price table (none: nothing is priced).
    InsightsTab(SessionScreenModel& model, const ludrel::PricingTable* pricing, QWidget* parent = nullptr,
                InsightsTabStyle style = {});

    // Follows the document's transcript (the context chart).
    void refresh();
    // The sections shown, by title, top to bottom.
    QStringList sectionTitles() const;

private:
    void rebuild();

    SessionScreenModel& model_;
    const ludrel::PricingTable* pricing_;
    InsightsTabStyle style_;
    QWidget* page_;
    QVBoxLayout* column_;
    int64_t version_ = -1;
    bool hadTranscript_ = false;
};

}  // namespace corvane
