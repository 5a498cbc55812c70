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

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fmt.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/PublishedPageIcon.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/EmptyState.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/QuietButton.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

namespace {

// The card wears the theme of the agent whose sessions publish pages, whichever dashboard opened it.
const AgentTheme& publisherTheme() {
    for (ludrel::AgentID agent : ludrel::allAgentIDs())
        if (ludrel::agentTraits(agent).publishedPages) return Themes::of(agent);
    return Themes::corv();
}

QString q(const std::string& s) { return QString::fromStdString(s); }
QString site() { return QString::fromLatin1(PublishedPages::siteHost.data(), qsizetype(PublishedPages::siteHost.size())); }

constexpr double kRowHeight = 55, kTile = 32;

// A symbol, optionally followed by a line of text, as a flat button: the copy button, the session
// link, the back button and the account question mark.
class GlyphButton final : public QAbstractButton {
public:
    enum class Look { quiet, link, back, mark };
    GlyphButton(std::string symbol, const QString& text, Look look, QWidget* parent)
        : QAbstractButton(parent), symbol_(std::move(symbol)), look_(look) {
        setText(text);
        setAttribute(Qt::WA_Hover);
        setCursor(look == Look::mark ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        if (look_ == Look::quiet) return {26, 24};
        if (look_ == Look::mark) return {14, 14};
        const QFont f = font();
        const double w = Paint::textWidth(text(), f) + (look_ == Look::back ? 11 + 5 + 16 : 11 + 4);
        return {int(std::ceil(w)), look_ == Look::back ? 26 : 15};
    }
    QFont font() const { return look_ == Look::back ? Fonts::font(Metrics::Type::label, Weight::semibold) : Fonts::font(Metrics::Type::footnote); }

protected:
    void enterEvent(QEnterEvent*) override { hover_ = true, update(); }
    void leaveEvent(QEvent*) override { hover_ = false, update(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        QRectF r(rect());
        switch (look_) {
            case Look::quiet:
                if (hover_) p.fillPath(Paint::rounded(r, 6), t.inset.in(a));
                if (isDown()) p.setOpacity(0.7);
                Symbols::draw(p, r, symbol_, 12, Weight::semibold, hover_ ? t.text.in(a) : t.text2.in(a));
                break;
            case Look::mark:
                Symbols::draw(p, r, symbol_, 11, Weight::regular, t.muted.in(a));
                break;
            case Look::link: {
                const QColor ink = isEnabled() ? t.text2.in(a) : t.muted.in(a);
                Symbols::draw(p, QRectF(0, (r.height() - 11) / 2, 11, 11), symbol_, 11, Weight::regular, ink);
                Paint::text(p, r.adjusted(15, 0, 0, 0), text(), font(), ink, Qt::AlignLeft | Qt::AlignVCenter, true);
                break;
            }
            case Look::back: {
                if (hover_) p.fillPath(Paint::rounded(r, 7), t.inset.in(a));
                const QColor ink = hover_ ? t.accent.in(a) : t.text2.in(a);
                Symbols::draw(p, QRectF(8, (r.height() - 11) / 2, 11, 11), symbol_, 11, Weight::bold, ink);
                Paint::text(p, r.adjusted(8 + 11 + 5, 0, -8, 0), text(), font(), ink, Qt::AlignLeft | Qt::AlignVCenter);
                break;
            }
        }
    }

private:
    std::string symbol_;
    Look look_;
    bool hover_ = false;
};

// In the user's locale: the application's default locale is the system's unless a test sets another.
QString dateText(double seconds) { return Fmt::mediumDate(seconds); }

// An account's heading: dot, name and count, the hint line, and the open-site button at the right.
class BlockHeading final : public QWidget {
public:
    BlockHeading(PublishedPagesModel& model, const PublishedPagesModel::Block& block, QWidget* parent)
        : QWidget(parent), block_(block) {
        setObjectName("blockHeading");
        open_ = new AccentButton("Open " + site(), false, this);
        tip(open_, block.openSiteHelp);
        PublishedPagesModel* m = &model;
        connect(open_, &QAbstractButton::clicked, this, [m] { m->openSite(); });
        setMinimumHeight(std::max(36, open_->sizeHint().height()));
    }
    QSize sizeHint() const override { return {400, minimumHeight()}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize s = open_->sizeHint();
        open_->setGeometry(width() - s.width(), (height() - s.height()) / 2, s.width(), s.height());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const QColor dot = block_.dot ? *block_.dot : Paint::alpha(t.muted.in(a), 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QRectF(0, 6, 8, 8));
        const double right = open_->geometry().left() - 12;
        const QFont nameFont = Fonts::font(Metrics::Type::groupTitle, Weight::semibold);
        const QString count = QString::number(block_.pages.size());
        const QFont countFont = Fonts::font(Metrics::Type::footnote, Weight::semibold, FontDesign::rounded);
        const double countW = Paint::textWidth(count, countFont);
        const QString name = QFontMetricsF(nameFont).elidedText(block_.name, Qt::ElideMiddle, std::max(20.0, right - 16 - countW - 7));
        const double nameW = Paint::textWidth(name, nameFont);
        Paint::text(p, QRectF(16, 0, nameW + 1, 20), name, nameFont, t.text.in(a));
        Paint::text(p, QRectF(16 + nameW + 7, 0, countW + 1, 20), count, countFont, t.muted.in(a));
        Paint::text(p, QRectF(16, 20, right - 16, 15), block_.hint, Fonts::font(Metrics::Type::footnote), t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter, true);
    }

private:
    PublishedPagesModel::Block block_;
    AccentButton* open_;
};

// The glass card under a heading: the rows, a divider inset 58 before every row but the first.
class BlockCard final : public QWidget {
public:
    explicit BlockCard(QWidget* parent) : QWidget(parent) {
        box_ = new QVBoxLayout(this);
        box_->setContentsMargins(0, 0, 0, 0);
        box_->setSpacing(0);
    }
    void add(PageRow* row) { box_->addWidget(row); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        GlassCard::paint(p, QRectF(rect()), t, a, {14, false, false, false});
        p.setPen(QPen(Paint::alpha(t.border.in(a), 0.45), 1));
        for (int i = 1; i < box_->count(); ++i) {
            const double y = box_->itemAt(i)->geometry().top() + 0.5;
            p.drawLine(QPointF(58, y), QPointF(width(), y));
        }
    }

private:
    QVBoxLayout* box_;
};

}  // namespace

// ---- PageIconTile ----

PageIconTile::PageIconTile(std::string symbol, double size, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)), size_(size) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void PageIconTile::setSymbol(std::string symbol) {
    symbol_ = std::move(symbol);
    update();
}

void PageIconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const QRectF r(0, 0, size_, size_);
    p.fillPath(Paint::rounded(r, 0.28 * size_), Paint::alpha(t.accent.in(a), 0.17));
    Symbols::draw(p, r, symbol_, 0.44 * size_, Weight::semibold, t.accent.in(a));
}

