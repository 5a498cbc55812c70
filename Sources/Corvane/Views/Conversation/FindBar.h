#pragma once
// The conversation's find bar: a glass capsule with the search field, the match counter, previous
// and next buttons and a close button. It holds no search state; the conversation view drives it.

#include <QFont>
#include <QWidget>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

class QLineEdit;
class QLabel;

namespace corvane {

class ChipButton;

// The sizes of the find bar; its glass, ink and muted colours come from the theme.
struct FindBarStyle {
    int barHeight = 36;
    int pad = 14;           // around the capsule (room for its shadow)
    int inner = 14;         // inside the capsule, left and right
    int fieldWidth = 220;
    int fieldHeight = 24;
    int counterWidth = 36;
    int gap = 8;
    int buttonSize = 18;
    int glassWidth = 14;    // the magnifying glass's box
    double glassSymbol = Metrics::Icon::regular;
    double stepSymbol = Metrics::Icon::compact;
    double closeSymbol = Metrics::Icon::medium;
    QFont fieldFont = Fonts::font(Metrics::Type::body);
    QFont counterFont = Fonts::mono(Metrics::Type::footnote);
    double shadowBlur = 10;
    double shadowDrop = 4;
    double shadowOpacity = 0.18;
    float disabledStep = 0.3f;  // the steps' ink share without matches
};

class FindBar final : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr, FindBarStyle style = {});

    QLineEdit* field() const { return field_; }
    QString counterText() const { return counter_; }
    // "k/n" with matches, "0/0" for a typed query without any, nothing for an empty field.
    static QString counter(int matchIndex, int matchCount, const QString& query);
    void setCounter(const QString& text, bool stepsEnabled);
    bool stepsEnabled() const { return steps_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void queryChanged(const QString& query);
    void next();
    void previous();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF buttonRect(int which) const;  // 0 up, 1 down, 2 close
    FindBarStyle style_;
    QLineEdit* field_;
    QString counter_;
    bool steps_ = false;
};

}  // namespace corvane
