#pragma once
// One line naming an account: its coloured dot (a white ring inside its edge), the display name and,
// muted and cut in the middle, the detail; the whole line carries the account's organisation and folder
// as its tip.

#include <QWidget>

#include "Corvane/Store/LimitCardModel.h"

namespace corvane {

class AccountLineView final : public QWidget {
public:
    // `size`: the name's font size in points.
    AccountLineView(AccountLineInfo info, double size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AccountLineInfo info_;
    double size_;
};

}  // namespace corvane