// ---- PageRow ----

std::string PageRow::symbolOf(const PublishedPages::Entry& e) {
    if (e.isManual() && !e.icon && !e.kind) return "bookmark";
    return std::string(PublishedPageIcon::symbol(e.icon, e.kind));
}

std::optional<QString> PageRow::accountQuestion(const PublishedPages::Entry& e) {
    if (e.isManual() || e.accountConfirmed || !e.accountUUID) return std::nullopt;
    if (e.accountFromFolder)
        return QStringLiteral("Claude Code didn't record the account for this page: this is the account signed in to its "
                              "session's folder when Tovarin found it.");
    return QStringLiteral("Likely account: the one its session used just before publishing. Claude Code didn't confirm it afterwards.");
}

PageRow::PageRow(PublishedPagesModel& model, PublishedPages::Entry entry, std::optional<std::string> email, QWidget* parent)
    : QWidget(parent), model_(model), entry_(std::move(entry)), email_(std::move(email)) {
    setObjectName("pageRow");
    setAttribute(Qt::WA_Hover);
    setFixedHeight(int(kRowHeight));
    tile_ = new PageIconTile(symbolOf(entry_), kTile, this);
    copy_ = new GlyphButton("link", {}, GlyphButton::Look::quiet, this);
    copy_->setObjectName("copyLink");
    tip(copy_, "Copy link");
    open_ = new AccentButton("Open", true, this);
    open_->setObjectName("openPage");
    tip(open_, email_ ? "Opens in your browser. Sign in to " + site() + " as " + q(*email_) + "." : QStringLiteral("Opens in your browser"));
    connect(copy_, &QAbstractButton::clicked, this, [this] { model_.copyLink(entry_, true); });
    connect(open_, &QAbstractButton::clicked, this, [this] { model_.open(entry_); });
    if (entry_.sessionTitle) {
        auto* link = new GlyphButton("bubble.left.and.text.bubble.right", q(*entry_.sessionTitle), GlyphButton::Look::link, this);
        link->setObjectName("sessionLink");
        const bool found = model_.sessionFound(entry_.sessionID);
        link->setEnabled(found);
        tip(link, found ? QStringLiteral("Show the session") : QStringLiteral("Its session's transcript is gone"));
        connect(link, &QAbstractButton::clicked, this, [this] { model_.showSession(entry_); });
        session_ = link;
    }
    if (auto help = accountQuestion(entry_)) {
        auto* mark = new GlyphButton("questionmark.circle", {}, GlyphButton::Look::mark, this);
        mark->setObjectName("accountQuestion");
        tip(mark, *help);
        question_ = mark;
    }
}

