#pragma once
// The centred symbol (or agent glyph), title and message shown when a list has nothing to show.

#include "Ludrel/Model/AgentID.h"

#include <QFont>
#include <QWidget>
#include <optional>
#include <string>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

namespace corvane {

// The sizes and faces of the mark, title and message; the inks come from the theme.
struct EmptyStateStyle {
    double glyph = 48;       // an agent's glyph
    double glyphGap = 4;     // below the glyph
    double symbol = 34;      // the symbol, drawn in a line of `symbolFont`
    QFont symbolFont = Fonts::font(Metrics::Type::display, Weight::light);
    QFont titleFont = Fonts::font(Metrics::Type::title3, Weight::semibold);
    QFont messageFont = Fonts::font(Metrics::Type::label);
    double messageWidth = 380;  // the widest the message wraps at
    double gap = 10;            // between the mark, the title and the message
    double margin = 40;         // the least room above, below and beside the content
    int width = 460;            // preferred
};

class EmptyState final : public QWidget {
public:
    EmptyState(std::string icon, QString title, QString message,
               std::optional<ludrel::AgentID> agent = std::nullopt, QWidget* parent = nullptr, EmptyStateStyle style = {});
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double contentHeight(double width) const;
    QRectF messageBox(double width) const;
    std::string icon_;
    QString title_, message_;
    std::optional<ludrel::AgentID> agent_;
    EmptyStateStyle style_;
};

}  // namespace corvane
