/*
 * Draws and runs the foldable cards for a session's files and published pages. A base row owns the
 * fold state, the header and a lazily built body, while the two concrete rows supply the header
 * painting, the menu and the body's widgets. Construction sets the header first and then its
 * tooltip. From there a click goes from the header to toggle(), and a newer record goes from
 * setRecord() through applyTip() to contentChanged(), which throws the old body away. Header texts
 * are painted by hand rather than laid out as widgets, so the code that measures a header and the
 * code that paints it have to agree.
 */
#include "Corvane/Views/Session/ArtifactRows.h"


#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "Corvane/Store/PublishedPages.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Chip.h"
#include "Corvane/Views/Components/FoldHeight.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Markdown/CodeBlock.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "CorvaneTheme/QtString.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

namespace {

using namespace ArtifactList;

QColor inkOf(const AgentTheme& t, Appearance a, Tint ink) {
    switch (ink) {
    case Tint::text: return t.text.in(a);
    case Tint::muted: return t.muted.in(a);
    case Tint::accent: return t.accent.in(a);
    case Tint::accent2: return t.accent2.in(a);
    case Tint::success: return t.success.in(a);
    case Tint::warning: return t.warning.in(a);
    case Tint::danger: return t.danger.in(a);
    }
    // Reached when the value matches none of the cases; plain text ink is the fallback.
    return t.text.in(a);
}

// Plain text is forced because QLabel otherwise guesses the format, and a path, note or code line
// that looks like markup would be rendered as rich text instead of shown as written.
QLabel* rowLabel(const QString& text, const QFont& font, QWidget* parent, bool selectable = false) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    if (selectable) l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QString siteHost() { return PublishedPages::siteName(); }

// The removed lines, then the added ones, of one edit, in a box that scrolls sideways only.
class DiffHunkView final : public QScrollArea {
public:
    // The inner widget keeps a reference to this view's rows_, not a copy, so it is given the
    // member and not the result of hunkRows(). rows_ must not be refilled or resized later,
    // because the inner widget's labels are made once, one set per row.
    DiffHunkView(const ludrel::DiffHunk& hunk, QWidget* parent) : QScrollArea(parent), rows_(hunkRows(hunk)) {
        setObjectName("diffHunk");
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto* inner = new Rows(rows_);
        setWidget(inner);
        setWidgetResizable(false);
        viewport()->setAutoFillBackground(false);
        inner->adjustSize();
        setFixedHeight(std::min(320, inner->height() + (horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0)));
    }

protected:
    // Events for a scroll area's viewport arrive here, so the painter is opened on viewport() and
    // not on this. The inner block ends that painter before the base class handler runs, as a
    // paint device takes one active painter at a time.
    void paintEvent(QPaintEvent* e) override {
        {
            QPainter p(viewport());
            p.setRenderHint(QPainter::Antialiasing);
            const AgentTheme& t = themeOf(this);
            const Appearance a = appearanceOf(this);
            p.fillPath(Paint::rounded(QRectF(viewport()->rect()), 8), t.inset.in(a));
            Paint::strokeInside(p, QRectF(viewport()->rect()), 8, 0.5, t.border.in(a));
        }
        QScrollArea::paintEvent(e);
    }

private:
    // The rows as selectable labels over their tints, as wide as the widest.
    class Rows final : public QWidget {
    public:
        explicit Rows(const std::vector<HunkRow>& rows) : rows_(rows) {
            auto* box = new QVBoxLayout(this);
            box->setContentsMargins(0, 6, 0, 6);
            box->setSpacing(0);
            const QFont mono = Fonts::font(11.5, Weight::regular, FontDesign::monospaced);
            for (const HunkRow& r : rows) {
                auto* line = new QWidget(this);
                auto* h = new QHBoxLayout(line);
                h->setContentsMargins(10, 0, 10, 0);
                h->setSpacing(8);
                auto* marker = rowLabel(r.marker, mono, line);
                // A fixed marker column makes the code of each row start at the same x: 10 of
                // margin, 10 of marker and 8 of spacing put it at 28, whichever sign the row
                // carries.
                marker->setFixedWidth(10);
                marker->setAlignment(Qt::AlignCenter);
                // An empty line gets a space, so that its label still has text to measure and the
                // row looks like any other line. Only this label is selectable, which keeps the
                // markers out of copied code.
                auto* text = rowLabel(r.text.isEmpty() ? QStringLiteral(" ") : r.text, mono, line, true);
                h->addWidget(marker);
                h->addWidget(text);
                h->addStretch(1);
                box->addWidget(line);
                // lines_ grows in step with rows_, and paintEvent() pairs the two by index. A row
                // skipped here would shift the colours of those after it.
                lines_.push_back({line, marker, text});
            }
        }

