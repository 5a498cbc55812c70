#pragma once
// The published-pages screen, pushed over a dashboard: a back bar, a header with the page count and
// Add link (Ctrl+N), a search field once there are seven pages or more, and the pages grouped by
// account, each block with its sign-in hint and a button that opens the page site. Rows open a page
// (double click or Open), copy its link, show the session that published it and, for a link added by
// hand, remove it with an undo. Whoever builds it calls `refresh` when the model reports a change.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "Corvane/Store/PublishedPagesModel.h"

class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

class AccentButton;
class GlassField;

// The square accent tile with a symbol, of the rows and the header.
class PageIconTile final : public QWidget {
public:
    PageIconTile(std::string symbol, double size, QWidget* parent = nullptr);
    void setSymbol(std::string symbol);
    const std::string& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    double size_;
};

// One page of an account block.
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

// The form that keeps a page link by hand, shown as the overlay layer's "add-link" sheet.
class AddLinkCard final : public QWidget {
    Q_OBJECT
public:
    // `alive` is the screen that opened the form: once it is gone, Add only closes the form.
    AddLinkCard(PublishedPagesModel& model, QPointer<QObject> alive, std::function<void()> close, QWidget* parent = nullptr);
    // Shows the form in the sheet of the window holding `from`, in Claude Code's theme.
    static void present(QWidget* from, PublishedPagesModel& model);

    void add();
    GlassField* linkField() const { return link_; }
    GlassField* titleField() const { return title_; }
    GlassField* noteField() const { return note_; }
    GlassField* emailField() const { return email_; }
    QComboBox* accountPicker() const { return account_; }
    QAbstractButton* addButton() const;
    // The problem shown, empty when none.
    QString problem() const;

private:
    void refresh();
    PublishedPagesModel& model_;
    QPointer<QObject> alive_;
    std::function<void()> close_;
    GlassField *link_, *title_, *note_, *email_;
    QComboBox* account_;
    QLabel* problem_;
    AccentButton* add_;
};

class PublishedPagesPage final : public QWidget {
    Q_OBJECT
public:
    explicit PublishedPagesPage(PublishedPagesModel& model, QWidget* parent = nullptr);
    ~PublishedPagesPage() override;

    void refresh();
    GlassField* searchField() const { return search_; }
    // The subtitle under the title.
    QString subtitle() const;
    // The empty state's title, empty while pages are shown.
    QString emptyTitle() const { return emptyTitle_; }
    std::vector<PageRow*> rows() const;
    // The account blocks' names, in order.
    QStringList blockNames() const;
    QAbstractButton* backButton() const { return back_; }

private:
    PublishedPagesModel& model_;
    QAbstractButton* back_;
    QScrollArea* scroll_;
    QLabel* subtitle_;
    GlassField* search_;
    QWidget* blocks_;
    QVBoxLayout* blockBox_;
    QWidget* empty_ = nullptr;
    QString emptyTitle_;
};

}  // namespace corvane
