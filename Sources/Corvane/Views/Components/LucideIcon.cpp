/*
 * Turns SVG path strings into painter paths and strokes or fills them as icons. A string is split
 * into command and number tokens, which one loop replays into a path while tracking the current
 * point and the start of the subpath; arcs become cubic curves. The result stays in 24-unit grid
 * coordinates and is cached under its string, then scaled and moved for each request. A mutex
 * guards the cache during lookup and insertion but is not held while a path is built. The widget
 * stores its icon data and paints with the current theme's text colour.
 */
#include "Corvane/Views/Components/LucideIcon.h"

#include "CorvaneTheme/AgentTheme.h"

#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>

namespace corvane {
namespace LucideShape {
namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}
QHash<QString, QPainterPath>& cache() {
    static QHash<QString, QPainterPath> c;
    return c;
}
std::atomic<size_t>& builds() {
    static std::atomic<size_t> n{0};
    return n;
}

void emitNumber(const QString& text, std::vector<Token>& out) {
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    // Text that is not a complete number, such as a lone "-" or "1e", is dropped without a token.
    if (text.isEmpty() || !number.match(text).hasMatch()) return;
    bool ok = false;
    double v = text.toDouble(&ok);
    if (ok) out.push_back({false, QChar(), v});
}

void arcTo(QPainterPath& path, double cx, double cy, double r, bool large, bool sweep, double x, double y) {
    if (r <= 0 || (cx == x && cy == y) || !std::isfinite(r)) {
        path.lineTo(x, y);
        return;
    }
    double hx = (cx - x) / 2, hy = (cy - y) / 2;
    double lambda = (hx * hx + hy * hy) / (r * r);
    // A radius too short to span the chord grows until it just does: for a chord of 10 and r = 3,
    // lambda = 25/9 and R = 5.
    double R = lambda > 1 ? r * std::sqrt(lambda) : r;
    double R2 = R * R;
    double c2 = (R2 * R2 - R2 * hy * hy - R2 * hx * hx) / (R2 * hx * hx + R2 * hy * hy);
    double c = std::sqrt(std::max(c2, 0.0));
    if (large == sweep) c = -c;
    double ox = c * hy, oy = -c * hx;
    double Cx = (cx + x) / 2 + ox, Cy = (cy + y) / 2 + oy;
    double t1 = std::atan2((hy - oy) / R, (hx - ox) / R);
    double t2 = std::atan2((-hy - oy) / R, (-hx - ox) / R);
    double d = t2 - t1;
    if (!sweep && d > 0) d -= 2 * std::numbers::pi;
    if (sweep && d < 0) d += 2 * std::numbers::pi;
    if (!std::isfinite(d)) {
        path.lineTo(x, y);
        return;
    }
    // One curve covers at most a quarter turn, where a cubic stays close to the circle; a half
    // circle gives n = 2. The tiny subtraction keeps rounding noise on an exact quarter from
    // adding a second curve.
    int n = std::max(1, int(std::ceil(std::abs(d) / (std::numbers::pi / 2) - 1e-12)));
    double delta = d / n;
    double k = 4.0 / 3.0 * std::tan(delta / 4) * R;
    for (int j = 0; j < n; ++j) {
        double a = t1 + j * delta, b = a + delta;
        QPointF pa(Cx + R * std::cos(a), Cy + R * std::sin(a)), pb(Cx + R * std::cos(b), Cy + R * std::sin(b));
        path.cubicTo(pa + QPointF(-k * std::sin(a), k * std::cos(a)), pb + QPointF(k * std::sin(b), -k * std::cos(b)), pb);
    }
}

}  // namespace

// Numbers may touch: a minus starts a new one unless it follows an exponent's "e", and so does a
// second dot. "M12-3.5.5" yields M, 12, -3.5 and 0.5.
std::vector<Token> tokenize(const QString& s) {
    std::vector<Token> out;
    QString text;
    for (QChar c : s) {
        if (c.isLetter() && c != 'e') {
            emitNumber(text, out);
            text.clear();
            out.push_back({true, c, 0});
        } else if (c == '-') {
            if (!text.isEmpty() && !text.endsWith('e')) {
                emitNumber(text, out);
                text = QStringLiteral("-");
            } else {
                text += c;
            }
        } else if (c == '.' && text.contains('.')) {
            emitNumber(text, out);
            text = QStringLiteral(".");
        } else if (c == ' ' || c == ',') {
            emitNumber(text, out);
            text.clear();
        } else {
            text += c;
        }
    }
    emitNumber(text, out);
    return out;
}