    protected:
        // Colours are looked up on each paint, so the labels follow the theme in force at that
        // moment. The tint is painted on this widget, beneath the child labels, across the full
        // width; rows whose marker is a space are context and get none.
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            const AgentTheme& t = themeOf(this);
            const Appearance a = appearanceOf(this);
            for (size_t i = 0; i < lines_.size(); ++i) {
                const QColor ink = inkOf(t, a, rows_[i].ink);
                setInk(lines_[i].marker, ink);
                setInk(lines_[i].text, rows_[i].ink == Tint::muted ? t.muted.in(a) : t.text.in(a));
                if (rows_[i].marker != QLatin1String(" ")) p.fillRect(QRect(0, lines_[i].row->y(), width(), lines_[i].row->height()), Paint::alpha(ink, 0.1));
            }
        }

    private:
        struct Line {
            QWidget* row;
            QLabel* marker;
            QLabel* text;
        };
        // Refers to the vector owned by the enclosing view, which is also what owns this widget.
        const std::vector<HunkRow>& rows_;
        std::vector<Line> lines_;
    };

    std::vector<HunkRow> rows_;
};

// Moves the origin to the middle of the rectangle so that the turn happens in place: a quarter
// turn clockwise makes the right-pointing chevron point down. The painter is shared with the rest
// of the header, so its transform is saved and put back.
void drawChevron(QPainter& p, const QRectF& r, bool open, const QColor& ink) {
    p.save();
    p.translate(r.center());
    if (open) p.rotate(90);
    Symbols::draw(p, QRectF(-5, -5, 10, 10), "chevron.right", 9, Weight::bold, ink);
    p.restore();
}

ChipLookParams chipLook(const ChipText& c, const AgentTheme& t, Appearance a) {
    return ChipLookParams{c.icon, c.text, inkOf(t, a, c.tint), true, true};
}

}  // namespace

// The header of a row: painted by its card, a click folds; its height follows its width.
class RowHeader final : public QWidget {
public:
    using Paint_ = std::function<void(QPainter&, const QRectF&)>;
    using Height = std::function<int(int width)>;
    // Calls the height function before the constructor returns, when the card's header() is still
    // null. A height function may therefore read the card's own fields, provided they are set by
    // then, but not its header. The width at this point is just Qt's default for a new child; the
    // first layout brings a resize that fits the height again.
    RowHeader(ArtifactRow* card, Height height, Paint_ paint) : QWidget(card), card_(card), height_(std::move(height)), paint_(std::move(paint)) {
        setCursor(Qt::PointingHandCursor);
        fit();
    }
    // Takes the height the row's header needs at its width now.
    void fit() { setFixedHeight(height_(width())); }

protected:
    // Setting the height may cause another resize, but the height depends on the width, which that
    // second resize leaves alone, so the exchange settles.
    void resizeEvent(QResizeEvent*) override { fit(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The paint function receives the header less 12 on each side, and the click test below
        // uses the same inset. A header 62 high thus leaves 38 to paint in, and a click on the
        // outer 12 does not fold the row.
        paint_(p, QRectF(rect()).adjusted(12, 12, -12, -12));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().adjusted(12, 12, -12, -12).contains(e->position().toPoint())) card_->toggle();
    }

private:
    ArtifactRow* card_;
    Height height_;
    Paint_ paint_;
};

ArtifactRow::ArtifactRow(QWidget* parent) : QWidget(parent), fold_(new FoldHeight(this)), box_(new QVBoxLayout(this)) {
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(0);
}

// Must run once in each concrete row's constructor, since toggle() and contentChanged() use
// header_ without a null check. The menu callback calls the virtual menu() at the time it is
// invoked, so the entries reflect the record held then.
void ArtifactRow::setHeader(RowHeader* header) {
    header_ = header;
    box_->addWidget(header_);
    ContextMenus::attach(header_, [this] { return menu(); });
}

