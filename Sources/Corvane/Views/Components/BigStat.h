#pragma once
// A figure card of the Overview and Usage screens: a symbol and a title, the figure large, and one
// line under it.

#include <QString>
#include <QWidget>
#include <string>

namespace corvane {

class BigStat final : public QWidget {
public:
    BigStat(QString title, std::string icon, QWidget* parent = nullptr);
    void setValue(const QString& value, const QString& sub);
    const QString& value() const { return value_; }
    const QString& sub() const { return sub_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    std::string icon_;
    QString value_, sub_;
};

}  // namespace corvane
