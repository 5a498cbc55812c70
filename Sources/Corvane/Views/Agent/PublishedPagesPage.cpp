/*
 * Lays out the published-pages screen once and rebuilds its list of account blocks from the
 * model's snapshot. The constructor makes the parts that stay (bar, header, search field,
 * shortcut), and `refresh` empties the block layout and fills it again with a heading and a card
 * of rows per block. User input goes the other way: typing, going back and opening the site call
 * the model, and what is shown changes at the next `refresh`. The empty state is the one widget in
 * that layout that can outlive a refresh. `rows` and `blockNames` read the widgets built last, not
 * the snapshot.
 */
#include "Corvane/Views/Agent/PublishedPagesPage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Agent/AddLinkCard.h"
#include "Corvane/Views/Agent/PageGlyphButton.h"
#include "Corvane/Views/Agent/PageIconTile.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/EmptyState.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/QuietButton.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

namespace {

// An account's heading: dot, name and count, the hint line, and the open-site button at the right.
class BlockHeading final : public QWidget {
public:
    // The block and the style are kept as copies, so painting does not reach back into the
    // snapshot `refresh` was walking. The model is only pointed to, and has to outlive the
    // heading.
    BlockHeading(PublishedPagesModel& model, const PublishedPagesModel::Block& block, const PublishedPagesPageStyle& style,
                 QWidget* parent)
        : QWidget(parent), block_(block), style_(style) {
        setObjectName("blockHeading");
        open_ = new AccentButton("Open " + PublishedPages::siteName(), false, this);
        tip(open_, block.openSiteHelp);
        PublishedPagesModel* m = &model;
        connect(open_, &QAbstractButton::clicked, this, [m] { m->openSite(); });
        // With the default of 36, a button that asks for 32 leaves the heading at 36 and one that
        // asks for 40 raises it to 40. `sizeHint` returns this same minimum as its height.
        setMinimumHeight(std::max(style_.headingHeight, open_->sizeHint().height()));
    }
    QSize sizeHint() const override { return {style_.headingWidth, minimumHeight()}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The button is in no layout, so it is placed by hand: against the right edge and centred
        // in height. `paintEvent` reads its left edge to know where the texts must end.
        const QSize s = open_->sizeHint();
        open_->setGeometry(width() - s.width(), (height() - s.height()) / 2, s.width(), s.height());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const PublishedPagesPageStyle& s = style_;
        const QColor dot = block_.dot ? *block_.dot : Paint::alpha(t.muted.in(a), s.dotShare);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QRectF(0, s.dotTop, s.dot, s.dot));
        const double right = open_->geometry().left() - s.buttonGap;
        const double x = s.textIndent;
        const QString count = QString::number(block_.pages.size());
        const double countW = Paint::textWidth(count, s.countFont);
        // The name gets what the count leaves. With the text starting at 16, its right limit at
        // 288, a count 10 wide and a gap of 7, that is 288 - 16 - 10 - 7 = 255. A longer name is
        // cut in the middle, so its start and end stay readable, and the width asked for does not
        // fall below `nameMin`.
        const QString name = QFontMetricsF(s.nameFont).elidedText(block_.name, Qt::ElideMiddle, std::max(s.nameMin, right - x - countW - s.countGap));
        const double nameW = Paint::textWidth(name, s.nameFont);
        Paint::text(p, QRectF(x, 0, nameW + 1, s.nameLine), name, s.nameFont, t.text.in(a));
        Paint::text(p, QRectF(x + nameW + s.countGap, 0, countW + 1, s.nameLine), count, s.countFont, t.muted.in(a));
        Paint::text(p, QRectF(x, s.nameLine, right - x, s.hintLine), block_.hint, s.hintFont, t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter, true);
    }

private:
    PublishedPagesModel::Block block_;
    PublishedPagesPageStyle style_;
    AccentButton* open_;
};

