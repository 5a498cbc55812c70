#pragma once
// The app's text-entry field: borderless text on a translucent "glass" chrome with a focus ring in the
// theme's accent, an optional leading symbol and a clear button. Single-line (a capsule) when `lines` is
// below 2; otherwise a rounded rectangle that grows line by line up to `lines`, then scrolls.

#include "Corvane/Theme/AgentTheme.h"

#include <QWidget>
#include <optional>
#include <string>

class QLineEdit;
class QPlainTextEdit;

namespace corvane {

namespace GlassChrome {
enum class Shape { capsule, rounded12 };
// Translucent fill and border of the chrome; with CV_PERF_NOGLASS a plain 8 % primary fill, no ring.
void paint(QPainter& p, const QRectF& rect, Shape shape, bool focused, const QColor& tint, Appearance appearance);
}  // namespace GlassChrome

class GlassField final : public QWidget {
    Q_OBJECT
public:
    GlassField(QString placeholder, std::optional<std::string> icon = std::nullopt, bool monospaced = false,
               int lines = 1, bool autofocus = false, double height = 32, QWidget* parent = nullptr);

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
    QString placeholder_;
    std::optional<std::string> icon_;
    int lines_;
    bool autofocus_;
    double minHeight_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
};

}  // namespace corvane
