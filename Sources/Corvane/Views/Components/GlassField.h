#pragma once
// The app's text-entry field: borderless text on a translucent "glass" chrome with a focus ring in the
// theme's accent, an optional leading symbol and a clear button. Single-line (a capsule) when `lines` is
// below 2; otherwise a rounded rectangle that grows line by line up to `lines`, then scrolls.

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Metrics.h"

#include <QWidget>
#include <optional>
#include <string>

class QLineEdit;
class QPlainTextEdit;

namespace corvane {

namespace GlassChrome {
enum class Shape { capsule, rounded12 };
// The chrome's look: the rounded shape's radius, the glass over light and dark, the border (a share of
// the appearance's primary colour) and the focus ring (a share of the tint).
struct Style {
    double radius = Metrics::Radius::field;
    QColor glassLight = QColor::fromRgbF(1, 1, 1, 0.55f);
    QColor glassDark = QColor::fromRgbF(1, 1, 1, 0.06f);
    double plainFill = 0.08;  // without the glass
    double borderWidth = 0.5;
    double border = 0.10;
    double focusWidth = 1;
    double focus = 0.55;
};
// Translucent fill and border of the chrome; with CV_PERF_NOGLASS a plain 8 % primary fill, no ring.
void paint(QPainter& p, const QRectF& rect, Shape shape, bool focused, const QColor& tint, Appearance appearance,
           const Style& style = {});
}  // namespace GlassChrome

// The sizes of a field; its text is the theme's text, the placeholder, symbol and clear button muted,
// the symbol in the accent while focused.
struct GlassFieldStyle {
    double textSize = Metrics::Type::body;
    double padX = 12;  // from each side to the symbol, the text or the clear button
    double padY = 4;   // a single line's room above and below its text
    double blockPadY = 8;  // a multi-line field's room above and below its lines
    double iconSize = Metrics::Icon::compact;  // the leading symbol and the clear button
    double iconGap = Metrics::Space::m;
    double clearSlop = 4;  // the clear button's extra width for a press
    double wrapSlack = 4;  // the editor's width lost to its own margins when lines are counted
    int preferredWidth = 220;
    GlassChrome::Style chrome;
};

class GlassField final : public QWidget {
    Q_OBJECT
public:
    GlassField(QString placeholder, std::optional<std::string> icon = std::nullopt, bool monospaced = false,
               int lines = 1, bool autofocus = false, double height = 32, QWidget* parent = nullptr,
               GlassFieldStyle style = {});

    QString text() const;
    void setText(const QString& text);  // from the caller: the clear button follows
    bool isMultiLine() const { return lines_ >= 2; }
    bool hasFieldFocus() const;
    bool clearButtonShown() const { return !text().isEmpty(); }
    QRectF clearButtonRect() const;
    QWidget* editor() const;
    int visibleLines() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    double textLeft() const;
    double lineHeight() const;
    GlassFieldStyle style_;
    QString placeholder_;
    std::optional<std::string> icon_;
    int lines_;
    bool autofocus_;
    double minHeight_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
};

}  // namespace corvane