QAbstractButton* PageRow::openButton() const { return open_; }

QString PageRow::title() const { return entry_.title ? q(*entry_.title) : QStringLiteral("Untitled page"); }

QString PageRow::shownDate() const { return entry_.lastAt ? dateText(*entry_.lastAt) : QString(); }

void PageRow::resizeEvent(QResizeEvent*) {
    tile_->move(14, int((height() - kTile) / 2));
    const QSize o = open_->sizeHint();
    open_->setGeometry(width() - 14 - o.width(), (height() - o.height()) / 2, o.width(), o.height());
    copy_->setGeometry(open_->x() - 12 - 26, (height() - 24) / 2, 26, 24);
    const double textRight = copy_->x() - 10;
    // The detail line: date, note, then the session link in what is left.
    double x = 58;
    const QFont detail = Fonts::font(Metrics::Type::footnote);
    if (entry_.lastAt) x += Paint::textWidth(shownDate(), detail) + 5;
    if (entry_.note) x += Paint::textWidth("·", detail) + 5 + std::min(240.0, Paint::textWidth(q(*entry_.note), detail)) + 5;
    if (session_) {
        x += Paint::textWidth("·", detail) + 5;
        const double w = std::max(0.0, std::min(double(session_->sizeHint().width()), textRight - x));
        session_->setGeometry(int(x), 30, int(w), 15);
    }
    if (question_) {
        const QFont tf = Fonts::font(Metrics::Type::body, Weight::semibold);
        double tx = 58 + std::min(Paint::textWidth(title(), tf), textRight - 58 - 120) + 6;
        if (entry_.kind) tx += Paint::textWidth(q(*entry_.kind), Fonts::font(Metrics::Type::caption2, Weight::semibold)) + 12 + 6;
        question_->setGeometry(int(tx), 11, 14, 14);
    }
}

void PageRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    if (hover_) p.fillPath(Paint::rounded(QRectF(rect()).adjusted(3, 3, -3, -3), 10), Paint::alpha(t.inset.in(a), 0.6));
    const double textRight = copy_->x() - 10;
    // Title line: the title, the kind badge, "You added this".
    const QFont tf = Fonts::font(Metrics::Type::body, Weight::semibold);
    const double titleW = std::max(0.0, std::min(Paint::textWidth(title(), tf), textRight - 58 - 120));
    Paint::text(p, QRectF(58, 9, titleW, 17), title(), tf, t.text.in(a), Qt::AlignLeft | Qt::AlignVCenter, true);
    double x = 58 + titleW + 6;
    const QFont badge = Fonts::font(Metrics::Type::caption2, Weight::semibold);
    auto capsule = [&](const QString& text, const QColor& ink, const QColor& fill) {
        const double w = Paint::textWidth(text, badge) + 12;
        const QRectF r(x, 10, w, 15);
        p.fillPath(Paint::rounded(r, 7.5), fill);
        Paint::text(p, r, text, badge, ink, Qt::AlignCenter, false);
        x += w + 6;
    };
    if (entry_.kind) capsule(q(*entry_.kind), t.accent.in(a), Paint::alpha(t.accent.in(a), 0.14));
    if (entry_.isManual()) capsule("You added this", t.text2.in(a), t.inset.in(a));
    // Detail line.
    const QFont detail = Fonts::font(Metrics::Type::footnote);
    x = 58;
    bool first = true;
    auto separator = [&] {
        if (first) return;
        Paint::text(p, QRectF(x, 30, 8, 15), "·", detail, t.border.in(a));
        x += Paint::textWidth("·", detail) + 5;
    };
    if (entry_.lastAt) {
        const QString d = shownDate();
        Paint::text(p, QRectF(x, 30, textRight - x, 15), d, detail, t.muted.in(a));
        x += Paint::textWidth(d, detail) + 5;
        first = false;
    }
    if (entry_.note) {
        first = false;  // a note without a date still starts with its separator
        Paint::text(p, QRectF(x, 30, 8, 15), "·", detail, t.border.in(a));
        x += Paint::textWidth("·", detail) + 5;
        const double w = std::min(240.0, Paint::textWidth(q(*entry_.note), detail));
        Paint::text(p, QRectF(x, 30, std::max(0.0, std::min(w, textRight - x)), 15), q(*entry_.note), detail, t.text2.in(a),
                    Qt::AlignLeft | Qt::AlignVCenter, true);
        x += w + 5;
    }
    if (session_) {
        first = false;
        separator();
    }
}