// The height is read before anything changes, as the starting point handed to the fold at the end.
// The header is fitted after open_ flips because a page's header is taller when open. Folding
// merely hides the body, so unfolding again shows the same widgets with their selections and
// scroll positions.
void ArtifactRow::toggle() {
    const int from = height();
    open_ = !open_;
    if (open_ && !body_) {
        body_ = new QWidget(this);
        auto* column = new QVBoxLayout(body_);
        column->setContentsMargins(12, 0, 12, 12);
        column->setSpacing(10);
        fillBody(column);
        box_->addWidget(body_);
    }
    if (body_) body_->setVisible(open_);
    header_->fit();
    header_->update();
    fold_->changed(from);
}

void ArtifactRow::contentChanged() {
    header_->fit();
    header_->update();
    if (!body_) return;
    // A folded row builds its body again when it next unfolds.
    delete body_;
    // Null is what toggle() looks for to decide that a body has to be built. The deleted widget
    // needs no removal from box_, as a Qt layout drops a widget that is destroyed.
    body_ = nullptr;
    if (!open_) return;
    open_ = false;
    // The running move is stopped before the height is read, so that the new one starts from the
    // height the row has at that point.
    fold_->stop();
    const int from = height();
    open_ = true;
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(12, 0, 12, 12);
    column->setSpacing(10);
    fillBody(column);
    box_->addWidget(body_);
    fold_->changed(from);
}

QVariantAnimation* ArtifactRow::foldAnimation() const { return fold_->running(); }
// The layout's own answers pass through the fold, and what the fold returns is what the
// surrounding layout sees. Bypassing it in one of these three overrides would give that layout
// conflicting heights.
QSize ArtifactRow::sizeHint() const { return fold_->sizeHint(QWidget::sizeHint()); }
QSize ArtifactRow::minimumSizeHint() const { return fold_->minimumSizeHint(QWidget::minimumSizeHint()); }
int ArtifactRow::heightForWidth(int width) const {
    return fold_->heightForWidth([&] { return QWidget::heightForWidth(width); });
}

void ArtifactRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    GlassCard::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), themeOf(this), appearanceOf(this), {.radius = 12, .shadow = false});
}

// ---- a file ----

FileArtifactRow::FileArtifactRow(SessionScreenModel& model, const ludrel::Artifact& artifact, std::optional<ludrel::HostedArtifact> published,
                                 QWidget* parent)
    : ArtifactRow(parent), model_(model), a_(artifact), published_(std::move(published)) {
    setObjectName("fileRow");
    // The height is the same at any width: 12 of padding above and below plus 38 of content, 62 in
    // all. paintHeader() uses 36 of those 38, with the name line at 0 to 18 and the folder line at
    // 20 to 36.
    setHeader(new RowHeader(this, [](int) { return 24 + 38; }, [this](QPainter& p, const QRectF& r) { paintHeader(p, r); }));
    applyTip();
}

void FileArtifactRow::setRecord(const ludrel::Artifact& artifact, std::optional<ludrel::HostedArtifact> published) {
    // An unchanged report stops here, which spares an open body from being rebuilt and losing its
    // selection and scroll position. Two absent pages compare equal, while gaining or losing the
    // page counts as a change.
    if (artifact == a_ && published == published_) return;
    a_ = artifact;
    published_ = std::move(published);
    applyTip();
    contentChanged();
}

void FileArtifactRow::applyTip() {
    // The chips are worked out here and kept for paintHeader(), so a new record must pass through
    // this method before the header is drawn. Tips are joined one per line and chips without one
    // are skipped: tips "A", none and "B" give two lines.
    chips_ = fileChips(a_, published_ ? &*published_ : nullptr, siteHost());
    QString tips;
    for (const ChipText& c : chips_)
        if (!c.tip.isEmpty()) tips += (tips.isEmpty() ? QString() : QStringLiteral("\n")) + c.tip;
    tip(header(), tips);
}

QString FileArtifactRow::title() const { return q(a_.name()); }

