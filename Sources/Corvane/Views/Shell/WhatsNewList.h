#pragma once
// The release notes of the what's-new card: each release with its changes, labelled New, Improved or Fixed.

#include <QWidget>
#include <vector>

#include "Corvane/Views/Shell/WhatsNew.h"

namespace corvane {

class WhatsNewList final : public QWidget {
    Q_OBJECT
public:
    explicit WhatsNewList(std::vector<WhatsNew::Entry> entries, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double layout(double width, QPainter* p) const;
    std::vector<WhatsNew::Entry> entries_;
};

}  // namespace corvane
