#pragma once
// The published-pages screen, pushed over a dashboard: a back bar, a header with the page count and
// Add link (Ctrl+N), a search field once there are seven pages or more, and the pages grouped by
// account, each block with its sign-in hint and a button that opens the page site. Rows open a page
// (double click or Open), copy its link, show the session that published it and, for a link added by
// hand, remove it with an undo. Whoever builds it calls `refresh` when the model reports a change.

#include <QAbstractButton>
#include <QFont>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "Corvane/Store/PublishedPagesModel.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Agent/PageRow.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

class GlassField;

// The screen's margins and gaps, and each account block's heading (dot, name, count, hint) and card
// (corner, divider); the inks come from the theme.
struct PublishedPagesPageStyle {
    QMargins barMargins{16, 10, 16, 0};      // around the back button
    QMargins columnMargins{26, 6, 26, 40};   // around the header, search field and blocks
    int sectionGap = 22;                     // between the header, the search field and the blocks
    int blockGap = 22;                       // between account blocks
    int headerGap = 14;                      // between the tile and the title
    int tile = 46;
    int titleGap = 4;                        // between the title and the subtitle
    int addLinkGap = 16;                     // before Add link
    int searchHeight = 32;
    int searchWidth = 420;                   // the widest the search field grows
    int emptyTop = 40;                       // above the empty state, twice over

    // An account's heading.
    int headingHeight = 36;                  // the least; the open-site button may ask for more
    int headingWidth = 400;                  // preferred
    double dot = 8;
    double dotTop = 6;
    double dotShare = 0.5;                   // of the muted ink, when the account has no colour
    double textIndent = 16;                  // where the name and hint start
    double countGap = 7;                     // between the name and the count
    double nameMin = 20;                     // the least width the name is elided to
    double buttonGap = 12;                   // between the texts and the open-site button
    double nameLine = 20;                    // the name's line; the hint's starts below it
    double hintLine = 15;
    QFont nameFont = Fonts::font(Metrics::Type::groupTitle, Weight::semibold);
    QFont countFont = Fonts::font(Metrics::Type::footnote, Weight::semibold, FontDesign::rounded);
    QFont hintFont = Fonts::font(Metrics::Type::footnote);
    int headingGap = 10;                     // between the heading and its card

    // An account's card of rows.
    double cardRadius = Metrics::Radius::surface;
    double dividerInset = 58;                // from the card's left edge
    double dividerShare = 0.45;              // of the border ink
};

class PublishedPagesPage final : public QWidget {
    Q_OBJECT
public:
    explicit PublishedPagesPage(PublishedPagesModel& model, QWidget* parent = nullptr, PublishedPagesPageStyle style = {});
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
    PublishedPagesPageStyle style_;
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
