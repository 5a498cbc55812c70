#pragma once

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
