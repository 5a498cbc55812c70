#pragma once
// One page of an account block on the published-pages screen: its tile, title, kind, date, note and
// session link, Copy and Open, and a context menu; a double click opens the page.

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>

#include "Corvane/Store/PublishedPagesModel.h"

class QMenu;

namespace corvane {

class AccentButton;
class PageIconTile;

class PageRow final : public QWidget {
    Q_OBJECT
public:
    PageRow(PublishedPagesModel& model, PublishedPages::Entry entry, std::optional<std::string> email, QWidget* parent = nullptr);

    // The row's symbol: "bookmark" for a link added by hand without icon or kind, else the page's.
    static std::string symbolOf(const PublishedPages::Entry& entry);
    // The question mark's help, none when the row shows no question mark.
    static std::optional<QString> accountQuestion(const PublishedPages::Entry& entry);
    QString title() const;
    // The date that starts the detail line, in the user's locale; empty without one.
    QString shownDate() const;
    // The context menu's items, by title ("—" for the divider).
    QStringList menuTitles() const;
    // Builds the context menu (the caller owns it).
    QMenu* makeMenu(QWidget* parent);
    QAbstractButton* sessionLink() const { return session_; }
    QAbstractButton* openButton() const;
    QAbstractButton* copyButton() const { return copy_; }
    bool hovered() const { return hover_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    PublishedPagesModel& model_;
    PublishedPages::Entry entry_;
    std::optional<std::string> email_;
    PageIconTile* tile_;
    QAbstractButton* copy_;
    AccentButton* open_;
    QAbstractButton* session_ = nullptr;
    QWidget* question_ = nullptr;
    bool hover_ = false;
};

}  // namespace corvane
