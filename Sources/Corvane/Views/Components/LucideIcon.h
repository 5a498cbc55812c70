#pragma once
// Small line icons given as SVG path data on a 24 x 24 grid (M, L, H, V, A and Z in both cases), stroked
// with round caps and joins at any size and optionally filled. Built paths are kept in a process-wide
// cache shared under a lock, so an icon is parsed once whatever sizes it is drawn at.

#include <QPainterPath>
#include <QStringList>
#include <QWidget>
#include <variant>
#include <vector>

namespace corvane {

namespace LucideShape {
struct Token {
    bool isCommand;
    QChar command;
    double number;
    bool operator==(const Token& o) const {
        return isCommand == o.isCommand && (isCommand ? command == o.command : number == o.number);
    }
};
std::vector<Token> tokenize(const QString& data);
// The path in grid units.
QPainterPath build(const QString& data);
// The union of the strings' paths scaled by min(w, h) / 24 and moved to the rectangle's corner; with
// `closedOnly` strings without a close command are skipped.
QPainterPath path(const QStringList& paths, const QRectF& rect, bool closedOnly);
// How many distinct strings have been built (tests check that sizes reuse them).
size_t cacheSize();
size_t buildCount();
}  // namespace LucideShape

namespace LucideIcon {
extern const QStringList star;
extern const QStringList pin;
// Draws the icon in a size x size square at `origin` in `color`; `filled` adds a 0.9 fill of the closed
// outlines under the strokes.
void paint(QPainter& p, QPointF origin, const QStringList& paths, double size, bool filled, const QColor& color);
}  // namespace LucideIcon

class LucideIconView final : public QWidget {
public:
    LucideIconView(QStringList paths, double size, bool filled, QWidget* parent = nullptr);
    void setFilled(bool filled);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList paths_;
    double size_;
    bool filled_;
};

}  // namespace corvane
