#pragma once
// One line of text that never makes its row wider than the row's room: where the whole text does not
// fit it is cut in the middle with "…" (the start and the end of a path are what tell it apart), and the
// hover tip holds the whole text. Asks for its whole width; takes whatever width it gets.

#include <QLabel>

namespace corvane {

class MiddleElidedLabel final : public QLabel {
public:
    explicit MiddleElidedLabel(const QString& text, QWidget* parent = nullptr);
    // The whole text (`QLabel::text` is the part on view).
    const QString& fullText() const { return full_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QString full_;
};

}  // namespace corvane
