#pragma once
// The maker's card at the foot of the sidebar: the product mark, "by", "Quenmoor" and the running
// version. The animated marks are movie resources that are not shipped here, so the still mark stands
// in; a request to play the maker's mark then ends at once instead of leaving the mark square empty.

#include <QWidget>

namespace corvane {

class SidebarAppCard final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarAppCard(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {220, 54}; }
    // "Tovarin, version 0.1.0, by Quenmoor"
    static QString accessibilityText(const QString& version);
    // Plays the maker's mark once (nothing with reduced motion, nothing while one plays).
    void playMark();
    bool playingMark() const { return playing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRectF nameRect() const;
    bool playing_ = false;
};

}  // namespace corvane
