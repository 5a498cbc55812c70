#pragma once
// A one-line tag in a small rounded box, and the stat pill: a headline figure with its caption and
// secondary figures on a small glass card.

#include "Corvane/Theme/AgentTheme.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

struct ChipSpec {
    std::optional<std::string> icon;
    QString text;
    std::optional<QColor> tint;
    bool filled = false;
    bool mono = false;
};

namespace ChipLook {
QSizeF size(const ChipSpec& chip);
void paint(QPainter& p, const QRectF& rect, const ChipSpec& chip, const AgentTheme& theme, Appearance appearance);
}  // namespace ChipLook

class Chip final : public QWidget {
public:
    explicit Chip(ChipSpec look, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ChipSpec spec_;
};

struct StatPillSpec {
    std::optional<std::string> icon;
    QString value;
    QString caption;
    std::vector<std::pair<QString, QString>> extras;  // (value, caption)
    std::optional<QColor> highlight;
    bool spark = false;
};

class ClaudeSpark;

class StatPill final : public QWidget {
public:
    explicit StatPill(StatPillSpec look, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    StatPillSpec spec_;
    ClaudeSpark* spark_ = nullptr;
};

}  // namespace corvane
