#pragma once
// The building blocks every screen lays its content on: the glass card look, a padded surface, section
// headers and empty states.
//
// GlassCard is a painter, not a widget: session cards, rows, tiles and pills call it from their own
// paintEvent so that a grid of hundreds of cards costs one paint per card. The caller owns hover and
// selection.

#include "Ludrel/Model/AgentID.h"
#include "Corvane/Theme/AgentTheme.h"

#include <QWidget>
#include <optional>
#include <string>

namespace corvane {

struct GlassCardStyle {
    double radius = 16;
    bool hover = false;
    bool selected = false;
    bool shadow = true;
};

namespace GlassCard {
// Fill, optional shadow, accent wash and border of a card occupying `rect`.
void paint(QPainter& p, const QRectF& rect, const AgentTheme& theme, Appearance appearance,
           const GlassCardStyle& style);
// The fill colour alone (what tests and the opaque switch look at).
QColor fill(const AgentTheme& theme, Appearance appearance, bool hover);
}  // namespace GlassCard

// A padded card around one content widget: glass card with its radius, shadow on, never hovered.
class Surface final : public QWidget {
public:
    Surface(QWidget* content, double padding = 14, double radius = 14, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double padding_, radius_;
};

// One-line title row above a section: optional accent symbol, title, trailing caption at the far edge.
class SectionHeader final : public QWidget {
public:
    SectionHeader(QString title, std::optional<std::string> icon = std::nullopt,
                  std::optional<QString> trailing = std::nullopt, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    std::optional<std::string> icon_;
    std::optional<QString> trailing_;
};

// The centred symbol (or agent glyph), title and message shown when a list has nothing to show.
class EmptyState final : public QWidget {
public:
    EmptyState(std::string icon, QString title, QString message,
               std::optional<ludrel::AgentID> agent = std::nullopt, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double contentHeight(double width) const;
    std::string icon_;
    QString title_, message_;
    std::optional<ludrel::AgentID> agent_;
};

// The agent's mark as a widget of `size` points.
class AgentGlyphView final : public QWidget {
public:
    AgentGlyphView(ludrel::AgentID agent, double size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ludrel::AgentID agent_;
    double size_;
};

}  // namespace corvane
