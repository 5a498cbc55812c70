#pragma once
// The application's mark at a given size: the desktop's window icon when it has one, else the
// application's tile (its theme's gradient with the initial).

#include <QWidget>

namespace corvane {

class AppMark final : public QWidget {
public:
    explicit AppMark(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace corvane