// The glass card under a heading: the rows, an inset divider before every row but the first.
class BlockCard final : public QWidget {
public:
    BlockCard(const PublishedPagesPageStyle& style, QWidget* parent)
        : QWidget(parent), radius_(style.cardRadius), inset_(style.dividerInset), share_(style.dividerShare) {
        box_ = new QVBoxLayout(this);
        box_->setContentsMargins(0, 0, 0, 0);
        box_->setSpacing(0);
    }
    // The order of the calls is the order of the rows, and `paintEvent` counts on the layout
    // holding nothing but rows.
    void add(PageRow* row) { box_->addWidget(row); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        GlassCard::paint(p, QRectF(rect()), t, a, {radius_, false, false, false});
        p.setPen(QPen(Paint::alpha(t.border.in(a), share_), 1));
        // Starting at 1 leaves the first row without a line: three rows give two lines, at the
        // tops of the second and third. The half unit centres a pen of width 1 on a pixel row. The
        // card paints before its child rows, so a row that filled its own top edge would cover the
        // line.
        for (int i = 1; i < box_->count(); ++i) {
            const double y = box_->itemAt(i)->geometry().top() + 0.5;
            p.drawLine(QPointF(inset_, y), QPointF(width(), y));
        }
    }

private:
    QVBoxLayout* box_;
    double radius_, inset_, share_;
};

}  // namespace

