#pragma once
// One line of the updater's state: the kind's mark, the sentence (and its detail) and, when given, the
// line's action as a button. Holds no state: it is given what to show and what the button does (the
// update sheet and the settings turn an UpdateLine into these).

#include <QFont>
#include <QWidget>
#include <functional>
#include <optional>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/StatusInk.h"

namespace corvane {

struct UpdateLineRowStyle {
    int spacing = 8;
    int markBox = 18;
    double markSymbol = Metrics::Icon::small;
    int lineGap = 2;
    QFont font = Fonts::font(Metrics::Type::footnote);
    QFont detailFont = Fonts::font(Metrics::Type::caption);
    QColor readyColor = StatusInk::running();
    QColor problemColor = StatusInk::attention();
};

class UpdateLineRow final : public QWidget {
    Q_OBJECT
public:
    enum class Mark { working, ready, done, problem };
    struct Action {
        QString title;  // "Download", "Restart"
        std::function<void()> run;
        bool enabled = true;
    };

    UpdateLineRow(Mark mark, const QString& text, const std::optional<QString>& detail, std::optional<Action> action,
                  QWidget* parent = nullptr, UpdateLineRowStyle style = {});
    QWidget* actionButton() const { return button_; }

private:
    QWidget* button_ = nullptr;
};

}  // namespace corvane