std::vector<PopupItem> FileArtifactRow::menu() const {
    // The actions capture the model's address and a copy of the path, not the row, so an entry
    // keeps acting on the file it was made for even if the row takes another record meanwhile. The
    // model has to outlive the menu.
    SessionScreenModel* m = &model_;
    const std::string path = a_.path;
    std::vector<PopupItem> items{
        PopupItem::make(QStringLiteral("Open File"), [m, path] { m->openFile(path); }, QStringLiteral("doc")),
        PopupItem::make(QStringLiteral("Show in File Manager"), [m, path] { m->revealFile(path); }, QStringLiteral("folder")),
        PopupItem::make(QStringLiteral("Copy Path"), [m, path] { m->copyText(q(path), std::nullopt); }, QStringLiteral("doc.on.doc"))};
    // Only a page of the publishing service is offered for opening.
    if (published_ && PublishedPages::normalizedLink(published_->url)) {
        const std::string url = published_->url;
        items.push_back(PopupItem::separator());
        items.push_back(PopupItem::make(QStringLiteral("Open on ") + siteHost(), [m, url] { m->openLink(url); }, QStringLiteral("safari")));
    }
    return items;
}

// Widgets are created with the row as parent, but adding them to the column hands them to the body
// widget that owns it, including those in the nested button layout. That is why deleting the body
// is enough to remove all of them.
void FileArtifactRow::fillBody(QVBoxLayout* column) {
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const QFont heading = Fonts::font(10.5, Weight::semibold);
    // The heading doubles as the condition for the preview: the content is dereferenced without a
    // further check, so previewHeading() must return a value only when content is present.
    if (auto h = previewHeading(a_)) {
        auto* l = rowLabel(*h, heading, this);
        setInk(l, t.muted.in(a));
        column->addWidget(l);
        column->addWidget(new CodeBlock(*a_.content, q(ludrel::PathName::extension(a_.path)), std::nullopt, 380.0, this));
    }
    if (auto h = hunksHeading(a_)) {
        auto* l = rowLabel(*h, heading, this);
        setInk(l, t.muted.in(a));
        column->addWidget(l);
        for (const ludrel::DiffHunk& hunk : a_.hunks) column->addWidget(new DiffHunkView(hunk, this));
    }
    auto* buttons = new QHBoxLayout();
    auto* open = new AccentButton(QStringLiteral("Open File"), false, this);
    auto* reveal = new AccentButton(QStringLiteral("Show in File Manager"), false, this);
    // A missing file keeps its buttons, greyed out, so the body's layout is the same either way.
    open->setEnabled(!a_.missing);
    reveal->setEnabled(!a_.missing);
    SessionScreenModel* m = &model_;
    const std::string path = a_.path;
    connect(open, &QAbstractButton::clicked, this, [m, path] { m->openFile(path); });
    connect(reveal, &QAbstractButton::clicked, this, [m, path] { m->revealFile(path); });
    buttons->addWidget(open);
    buttons->addWidget(reveal);
    buttons->addStretch(1);
    column->addLayout(buttons);
}