// Builds what does not depend on the list of pages. The agent's name on the back button and in its
// tooltip is read here once; `refresh` leaves both alone.
PublishedPagesPage::PublishedPagesPage(PublishedPagesModel& model, QWidget* parent, PublishedPagesPageStyle style)
    : QWidget(parent), model_(model), style_(std::move(style)) {
    const PublishedPagesPageStyle& s = style_;
    setObjectName("screen:published-pages");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(s.barMargins);
    back_ = new PageGlyphButton("chevron.left", model_.snapshot().agentName, PageGlyphButton::Look::back, this);
    back_->setObjectName("backButton");
    tip(back_, "Back to " + model_.snapshot().agentName + " (Ctrl+[)");
    connect(back_, &QAbstractButton::clicked, this, [this] { model_.back(); });
    bar->addWidget(back_);
    bar->addStretch(1);
    box->addLayout(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The column follows the viewport's width, which lets the subtitle wrap and keeps each
    // heading's button at the right edge instead of scrolling sideways.
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    installThemedScroller(scroll_);
    auto* column = new QWidget();
    column->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(s.columnMargins);
    col->setSpacing(s.sectionGap);

    auto* header = new QWidget(column);
    auto* headerBox = new QHBoxLayout(header);
    headerBox->setContentsMargins(0, 0, 0, 0);
    headerBox->setSpacing(s.headerGap);
    headerBox->addWidget(new PageIconTile("arrow.up.right.square", s.tile, header), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(s.titleGap);
    const AgentTheme& t = themeOf(this);
    auto* title = new QLabel("Published to " + PublishedPages::siteName(), header);
    title->setObjectName("pagesTitle");
    title->setFont(Fonts::font(Metrics::Type::screenTitle, Weight::bold, t.displayFont));
    subtitle_ = new QLabel(header);
    subtitle_->setObjectName("pagesSubtitle");
    subtitle_->setFont(Fonts::font(Metrics::Type::callout));
    subtitle_->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle_);
    // The stretch of 1 gives the spare width to the title and subtitle, while the tile and the Add
    // link button have no stretch of their own.
    headerBox->addLayout(texts, 1);
    headerBox->addSpacing(s.addLinkGap);
    auto* addLink = new AccentButton("Add link", true, header);
    addLink->setObjectName("addLink");
    tip(addLink, "Keep a " + PublishedPages::siteName() + " link here for later, with the account to open it (Ctrl+N)");
    connect(addLink, &QAbstractButton::clicked, this, [this] { AddLinkCard::present(this, model_); });
    headerBox->addWidget(addLink, 0, Qt::AlignVCenter);
    col->addWidget(header);

    search_ = new GlassField("Search pages, sessions and accounts", std::string("magnifyingglass"), false, 1, false, s.searchHeight, column);
    search_->setMaximumWidth(s.searchWidth);
    // The field only hands its text to the model. Nothing is filtered here, and the blocks change
    // when `refresh` next runs.
    connect(search_, &GlassField::textChanged, this, [this](const QString& text) { model_.setQuery(text); });
    col->addWidget(search_);

    // Blocks and the empty state get a container of their own, so `refresh` can clear the whole
    // layout without touching the header or the search field, which would lose the text being
    // typed.
    blocks_ = new QWidget(column);
    blockBox_ = new QVBoxLayout(blocks_);
    blockBox_->setContentsMargins(0, 0, 0, 0);
    blockBox_->setSpacing(s.blockGap);
    col->addWidget(blocks_);
    col->addStretch(1);
    // The column was made without a parent; from here the scroll area owns it and deletes it.
    scroll_->setWidget(column);
    box->addWidget(scroll_, 1);

    auto* add = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    // The keys work while the focus is on this page or something inside it. The default context
    // would answer anywhere in the window.
    add->setContext(Qt::WidgetWithChildrenShortcut);
    connect(add, &QShortcut::activated, this, [this] { AddLinkCard::present(this, model_); });
    // Has to come last: it uses the subtitle, the search field and the block layout made above.
    refresh();
}

PublishedPagesPage::~PublishedPagesPage() = default;

QString PublishedPagesPage::subtitle() const { return subtitle_->text(); }

// Can be called any number of times, since it replaces the blocks instead of adding to them. The
// old rows are deleted at once, not later, so it must not run from inside a handler of one of
// those rows or headings.
void PublishedPagesPage::refresh() {
    const auto& snap = model_.snapshot();
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    setInk(subtitle_, t.muted.in(a));
    // A count of 1 reads "1 page"; 0 and 2 read "0 pages" and "2 pages".
    subtitle_->setText(QString::number(snap.pageCount) + " page" + (snap.pageCount == 1 ? "" : "s") +
                       ": what " + snap.agentName + " sessions published, and links you added. They stay on " + PublishedPages::siteName() +
                       " when a session or its transcript is deleted; open each signed in to its account.");
    // Six pages hide the field and seven show it. Hiding does not clear its text.
    search_->setVisible(snap.pageCount >= 7);

    // `takeAt` hands over the layout item but not the widget in it, so the two are deleted
    // separately. The empty state is spared because it may be shown again below; a spacing item
    // has no widget, and then only the item goes.
    while (QLayoutItem* item = blockBox_->takeAt(0)) {
        if (item->widget() != empty_) delete item->widget();
        delete item;
    }
    for (const auto& b : snap.blocks) {
        auto* block = new QWidget(blocks_);
        // `blockNames` finds the blocks by this object name and reads the property set next to it,
        // so the three have to change together.
        block->setObjectName("accountBlock");
        block->setProperty("blockName", b.name);
        auto* v = new QVBoxLayout(block);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(style_.headingGap);
        v->addWidget(new BlockHeading(model_, b, style_, block));
        auto* card = new BlockCard(style_, block);
        for (const auto& e : b.pages) card->add(new PageRow(model_, e, b.email, card));
        v->addWidget(card);
        blockBox_->addWidget(block);
    }

    QString title;
    // The title stays empty while there are blocks. Without blocks it depends on the search: no
    // query gives "Nothing published yet", and the query "abc" gives "No page matches “abc”".
    if (snap.blocks.empty()) title = snap.query.isEmpty() ? QStringLiteral("Nothing published yet") : "No page matches “" + snap.query + "”";
    // The title tells whether the old empty state still fits. A second refresh with the same
    // unmatched query keeps the widget, going from "ab" to "abc" makes a new one, and blocks
    // coming back make the title empty, which deletes it. The pointer is cleared after the delete
    // because the check below and the loop above both read it.
    if (title != emptyTitle_) {
        emptyTitle_ = title;
        delete empty_;
        empty_ = nullptr;
        if (!title.isEmpty()) {
            const bool searched = !snap.query.isEmpty();
            empty_ = new EmptyState(searched ? "magnifyingglass" : "arrow.up.right.square", title,
                                    searched ? QStringLiteral("Search looks at titles, notes, sessions and accounts.")
                                             : "Pages " + snap.agentName + " publishes to " + PublishedPages::siteName() + " show up here, with the account each "
                                               "belongs to. Add any other " + PublishedPages::siteName() + " link with Add link.",
                                    std::nullopt, blocks_);
            empty_->setObjectName("emptyState");
            empty_->setContentsMargins(0, style_.emptyTop, 0, 0);
        }
    }
    // The loop above took the empty state out of the layout even when it was kept, so it is added
    // again on each pass.
    if (empty_) {
        blockBox_->addSpacing(style_.emptyTop);
        blockBox_->addWidget(empty_);
    }
}

// A row sits inside a card inside a block, so this relies on `findChildren` searching all levels.
// The pointers hold until the next `refresh`, which deletes the rows.
std::vector<PageRow*> PublishedPagesPage::rows() const {
    std::vector<PageRow*> out;
    for (auto* r : blocks_->findChildren<PageRow*>()) out.push_back(r);
    return out;
}

// Goes through the layout to get the order on screen. The spacing item has no widget and the empty
// state has another object name, so both are passed over.
QStringList PublishedPagesPage::blockNames() const {
    QStringList out;
    for (int i = 0; i < blockBox_->count(); ++i)
        if (QWidget* w = blockBox_->itemAt(i)->widget(); w && w->objectName() == "accountBlock") out << w->property("blockName").toString();
    return out;
}

}  // namespace corvane
