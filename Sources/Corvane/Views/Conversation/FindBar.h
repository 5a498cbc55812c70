#pragma once
// The conversation's find bar: a glass capsule with the search field, the match counter, previous
// and next buttons and a close button. It holds no search state; the conversation view drives it.

#include <QWidget>

class QLineEdit;
class QLabel;

namespace corvane {

class ChipButton;

class FindBar final : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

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
    QLineEdit* field_;
    QString counter_;
    bool steps_ = false;
};

}  // namespace corvane