// Works inwards from the right edge, with right marking where free space ends, and gives the name
// what is left. With content from 0 to 600, the chevron takes 590 to 600 and right becomes 580; a
// text 50 wide is drawn from 529 to 580 and right becomes 519. The name then starts at 30 with 489
// of room.
void FileArtifactRow::paintHeader(QPainter& p, const QRectF& r) {
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    Symbols::draw(p, QRectF(r.left(), r.center().y() - 8, 20, 16), fileIcon(a_), 14, Weight::regular, inkOf(t, a, fileIconTint(a_)));
    double right = r.right();
    drawChevron(p, QRectF(right - 10, r.center().y() - 5, 10, 10), isOpen(), t.muted.in(a));
    right -= 20;
    const QFont small = Fonts::font(11);
    const QFont counts = Fonts::font(11, Weight::semibold, FontDesign::monospaced);
    auto trailing = [&](const QString& text, const QFont& f, const QColor& ink) {
        // An empty text takes neither width nor gap, so a file without added or removed lines
        // leaves no hole.
        if (text.isEmpty()) return;
        const double w = Paint::textWidth(text, f) + 1;
        Paint::text(p, QRectF(right - w, r.top(), w, r.height()), text, f, ink, Qt::AlignRight | Qt::AlignVCenter);
        right -= w + 10;
    };
    // Drawn from right to left, so on screen the added count comes first, then the removed count,
    // then the operations.
    trailing(operationsText(a_), small, t.muted.in(a));
    trailing(removedText(a_), counts, t.danger.in(a));
    trailing(addedText(a_), counts, t.success.in(a));
    const double x = r.left() + 30;
    // At least 40 is kept for the name, however much the trailing texts take.
    const double room = std::max(40.0, right - x);
    const QFont nameFont = Fonts::font(13, Weight::semibold, FontDesign::monospaced);
    const QString name = q(a_.name());
    const double nameW = std::min(Paint::textWidth(name, nameFont) + 1, room);
    Paint::text(p, QRectF(x, r.top(), nameW, 18), QFontMetricsF(nameFont).elidedText(name, Qt::ElideMiddle, nameW), nameFont,
                t.text.in(a), Qt::AlignLeft | Qt::AlignVCenter);
    double cx = x + nameW + 6;
    for (const ChipText& c : chips_) {
        const ChipLookParams look = chipLook(c, t, a);
        const QSizeF size = ChipLook::size(look);
        // Stops at the first chip that does not fit, so later ones are left out even if they are
        // narrower. Their tips remain in the header's tooltip, which is built from the whole list.
        if (cx + size.width() > x + room) break;
        ChipLook::paint(p, QRectF(QPointF(cx, r.top() + (18 - size.height()) / 2), size), look, t, a);
        cx += size.width() + 6;
    }
    const QFont folder = Fonts::font(11, Weight::regular, FontDesign::monospaced);
    // The folder is cut on the left and the name above in the middle: the folders nearest the file
    // stay readable, as do the name's beginning and its extension.
    Paint::text(p, QRectF(x, r.top() + 20, room, 16), QFontMetricsF(folder).elidedText(q(a_.directory()), Qt::ElideLeft, room), folder,
                t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter);
}

// ---- a published page ----

PageArtifactRow::PageArtifactRow(SessionScreenModel& model, const ludrel::HostedArtifact& page, QString agentName, QWidget* parent)
    : ArtifactRow(parent), model_(model), page_(page), agentName_(std::move(agentName)) {
    setObjectName("pageRow");
    // This header's height depends on its width, the record, the fold state and the snapshot's
    // time. It is first asked for inside this call, so the model and page fields must already be
    // set, as the initialiser list ensures.
    setHeader(new RowHeader(this, [this](int width) { return headerHeight(width); }, [this](QPainter& p, const QRectF& r) { paintHeader(p, r); }));
    applyTip();
}

void PageArtifactRow::setRecord(const ludrel::HostedArtifact& page, QString agentName) {
    if (page == page_ && agentName == agentName_) return;
    page_ = page;
    agentName_ = std::move(agentName);
    applyTip();
    contentChanged();
}

void PageArtifactRow::applyTip() {
    QString tips = Fmt::full(page_.lastPublished());
    // For a deleted page the notice goes above the publishing date, which is kept.
    if (page_.deleted) tips = agentName_ + QStringLiteral(" deleted this page later in the session\n") + tips;
    tip(header(), tips);
}

QString PageArtifactRow::title() const { return q(page_.displayTitle()); }

std::vector<PopupItem> PageArtifactRow::menu() const {
    SessionScreenModel* m = &model_;
    const std::string url = page_.url;
    // The entry for opening must stay first, because it is reached through front() below to be
    // enabled or disabled.
    std::vector<PopupItem> items{
        PopupItem::make(QStringLiteral("Open on ") + siteHost(), [m, url] { m->openLink(url); }, QStringLiteral("safari")),
        PopupItem::make(QStringLiteral("Copy Link"), [m, url] { m->copyText(q(url), QStringLiteral("Link copied")); }, QStringLiteral("link"))};
    // An address that is no page of the service is offered for copying only.
    items.front().isEnabled = PublishedPages::normalizedLink(url).has_value();
    // A page whose source file is gone gets no file entries at all, unlike the body, which keeps
    // its file button and disables it.
    if (page_.source && !page_.sourceMissing) {
        const std::string source = *page_.source;
        items.push_back(PopupItem::separator());
        items.push_back(PopupItem::make(QStringLiteral("Open Published File"), [m, source] { m->openFile(source); }, QStringLiteral("doc")));
        items.push_back(PopupItem::make(QStringLiteral("Show in File Manager"), [m, source] { m->revealFile(source); }, QStringLiteral("folder")));
    }
    return items;
}


