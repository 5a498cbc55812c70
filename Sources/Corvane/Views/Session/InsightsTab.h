#pragma once
// The Insights tab: the session's figures (tokens, cost, active time, span, model and tool calls), its
// token mix beside its tokens and list-price cost per model, its calls per tool, the context of each
// model call over time (once the transcript has two calls with their own usage), and a grid of details.
// A read-only view over the summary, the document's transcript and the price table.

#include <QWidget>

#include "Corvane/Store/SessionScreenModel.h"

class QVBoxLayout;

namespace corvane {

class InsightsTab final : public QWidget {
public:
    // `pricing`: the price table (none: nothing is priced).
    InsightsTab(SessionScreenModel& model, const ludrel::PricingTable* pricing, QWidget* parent = nullptr);

    // Follows the document's transcript (the context chart).
    void refresh();
    // The sections shown, by title, top to bottom.
    QStringList sectionTitles() const;

private:
    void rebuild();

    SessionScreenModel& model_;
    const ludrel::PricingTable* pricing_;
    QWidget* page_;
    QVBoxLayout* column_;
    int64_t version_ = -1;
    bool hadTranscript_ = false;
};

}  // namespace corvane
