#pragma once
// Text in one of the theme's colour roles, repainted with the theme: one line (elided) or wrapped
// onto as many lines as the width needs.

#include <QFont>
#include <QWidget>

namespace corvane {

class RoleLabel final : public QWidget {
public:
    enum class Role { text, text2, muted, warning, danger, success, accent };

    RoleLabel(QString text, QFont font, Role role = Role::text, bool wrap = false, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setRole(Role role);
    const QString& text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    Role role_;
    bool wrap_;
};

}  // namespace corvane