void PageArtifactRow::fillBody(QVBoxLayout* column) {
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    auto* heading = rowLabel(page_.versions.size() == 1 ? QStringLiteral("Version") : QStringLiteral("Versions, newest first"),
                          Fonts::font(10.5, Weight::semibold), this);
    setInk(heading, t.muted.in(a));
    column->addWidget(heading);
    auto* box = new QWidget(this);
    box->setObjectName("versionBox");
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const VersionRow& v : versionRows(page_)) {
        auto* row = new QWidget(box);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(10, 5, 10, 5);
        h->setSpacing(8);
        auto* number = rowLabel(v.label, Fonts::font(11.5, Weight::semibold, FontDesign::monospaced), row);
        // A minimum, not a fixed width: short labels line up their notes, and a longer label can
        // still grow.
        number->setMinimumWidth(30);
        setInk(number, v.latest ? t.accent.in(a) : t.text2.in(a));
        auto* note = rowLabel(v.note, Fonts::font(11.5), row);
        setInk(note, t.text.in(a));
        auto* when = rowLabel(Fmt::full(v.at), Fonts::font(11), row);
        setInk(when, t.muted.in(a));
        h->addWidget(number);
        h->addWidget(note);
        h->addStretch(1);
        h->addWidget(when);
        rows->addWidget(row);
    }
    column->addWidget(box);
    auto* link = rowLabel(q(page_.url), Fonts::font(11, Weight::regular, FontDesign::monospaced), this, true);
    setInk(link, t.text2.in(a));
    column->addWidget(link);
    // The source path is shown even when the file is gone, with a chip saying so beneath it; a
    // page without a source gets neither the path nor the file button.
    if (page_.source) {
        auto* source = rowLabel(q(ludrel::PathDisplay::abbreviate(*page_.source)), Fonts::font(11, Weight::regular, FontDesign::monospaced), this);
        setInk(source, t.muted.in(a));
        column->addWidget(source);
        if (page_.sourceMissing) {
            auto* gone = new Chip(ChipLookParams{"exclamationmark.triangle", QStringLiteral("gone"), t.warning.in(a), true, true}, this);
            tip(gone, QStringLiteral("The published file no longer exists here (scratchpad files go when the session's temp folder is cleared)"));
            column->addWidget(gone, 0, Qt::AlignLeft);
        }
    }
    auto* buttons = new QHBoxLayout();
    SessionScreenModel* m = &model_;
    const std::string url = page_.url;
    auto* open = new AccentButton(QStringLiteral("Open on ") + siteHost(), false, this);
    open->setEnabled(PublishedPages::normalizedLink(url).has_value());
    auto* copy = new AccentButton(QStringLiteral("Copy Link"), false, this);
    connect(open, &QAbstractButton::clicked, this, [m, url] { m->openLink(url); });
    connect(copy, &QAbstractButton::clicked, this, [m, url] { m->copyText(q(url), QStringLiteral("Link copied")); });
    buttons->addWidget(open);
    buttons->addWidget(copy);
    if (page_.source) {
        auto* file = new AccentButton(QStringLiteral("Open File"), false, this);
        file->setEnabled(!page_.sourceMissing);
        const std::string source = *page_.source;
        connect(file, &QAbstractButton::clicked, this, [m, source] { m->openFile(source); });
        buttons->addWidget(file);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
}

namespace {
// Used both to measure the header and to paint it, so a change here moves the two together.
constexpr double subtitleLine = 16;  // one line of a page's subtitle
constexpr double titleLine = 18;
}

// Adds up the same steps that paintHeader() takes off its right edge: 20 for the chevron, the time
// plus 1 and a gap of 10, the count plus 1 and a gap of 12. Texts 60 and 70 wide give 20 + 61 + 10
// + 71 + 12 = 174. The fonts, including the bolder count from two versions on, must match those
// used there, or the subtitle is wrapped for a width it does not get.
double PageArtifactRow::trailingWidth() const {
    const QString when = Fmt::relative(page_.lastPublished(), model_.snapshot().now);
    const bool many = page_.versions.size() >= 2;
    const QFont countFont = Fonts::font(11, many ? Weight::semibold : Weight::regular);
    return 20 + Paint::textWidth(when, Fonts::font(11)) + 1 + 10 + Paint::textWidth(versionCountText(page_), countFont) + 1 + 12;
}