void PageRow::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void PageRow::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void PageRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) model_.open(entry_);
}

QMenu* PageRow::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    PublishedPagesModel* m = &model_;
    const PublishedPages::Entry e = entry_;
    menu->addAction("Open in Browser", [m, e] { m->open(e); });
    menu->addAction("Copy Link", [m, e] { m->copyLink(e, false); });
    if (model_.sessionFound(entry_.sessionID)) menu->addAction("Show Session", [m, e] { m->showSession(e); });
    if (entry_.isManual()) {
        menu->addSeparator();
        menu->addAction("Remove from List", [m, e] { m->remove(e); });
    }
    return menu;
}

QStringList PageRow::menuTitles() const {
    QStringList out;
    std::unique_ptr<QMenu> menu(const_cast<PageRow*>(this)->makeMenu(nullptr));
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}

void PageRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- AddLinkCard ----

AddLinkCard::AddLinkCard(PublishedPagesModel& model, QPointer<QObject> alive, std::function<void()> close, QWidget* parent)
    : QWidget(parent), model_(model), alive_(std::move(alive)), close_(std::move(close)) {
    setObjectName("addLinkCard");
    setFixedWidth(500);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    auto inked = [&](QLabel* l, const QColor& c) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, c);
        l->setPalette(pal);
        return l;
    };
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(22, 22, 22, 22);
    box->setSpacing(14);
    auto* head = new QVBoxLayout();
    head->setSpacing(3);
    auto* title = inked(new QLabel("Add a " + site() + " link", this), t.text.in(a));
    title->setFont(Fonts::font(Metrics::Type::sheetTitle, Weight::bold, t.displayFont));
    auto* about = inked(new QLabel("Keep any page published to " + site() + " here for later — from " + site() +
                                       " itself, another computer, or shared with you — with the account to open it.",
                                   this),
                        t.muted.in(a));
    about->setFont(Fonts::font(Metrics::Type::subheadline));
    about->setWordWrap(true);
    head->addWidget(title);
    head->addWidget(about);
    box->addLayout(head);
    auto row = [&](const QString& label, QWidget* content, QWidget* below = nullptr) {
        auto* line = new QHBoxLayout();
        line->setSpacing(12);
        auto* l = inked(new QLabel(label, this), t.text2.in(a));
        l->setFont(Fonts::font(Metrics::Type::callout, Weight::medium));
        l->setFixedWidth(60);
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        l->setContentsMargins(0, 7, 0, 0);
        line->addWidget(l, 0, Qt::AlignTop);
        auto* col = new QVBoxLayout();
        col->setSpacing(6);
        col->addWidget(content);
        if (below) col->addWidget(below);
        line->addLayout(col, 1);
        box->addLayout(line);
    };
    link_ = new GlassField("https://" + site() + "/artifact/…", std::string("link"), false, 1, true, 32, this);
    title_ = new GlassField("What it is (optional)", std::nullopt, false, 1, false, 32, this);
    account_ = new QComboBox(this);
    account_->setObjectName("accountPicker");
    account_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const auto& [id, email] : model_.knownAccounts()) account_->addItem(q(email), q(id));
    account_->insertSeparator(account_->count());
    account_->addItem("Another account…", QStringLiteral("other"));
    account_->addItem("Not sure", QString());
    email_ = new GlassField("name@example.com", std::string("person.crop.circle"), false, 1, false, 32, this);
    note_ = new GlassField("Why you're keeping it (optional)", std::nullopt, false, 1, false, 32, this);
    auto* picker = new QWidget(this);
    auto* pickerBox = new QHBoxLayout(picker);
    pickerBox->setContentsMargins(0, 0, 0, 0);
    pickerBox->addWidget(account_);
    pickerBox->addStretch(1);
    row("Link", link_);
    row("Title", title_);
    row("Account", picker, email_);
    row("Note", note_);
    problem_ = inked(new QLabel(this), t.warning.in(a));
    problem_->setObjectName("problemLine");
    problem_->setFont(Fonts::font(Metrics::Type::footnote));
    problem_->setWordWrap(true);
    problem_->hide();
    box->addWidget(problem_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QuietButton("Cancel", false, this);
    add_ = new AccentButton("Add", true, this);
    add_->setObjectName("addButton");
    buttons->addWidget(cancel);
    buttons->addWidget(add_);
    box->addLayout(buttons);

    // Shown: the primary account when it is known, and a page link found on the clipboard.
    const std::string preselected = model_.preselectedAccount();
    account_->setCurrentIndex(account_->findData(q(preselected)));
    if (const QString fromClipboard = model_.clipboardLink(); !fromClipboard.isEmpty()) link_->setText(fromClipboard);

    connect(cancel, &QAbstractButton::clicked, this, [this] { if (close_) close_(); });
    connect(add_, &QAbstractButton::clicked, this, [this] { add(); });
    connect(link_, &GlassField::textChanged, this, [this] { refresh(); });
    connect(account_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    for (GlassField* f : {link_, title_, email_, note_})
        if (auto* line = qobject_cast<QLineEdit*>(f->editor())) connect(line, &QLineEdit::returnPressed, this, [this] { add(); });
    refresh();
}

QAbstractButton* AddLinkCard::addButton() const { return add_; }

QString AddLinkCard::problem() const { return problem_->isHidden() ? QString() : problem_->text(); }

void AddLinkCard::refresh() {
    add_->setEnabled(!PublishedPages::trimBlanks(link_->text()).isEmpty());
    email_->setVisible(account_->currentData().toString() == "other");
}

void AddLinkCard::add() {
    if (!add_->isEnabled()) return;
    if (!alive_) {
        if (close_) close_();
        return;
    }
    PublishedPagesModel::AddForm form{link_->text(), title_->text(), note_->text(),
                                      account_->currentData().toString().toStdString(), email_->text()};
    if (auto failure = model_.addLink(form)) {
        problem_->setText(*failure);
        problem_->show();
        return;
    }
    if (close_) close_();
}

void AddLinkCard::present(QWidget* from, PublishedPagesModel& model) {
    OverlayCenter* center = &ContextMenus::centerFor(from);
    QPointer<QObject> alive(from);
    PublishedPagesModel* m = &model;
    center->present(QStringLiteral("add-link"), true, &publisherTheme(), [center, alive, m] {
        return new AddLinkCard(*m, alive, [center] { center->dismissSheet(QStringLiteral("add-link")); });
    });
}

// ---- PublishedPagesPage ----

PublishedPagesPage::PublishedPagesPage(PublishedPagesModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("screen:published-pages");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(16, 10, 16, 0);
    back_ = new GlyphButton("chevron.left", model_.snapshot().agentName, GlyphButton::Look::back, this);
    back_->setObjectName("backButton");
    tip(back_, "Back to " + model_.snapshot().agentName + " (Ctrl+[)");
    connect(back_, &QAbstractButton::clicked, this, [this] { model_.back(); });
    bar->addWidget(back_);
    bar->addStretch(1);
    box->addLayout(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget();
    column->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(26, 6, 26, 40);
    col->setSpacing(22);

    auto* header = new QWidget(column);
    auto* headerBox = new QHBoxLayout(header);
    headerBox->setContentsMargins(0, 0, 0, 0);
    headerBox->setSpacing(14);
    headerBox->addWidget(new PageIconTile("arrow.up.right.square", 46, header), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    const AgentTheme& t = themeOf(this);
    auto* title = new QLabel("Published to " + site(), header);
    title->setObjectName("pagesTitle");
    title->setFont(Fonts::font(Metrics::Type::screenTitle, Weight::bold, t.displayFont));
    subtitle_ = new QLabel(header);
    subtitle_->setObjectName("pagesSubtitle");
    subtitle_->setFont(Fonts::font(Metrics::Type::callout));
    subtitle_->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle_);
    headerBox->addLayout(texts, 1);
    headerBox->addSpacing(16);
    auto* addLink = new AccentButton("Add link", true, header);
    addLink->setObjectName("addLink");
    tip(addLink, "Keep a " + site() + " link here for later, with the account to open it (Ctrl+N)");
    connect(addLink, &QAbstractButton::clicked, this, [this] { AddLinkCard::present(this, model_); });
    headerBox->addWidget(addLink, 0, Qt::AlignVCenter);
    col->addWidget(header);

    search_ = new GlassField("Search pages, sessions and accounts", std::string("magnifyingglass"), false, 1, false, 32, column);
    search_->setMaximumWidth(420);
    connect(search_, &GlassField::textChanged, this, [this](const QString& text) { model_.setQuery(text); });
    col->addWidget(search_);

    blocks_ = new QWidget(column);
    blockBox_ = new QVBoxLayout(blocks_);
    blockBox_->setContentsMargins(0, 0, 0, 0);
    blockBox_->setSpacing(22);
    col->addWidget(blocks_);
    col->addStretch(1);
    scroll_->setWidget(column);
    box->addWidget(scroll_, 1);

    auto* add = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    add->setContext(Qt::WidgetWithChildrenShortcut);
    connect(add, &QShortcut::activated, this, [this] { AddLinkCard::present(this, model_); });
    refresh();
}

PublishedPagesPage::~PublishedPagesPage() = default;

QString PublishedPagesPage::subtitle() const { return subtitle_->text(); }

void PublishedPagesPage::refresh() {
    const auto& snap = model_.snapshot();
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    QPalette pal = subtitle_->palette();
    pal.setColor(QPalette::WindowText, t.muted.in(a));
    subtitle_->setPalette(pal);
    subtitle_->setText(QString::number(snap.pageCount) + " page" + (snap.pageCount == 1 ? "" : "s") +
                       ": what Claude Code sessions published, and links you added. They stay on " + site() +
                       " when a session or its transcript is deleted; open each signed in to its account.");
    search_->setVisible(snap.pageCount >= 7);

    while (QLayoutItem* item = blockBox_->takeAt(0)) {
        if (item->widget() != empty_) delete item->widget();
        delete item;
    }
    for (const auto& b : snap.blocks) {
        auto* block = new QWidget(blocks_);
        block->setObjectName("accountBlock");
        block->setProperty("blockName", b.name);
        auto* v = new QVBoxLayout(block);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        v->addWidget(new BlockHeading(model_, b, block));
        auto* card = new BlockCard(block);
        for (const auto& e : b.pages) card->add(new PageRow(model_, e, b.email, card));
        v->addWidget(card);
        blockBox_->addWidget(block);
    }

    QString title;
    if (snap.blocks.empty()) title = snap.query.isEmpty() ? QStringLiteral("Nothing published yet") : "No page matches “" + snap.query + "”";
    if (title != emptyTitle_) {
        emptyTitle_ = title;
        delete empty_;
        empty_ = nullptr;
        if (!title.isEmpty()) {
            const bool searched = !snap.query.isEmpty();
            empty_ = new EmptyState(searched ? "magnifyingglass" : "arrow.up.right.square", title,
                                    searched ? QStringLiteral("Search looks at titles, notes, sessions and accounts.")
                                             : "Pages Claude Code publishes to " + site() + " show up here, with the account each "
                                               "belongs to. Add any other " + site() + " link with Add link.",
                                    std::nullopt, blocks_);
            empty_->setObjectName("emptyState");
            empty_->setContentsMargins(0, 40, 0, 0);
        }
    }
    if (empty_) {
        blockBox_->addSpacing(40);
        blockBox_->addWidget(empty_);
    }
}

std::vector<PageRow*> PublishedPagesPage::rows() const {
    std::vector<PageRow*> out;
    for (auto* r : blocks_->findChildren<PageRow*>()) out.push_back(r);
    return out;
}

QStringList PublishedPagesPage::blockNames() const {
    QStringList out;
    for (int i = 0; i < blockBox_->count(); ++i)
        if (QWidget* w = blockBox_->itemAt(i)->widget(); w && w->objectName() == "accountBlock") out << w->property("blockName").toString();
    return out;
}

}  // namespace corvane
