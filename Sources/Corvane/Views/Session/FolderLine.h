#pragma once
// The session header's folder line: the folder symbol, then the folder's path as selectable text on at
// most two lines. A path wraps anywhere (folder names hold no spaces to wrap at), and one that needs
// more than two lines is cut in its middle, so both its start and its last folders stay in view.

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace corvane {

struct FolderLineStyle {
    double symbol = 10;        // the symbol's size, centred in its column
    double symbolColumn = 13;  // the column before the text
    double gap = 6;            // from the column to the text
    int maxLines = 2;
};

class FolderLine final : public QWidget {
public:
    explicit FolderLine(QWidget* parent = nullptr, FolderLineStyle style = {});

    void setPath(const QString& shown);
    void setFont(const QFont& font);
    // The shown lines for a text width.
    QStringList lines(double width) const;
    // `text` laid out in `font` over lines of `width`, wrapped anywhere; past `maxLines` lines, cut in
    // its middle with "…" until it fits them.
    static QStringList fit(const QString& text, const QFont& font, double width, int maxLines);
    QLabel* label() const { return label_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    double textLeft() const { return style_.symbolColumn + style_.gap; }
    void relayout();

    FolderLineStyle style_;
    QString path_;
    QFont font_;
    QLabel* label_;
};

}  // namespace corvane
