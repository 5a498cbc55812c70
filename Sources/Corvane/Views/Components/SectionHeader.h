#pragma once
// One-line title row above a section: optional accent symbol, title, trailing caption at the far edge.

#include <QFont>
#include <QWidget>
#include <optional>
#include <string>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

namespace corvane {

// The sizes of a section's title row; the symbol is in the theme's accent, the title in its text and
// the caption in its muted colour.
struct SectionHeaderStyle {
    QFont title = Fonts::font(Metrics::Type::body, Weight::semibold);
    QFont trailing = Fonts::font(Metrics::Type::footnote);
    double iconSize = Metrics::Icon::compact;
    double gap = 7;  // after the symbol and before the caption
};

class SectionHeader final : public QWidget {
public:
    SectionHeader(QString title, std::optional<std::string> icon = std::nullopt,
                  std::optional<QString> trailing = std::nullopt, QWidget* parent = nullptr,
                  SectionHeaderStyle style = {});
    QSize sizeHint() const override;
    // Replaces the caption at the far edge (a read-out that follows the pointer).
    void setTrailing(std::optional<QString> trailing);
    void setTitle(const QString& title);
    const std::optional<QString>& trailing() const { return trailing_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    std::optional<std::string> icon_;
    std::optional<QString> trailing_;
    SectionHeaderStyle style_;
};

}  // namespace corvane