QStringList PageArtifactRow::subtitleLines(int width) const {
    // The header's content sits 12 in from each side, the title block 30 past its left edge.
    const double room = std::max(40.0, width - 24 - 30 - trailingWidth());
    const QFont sub = Fonts::font(11);
    const QString subtitle = pageSubtitle(page_);
    // Folded, the result is exactly one line, cut at the end if needed; open, the whole subtitle
    // is wrapped into the same room. At a width of 600 with 174 trailing, that room is 600 - 24 -
    // 30 - 174 = 372.
    if (!isOpen()) return {QFontMetricsF(sub).elidedText(subtitle, Qt::ElideRight, room)};
    return Paint::wrapLines(subtitle, sub, room);
}

int PageArtifactRow::headerHeight(int width) const {
    // The 24 is the padding above and below and the 2 is the gap under the title. Folded this
    // gives 24 + 18 + 2 + 16 = 60; open with three subtitle lines it gives 24 + 18 + 2 + 48 = 92.
    return int(std::ceil(24 + titleLine + 2 + subtitleLine * subtitleLines(width).size()));
}

void PageArtifactRow::paintHeader(QPainter& p, const QRectF& r) {
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    Symbols::draw(p, QRectF(r.left(), r.center().y() - 8, 20, 16), page_.deleted ? "trash" : "globe", 14, Weight::regular,
                  page_.deleted ? t.muted.in(a) : t.accent.in(a));
    double right = r.right();
    drawChevron(p, QRectF(right - 10, r.center().y() - 5, 10, 10), isOpen(), t.muted.in(a));
    right -= 20;
    const QString when = Fmt::relative(page_.lastPublished(), model_.snapshot().now);
    const double whenW = Paint::textWidth(when, Fonts::font(11)) + 1;
    Paint::text(p, QRectF(right - whenW, r.top(), whenW, r.height()), when, Fonts::font(11), t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter);
    right -= whenW + 10;
    // The same threshold as in trailingWidth(): from two versions on, the count is bolder and
    // therefore wider.
    const bool many = page_.versions.size() >= 2;
    const QFont countFont = Fonts::font(11, many ? Weight::semibold : Weight::regular);
    const QString count = versionCountText(page_);
    const double countW = Paint::textWidth(count, countFont) + 1;
    Paint::text(p, QRectF(right - countW, r.top(), countW, r.height()), count, countFont, many ? t.accent.in(a) : t.muted.in(a),
                Qt::AlignRight | Qt::AlignVCenter);
    right -= countW + 12;
    const double x = r.left() + 30;
    const double room = std::max(40.0, right - x);
    // The title block: the title line and the subtitle under it, centred in the header's height.
    const QStringList lines = subtitleLines(width());
    // The lines were laid out for the row's width, which is the header's too because box_ has no
    // margins. When the height was fitted for as many lines, the block fills it exactly: a header
    // of 92 leaves 68, and 18 + 2 + 48 is 68, so the offset is 0.
    const double top = r.top() + (r.height() - (titleLine + 2 + subtitleLine * lines.size())) / 2;
    const QFont titleFont = Fonts::font(13, Weight::semibold);
    const QString title = q(page_.displayTitle());
    const double titleW = std::min(Paint::textWidth(title, titleFont) + 1, room);
    Paint::text(p, QRectF(x, top, titleW, titleLine), QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, titleW), titleFont,
                t.text.in(a), Qt::AlignLeft | Qt::AlignVCenter);
    if (page_.deleted) {
        const ChipLookParams look{std::nullopt, QStringLiteral("deleted"), t.warning.in(a), true, true};
        const QSizeF size = ChipLook::size(look);
        ChipLook::paint(p, QRectF(QPointF(x + titleW + 6, top + (titleLine - size.height()) / 2), size), look, t, a);
    }
    const QFont sub = Fonts::font(11);
    // Each line sits 16 below the one before, starting 20 under the block's top, so the third
    // begins at 52.
    for (int i = 0; i < lines.size(); ++i)
        Paint::text(p, QRectF(x, top + titleLine + 2 + i * subtitleLine, room, subtitleLine), lines[i], sub, t.muted.in(a),
                    Qt::AlignLeft | Qt::AlignVCenter);
}


}  // namespace corvane
