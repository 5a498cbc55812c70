#pragma once
// A symbol, optionally followed by a line of text, as a flat button of the published-pages screen: a
// row's copy button, session link and account question mark, and the screen's back button.

#include <QAbstractButton>
#include <string>

namespace corvane {

class PageGlyphButton final : public QAbstractButton {
public:
    enum class Look { quiet, link, back, mark };
    PageGlyphButton(std::string symbol, const QString& text, Look look, QWidget* parent);
    QSize sizeHint() const override;
    QFont font() const;

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    Look look_;
    bool hover_ = false;
};

}  // namespace corvane
