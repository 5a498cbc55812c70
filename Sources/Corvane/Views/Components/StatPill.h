#pragma once
// The stat pill: a headline figure with its caption and secondary figures on a small glass card.

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

struct StatPillSpec {
    std::optional<std::string> icon;
    QString value;
    QString caption;
    std::vector<std::pair<QString, QString>> extras;  // (value, caption)
    std::optional<QColor> highlight;
    bool spark = false;
};

class ClaudeSpark;

class StatPill final : public QWidget {
public:
    explicit StatPill(StatPillSpec look, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    StatPillSpec spec_;
    ClaudeSpark* spark_ = nullptr;
};

}  // namespace corvane
