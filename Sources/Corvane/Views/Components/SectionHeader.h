#pragma once
// One-line title row above a section: optional accent symbol, title, trailing caption at the far edge.

#include <QWidget>
#include <optional>
#include <string>

namespace corvane {

class SectionHeader final : public QWidget {
public:
    SectionHeader(QString title, std::optional<std::string> icon = std::nullopt,
                  std::optional<QString> trailing = std::nullopt, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    std::optional<std::string> icon_;
    std::optional<QString> trailing_;
};

}  // namespace corvane
