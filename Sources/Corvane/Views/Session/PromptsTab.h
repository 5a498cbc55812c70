#pragma once
// The Prompts tab: what the user typed in the session, one card per prompt (its number, time, text
// folded past 700 characters, images and a copy button), under a row with a filter, the order (oldest or
// newest first, kept for every session) and "Copy all". Cards are built as they come near the view.
// A spinner shows until the document's first transcript has loaded.

#include <QWidget>

#include "Corvane/Store/PromptList.h"
#include "Corvane/Store/SessionScreenModel.h"

class QScrollArea;
class QVBoxLayout;

namespace corvane {

class AccentButton;
class EmptyState;
class GlassField;
class Spinner;

class PromptsTab final : public QWidget {
public:
    static constexpr int batch = 40;  // cards built at a time

    explicit PromptsTab(SessionScreenModel& model, QWidget* parent = nullptr);

    // Follows the document's transcript (its version) and the filter.
    void refresh();
    void setFilter(const QString& text);
    void copyAll();

    // The numbers of the built cards, top to bottom.
    std::vector<int> cardNumbers() const;
    QWidget* card(int position) const;
    AccentButton* copyAllButton() const { return copyAll_; }
    QString emptyMessage() const;
    bool showsSpinner() const;

private:
    void rebuild();
    void buildMore();

    SessionScreenModel& model_;
    GlassField* filter_;
    AccentButton* copyAll_;
    QScrollArea* scroll_;
    QWidget* column_;
    QVBoxLayout* cards_;
    Spinner* spinner_ = nullptr;
    EmptyState* empty_ = nullptr;
    int64_t version_ = -1;
    PromptList list_;
    std::vector<PromptList::Entry> shown_;
    size_t built_ = 0;
};

}  // namespace corvane