QPainterPath build(const QString& data) {
    ++builds();
    std::vector<Token> t = tokenize(data);
    QPainterPath path;
    double cx = 0, cy = 0, sx = 0, sy = 0;
    QChar cmd('M');
    size_t i = 0;
    auto num = [&]() -> double {
        // A missing number reads as 0 and leaves the command token in place for the next turn of
        // the loop.
        if (i < t.size() && !t[i].isCommand) return t[i++].number;
        return 0;
    };
    while (i < t.size()) {
        if (t[i].isCommand) cmd = t[i++].command;
        bool rel = cmd.isLower();
        QChar up = cmd.toUpper();
        if (up == 'M') {
            double x = num(), y = num();
            if (rel) x += cx, y += cy;
            path.moveTo(x, y);
            cx = sx = x;
            cy = sy = y;
            // Further pairs after a move are lines: "M1 2 3 4" moves to (1, 2), then draws to (3,
            // 4).
            cmd = rel ? QChar('l') : QChar('L');
        } else if (up == 'L') {
            double x = num(), y = num();
            if (rel) x += cx, y += cy;
            path.lineTo(x, y);
            cx = x, cy = y;
        } else if (up == 'H') {
            double x = num();
            if (rel) x += cx;
            path.lineTo(x, cy);
            cx = x;
        } else if (up == 'V') {
            double y = num();
            if (rel) y += cy;
            path.lineTo(cx, y);
            cy = y;
        } else if (up == 'A') {
            double r = num();
            // The second radius and the rotation are read only to step past them; arcs are drawn
            // as circles of the first radius.
            num();
            num();
            bool large = num() != 0, sweep = num() != 0;
            double x = num(), y = num();
            if (rel) x += cx, y += cy;
            arcTo(path, cx, cy, r, large, sweep, x, y);
            cx = x, cy = y;
        } else if (up == 'Z') {
            path.closeSubpath();
            if (i >= t.size()) break;
            // Close takes no numbers, so a stray one is skipped here; otherwise the loop would
            // never advance.
            if (!t[i].isCommand) ++i;
            cx = sx, cy = sy;
        } else {
            // Unsupported commands draw nothing; their numbers are skipped one per step.
            if (i < t.size()) ++i;
        }
    }
    return path;
}

QPainterPath path(const QStringList& paths, const QRectF& rect, bool closedOnly) {
    QPainterPath out;
    double f = std::min(rect.width(), rect.height()) / 24;
    // Scaling comes first, then the move, so the offset is not scaled. A 12 x 18 rectangle gives f
    // = 0.5, and the icon sits at its top-left corner, not centred.
    QTransform tr = QTransform().scale(f, f) * QTransform::fromTranslate(rect.left(), rect.top());
    for (const QString& s : paths) {
        QPainterPath built;
        bool found = false;
        {
            std::lock_guard<std::mutex> g(lock());
            auto it = cache().find(s);
            if (it != cache().end()) {
                built = *it;
                found = true;
            }
        }
        if (!found) {
            // Built outside the lock, so two threads may both build a new string; the second
            // insert just replaces an equal path, and buildCount() can then exceed cacheSize().
            built = build(s);
            std::lock_guard<std::mutex> g(lock());
            cache().insert(s, built);
        }
        if (closedOnly && !s.toLower().contains('z')) continue;
        out.addPath(tr.map(built));
    }
    return out;
}

size_t cacheSize() {
    std::lock_guard<std::mutex> g(lock());
    return size_t(cache().size());
}
size_t buildCount() { return builds(); }

}  // namespace LucideShape

namespace LucideIcon {
// Our own drawings on the 24-unit grid, lines and arcs only.
const QStringList star = {QStringLiteral(
    "M12 2.5 L14.7 8.6 L21.3 9.2 L16.3 13.6 L17.8 20.1 L12 16.7 L6.2 20.1 L7.7 13.6 L2.7 9.2 L9.3 8.6 Z")};
// Only the second string has a close command, so a filled pin fills that outline and leaves the
// first line a bare stroke.
const QStringList pin = {QStringLiteral("M12 16 V22"),
                         QStringLiteral("M8 3 H16 L15 9 A5 5 0 0 1 18 14 H6 A5 5 0 0 1 9 9 Z")};

void paint(QPainter& p, QPointF origin, const QStringList& paths, double size, bool filled, const QColor& color) {
    QRectF r(origin, QSizeF(size, size));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (filled) {
        QPainterPath fillPath = LucideShape::path(paths, r, true);
        fillPath.setFillRule(Qt::WindingFill);
        QColor c = color;
        c.setAlphaF(c.alphaF() * 0.9f);
        p.fillPath(fillPath, c);
    }
    // The stroke is 2 grid units wide at any size: 1.5 at size 18.
    QPen pen(color, size * 2 / 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.strokePath(LucideShape::path(paths, r, false), pen);
    p.restore();
}
}  // namespace LucideIcon

LucideIconView::LucideIconView(QStringList paths, double size, bool filled, QWidget* parent)
    : QWidget(parent), paths_(std::move(paths)), size_(size), filled_(filled) {
    setFixedSize(sizeHint());
}

void LucideIconView::setFilled(bool filled) {
    filled_ = filled;
    update();
}

QSize LucideIconView::sizeHint() const {
    int s = int(std::ceil(size_));
    return QSize(s, s);
}

void LucideIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    LucideIcon::paint(p, QPointF(0, 0), paths_, size_, filled_, themeOf(this).text.in(appearanceOf(this)));
}

}  // namespace corvane
