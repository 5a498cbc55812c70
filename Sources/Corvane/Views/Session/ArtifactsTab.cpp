#include "Corvane/Views/Session/ArtifactsTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "Corvane/Store/PublishedPages.h"
#include "Corvane/Store/SessionDocument.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Appearance.h"
#include "Corvane/Theme/Fmt.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/CheckToggle.h"
#include "Corvane/Views/Components/Chip.h"
#include "Corvane/Views/Components/DropdownButton.h"
#include "Corvane/Views/Components/EmptyState.h"
#include "Corvane/Views/Components/FilterBarLayout.h"
#include "Corvane/Views/Components/FoldHeight.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/SectionHeader.h"
#include "Corvane/Views/Components/Spinner.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Markdown/CodeBlock.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Theme/QtString.h"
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
    return t.text.in(a);
}

QLabel* label(const QString& text, const QFont& font, QWidget* parent, bool selectable = false) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    if (selectable) l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QString host() { return PublishedPages::siteName(); }

// The removed lines, then the added ones, of one edit, in a box that scrolls sideways only.
class DiffHunkView final : public QScrollArea {
public:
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
                auto* marker = label(r.marker, mono, line);
                marker->setFixedWidth(10);
                marker->setAlignment(Qt::AlignCenter);
                auto* text = label(r.text.isEmpty() ? QStringLiteral(" ") : r.text, mono, line, true);
                h->addWidget(marker);
                h->addWidget(text);
                h->addStretch(1);
                box->addWidget(line);
                lines_.push_back({line, marker, text});
            }
        }

    protected:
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
        const std::vector<HunkRow>& rows_;
        std::vector<Line> lines_;
    };

    std::vector<HunkRow> rows_;
};

// A card whose header folds its body open and closed; the right-click menu belongs to the header.
class FoldCard : public QWidget {
public:
    explicit FoldCard(QWidget* parent) : QWidget(parent) {
        box_ = new QVBoxLayout(this);
        box_->setContentsMargins(0, 0, 0, 0);
        box_->setSpacing(0);
    }
    virtual QString title() const = 0;
    virtual std::vector<PopupItem> menu() const = 0;
    bool isOpen() const { return open_; }
    void toggle() {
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
        header_->update();
        headerChanged();
        fold_->changed(from);
    }
    QVariantAnimation* foldAnimation() const { return fold_->running(); }
    QSize sizeHint() const override { return fold_->sizeHint(QWidget::sizeHint()); }
    QSize minimumSizeHint() const override { return fold_->minimumSizeHint(QWidget::minimumSizeHint()); }
    int heightForWidth(int width) const override {
        return fold_->heightForWidth([&] { return QWidget::heightForWidth(width); });
    }

protected:
    void setHeader(QWidget* header) {
        header_ = header;
        box_->addWidget(header_);
        ContextMenus::attach(header_, [this] { return menu(); });
    }
    virtual void fillBody(QVBoxLayout* column) = 0;
    virtual void headerChanged() {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        GlassCard::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), themeOf(this), appearanceOf(this), {.radius = 12, .shadow = false});
    }
    QWidget* header_ = nullptr;

private:
    QVBoxLayout* box_;
    QWidget* body_ = nullptr;
    bool open_ = false;
    FoldHeight* fold_{new FoldHeight(this)};
};

// The header of a row: painted by its card, a click folds.
class RowHeader final : public QWidget {
public:
    using Paint_ = std::function<void(QPainter&, const QRectF&)>;
    RowHeader(FoldCard* card, int height, Paint_ paint) : QWidget(card), card_(card), height_(height), paint_(std::move(paint)) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(height_);
    }
    void setRowHeight(int h) {
        height_ = h;
        setFixedHeight(h);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p, QRectF(rect()).adjusted(12, 12, -12, -12));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().adjusted(12, 12, -12, -12).contains(e->position().toPoint())) card_->toggle();
    }

private:
    FoldCard* card_;
    int height_;
    Paint_ paint_;
};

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

class FileRow final : public FoldCard {
public:
    FileRow(SessionScreenModel& model, const ludrel::Artifact& artifact, const ludrel::HostedArtifact* published, QWidget* parent)
        : FoldCard(parent), model_(model), a_(artifact), published_(published) {
        setObjectName("fileRow");
        chips_ = fileChips(a_, published_, host());
        setHeader(new RowHeader(this, 24 + 38, [this](QPainter& p, const QRectF& r) { paintHeader(p, r); }));
        for (const ChipText& c : chips_)
            if (!c.tip.isEmpty()) tips_ += (tips_.isEmpty() ? QString() : QStringLiteral("\n")) + c.tip;
        if (!tips_.isEmpty()) tip(header_, tips_);
    }
    QString title() const override { return q(a_.name()); }
    std::vector<PopupItem> menu() const override {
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
            items.push_back(PopupItem::make(QStringLiteral("Open on ") + host(), [m, url] { m->openLink(url); }, QStringLiteral("safari")));
        }
        return items;
    }

protected:
    void fillBody(QVBoxLayout* column) override {
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const QFont heading = Fonts::font(10.5, Weight::semibold);
        if (auto h = previewHeading(a_)) {
            auto* l = label(*h, heading, this);
            setInk(l, t.muted.in(a));
            column->addWidget(l);
            column->addWidget(new CodeBlock(*a_.content, q(ludrel::PathName::extension(a_.path)), std::nullopt, 380.0, this));
        }
        if (auto h = hunksHeading(a_)) {
            auto* l = label(*h, heading, this);
            setInk(l, t.muted.in(a));
            column->addWidget(l);
            for (const ludrel::DiffHunk& hunk : a_.hunks) column->addWidget(new DiffHunkView(hunk, this));
        }
        auto* buttons = new QHBoxLayout();
        auto* open = new AccentButton(QStringLiteral("Open File"), false, this);
        auto* reveal = new AccentButton(QStringLiteral("Show in File Manager"), false, this);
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

private:
    void paintHeader(QPainter& p, const QRectF& r) {
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        Symbols::draw(p, QRectF(r.left(), r.center().y() - 8, 20, 16), fileIcon(a_), 14, Weight::regular, inkOf(t, a, fileIconTint(a_)));
        double right = r.right();
        drawChevron(p, QRectF(right - 10, r.center().y() - 5, 10, 10), isOpen(), t.muted.in(a));
        right -= 20;
        const QFont small = Fonts::font(11);
        const QFont counts = Fonts::font(11, Weight::semibold, FontDesign::monospaced);
        auto trailing = [&](const QString& text, const QFont& f, const QColor& ink) {
            if (text.isEmpty()) return;
            const double w = Paint::textWidth(text, f) + 1;
            Paint::text(p, QRectF(right - w, r.top(), w, r.height()), text, f, ink, Qt::AlignRight | Qt::AlignVCenter);
            right -= w + 10;
        };
        trailing(operationsText(a_), small, t.muted.in(a));
        trailing(removedText(a_), counts, t.danger.in(a));
        trailing(addedText(a_), counts, t.success.in(a));
        const double x = r.left() + 30;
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
            if (cx + size.width() > x + room) break;
            ChipLook::paint(p, QRectF(QPointF(cx, r.top() + (18 - size.height()) / 2), size), look, t, a);
            cx += size.width() + 6;
        }
        const QFont folder = Fonts::font(11, Weight::regular, FontDesign::monospaced);
        Paint::text(p, QRectF(x, r.top() + 20, room, 16), QFontMetricsF(folder).elidedText(q(a_.directory()), Qt::ElideLeft, room), folder,
                    t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter);
    }

    SessionScreenModel& model_;
    ludrel::Artifact a_;
    const ludrel::HostedArtifact* published_;
    std::vector<ChipText> chips_;
    QString tips_;
};

class PageRow final : public FoldCard {
public:
    PageRow(SessionScreenModel& model, const ludrel::HostedArtifact& page, QString agentName, QWidget* parent)
        : FoldCard(parent), model_(model), page_(page), agentName_(std::move(agentName)) {
        setObjectName("pageRow");
        setHeader(new RowHeader(this, 24 + 36, [this](QPainter& p, const QRectF& r) { paintHeader(p, r); }));
        QString tips = Fmt::full(page_.lastPublished());
        if (page_.deleted) tips = agentName_ + QStringLiteral(" deleted this page later in the session\n") + tips;
        tip(header_, tips);
    }
    QString title() const override { return q(page_.displayTitle()); }
    std::vector<PopupItem> menu() const override {
        SessionScreenModel* m = &model_;
        const std::string url = page_.url;
        std::vector<PopupItem> items{
            PopupItem::make(QStringLiteral("Open on ") + host(), [m, url] { m->openLink(url); }, QStringLiteral("safari")),
            PopupItem::make(QStringLiteral("Copy Link"), [m, url] { m->copyText(q(url), QStringLiteral("Link copied")); }, QStringLiteral("link"))};
        // An address that is no page of the service is offered for copying only.
        items.front().isEnabled = PublishedPages::normalizedLink(url).has_value();
        if (page_.source && !page_.sourceMissing) {
            const std::string source = *page_.source;
            items.push_back(PopupItem::separator());
            items.push_back(PopupItem::make(QStringLiteral("Open Published File"), [m, source] { m->openFile(source); }, QStringLiteral("doc")));
            items.push_back(PopupItem::make(QStringLiteral("Show in File Manager"), [m, source] { m->revealFile(source); }, QStringLiteral("folder")));
        }
        return items;
    }

protected:
    void fillBody(QVBoxLayout* column) override {
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        auto* heading = label(page_.versions.size() == 1 ? QStringLiteral("Version") : QStringLiteral("Versions, newest first"),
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
            auto* number = label(v.label, Fonts::font(11.5, Weight::semibold, FontDesign::monospaced), row);
            number->setMinimumWidth(30);
            setInk(number, v.latest ? t.accent.in(a) : t.text2.in(a));
            auto* note = label(v.note, Fonts::font(11.5), row);
            setInk(note, t.text.in(a));
            auto* when = label(Fmt::full(v.at), Fonts::font(11), row);
            setInk(when, t.muted.in(a));
            h->addWidget(number);
            h->addWidget(note);
            h->addStretch(1);
            h->addWidget(when);
            rows->addWidget(row);
        }
        column->addWidget(box);
        auto* link = label(q(page_.url), Fonts::font(11, Weight::regular, FontDesign::monospaced), this, true);
        setInk(link, t.text2.in(a));
        column->addWidget(link);
        if (page_.source) {
            auto* source = label(q(ludrel::PathDisplay::abbreviate(*page_.source)), Fonts::font(11, Weight::regular, FontDesign::monospaced), this);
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
        auto* open = new AccentButton(QStringLiteral("Open on ") + host(), false, this);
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

private:
    void paintHeader(QPainter& p, const QRectF& r) {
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
        const bool many = page_.versions.size() >= 2;
        const QFont countFont = Fonts::font(11, many ? Weight::semibold : Weight::regular);
        const QString count = versionCountText(page_);
        const double countW = Paint::textWidth(count, countFont) + 1;
        Paint::text(p, QRectF(right - countW, r.top(), countW, r.height()), count, countFont, many ? t.accent.in(a) : t.muted.in(a),
                    Qt::AlignRight | Qt::AlignVCenter);
        right -= countW + 12;
        const double x = r.left() + 30;
        const double room = std::max(40.0, right - x);
        const QFont titleFont = Fonts::font(13, Weight::semibold);
        const QString title = q(page_.displayTitle());
        const double titleW = std::min(Paint::textWidth(title, titleFont) + 1, room);
        Paint::text(p, QRectF(x, r.top(), titleW, 18), QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, titleW), titleFont,
                    t.text.in(a), Qt::AlignLeft | Qt::AlignVCenter);
        if (page_.deleted) {
            const ChipLookParams look{std::nullopt, QStringLiteral("deleted"), t.warning.in(a), true, true};
            const QSizeF size = ChipLook::size(look);
            ChipLook::paint(p, QRectF(QPointF(x + titleW + 6, r.top() + (18 - size.height()) / 2), size), look, t, a);
        }
        const QFont sub = Fonts::font(11);
        const QString subtitle = pageSubtitle(page_);
        Paint::text(p, QRectF(x, r.top() + 20, room, 16), QFontMetricsF(sub).elidedText(subtitle, Qt::ElideRight, room), sub, t.muted.in(a),
                    Qt::AlignLeft | Qt::AlignVCenter);
    }

    SessionScreenModel& model_;
    ludrel::HostedArtifact page_;
    QString agentName_;
};

}  // namespace

ArtifactsTab::ArtifactsTab(SessionScreenModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("artifactsTab");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    bar_ = new QWidget(this);
    barRow_ = new FilterBarLayout(8, 10, bar_);
    barRow_->setContentsMargins(22, 8, 22, 8);
    query_ = new GlassField(QStringLiteral("Filter files"), std::string("line.3.horizontal.decrease"), false, 1, false, 32, bar_);
    query_->setFixedWidth(220);
    note_ = label(QString(), Fonts::font(11), bar_);
    note_->setObjectName("leftOutNote");
    note_->setMinimumHeight(32);
    tip(note_, QStringLiteral("Temp/scratch files, .git internals and agent runtime state are skipped on purpose."));
    auto* query = query_;
    box->addWidget(bar_);
    connect(query, &GlassField::textChanged, this, [this](const QString& text) {
        filters_.query = text;
        rebuild();
    });

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    installThemedScroller(scroll_, themeOf(this).accent.in(appearanceOf(this)));
    auto* outer = new QWidget;
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(28, 14, 28, 14);
    column_ = new QWidget(outer);
    column_->setMaximumWidth(1000);
    rows_ = new QVBoxLayout(column_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(10);
    centre->addWidget(column_);
    scroll_->setWidget(outer);
    box->addWidget(scroll_, 1);
    connect(&model_.document(), &SessionDocument::changed, this, &ArtifactsTab::refresh);
    rebuild();
}

void ArtifactsTab::refresh() {
    // The document says `changed` for its transcript too: only a new report rebuilds the rows.
    if (model_.document().artifacts() == report_) return;
    rebuild();
}

void ArtifactsTab::rebuildBar(const Lists& lists) {
    // The toggles and the type menu are made anew; the query field and the note stay.
    while (QLayoutItem* item = barRow_->takeAt(0)) {
        if (item->widget() != query_ && item->widget() != note_) delete item->widget();
        delete item;
    }
    QWidget* host_ = bar_;
    auto toggle = [&](const QString& title, bool on, std::function<void(bool)> set) {
        auto* t = new CheckToggle(title, on, host_);
        toggles_ << title;
        t->setObjectName("kindToggle");
        connect(t, &QAbstractButton::clicked, this, [this, set, on] {
            set(!on);
            rebuild();
        });
        barRow_->addWidget(t);
        return t;
    };
    toggle(QStringLiteral("Work ") + QString::number(lists.work), filters_.work, [this](bool v) { filters_.work = v; });
    if (lists.memory >= 1) toggle(QStringLiteral("Memory ") + QString::number(lists.memory), filters_.memory, [this](bool v) { filters_.memory = v; });
    if (lists.config >= 1) toggle(QStringLiteral("Config ") + QString::number(lists.config), filters_.config, [this](bool v) { filters_.config = v; });
    if (report_ && !report_->hosted.empty()) {
        auto* t = toggle(host() + ' ' + QString::number(report_->hosted.size()), filters_.hosted, [this](bool v) { filters_.hosted = v; });
        const QString who = q(model_.snapshot().agentName.value_or("The agent"));
        tip(t, QStringLiteral("Pages ") + who + QStringLiteral(" published to ") + host() +
                   QStringLiteral(". Republishing a page adds a version to its row."));
    }
    if (lists.types.size() >= 2 || lists.activeType) {
        auto* menu = new DropdownButton("doc", lists.activeType.value_or(QStringLiteral("All types")),
                                        [this](const PopupRequest& r) {
                                            PopupMenu::show(typeMenuItems(), QRectF(r.anchor), r.theme, 0, std::nullopt, r.window);
                                        },
                                        host_);
        menu->setObjectName("typeMenu");
        barRow_->addWidget(menu);
    }
    barRow_->addWidget(query_);
    barRow_->addTrailingWidget(note_);
}

std::vector<PopupItem> ArtifactsTab::typeMenuItems() {
    if (!report_) return {};
    const Lists lists = ArtifactList::lists(*report_, filters_);
    PopupItem all = PopupItem::make(QStringLiteral("All types"), [this] {
        filters_.type.reset();
        rebuild();
    });
    all.checked = !lists.activeType;
    std::vector<PopupItem> out{all, PopupItem::separator()};
    for (const auto& [type, count] : typeMenu(lists.types)) {
        PopupItem item = PopupItem::make(type + " (" + QString::number(count) + ")", [this, type = type] {
            filters_.type = type;
            rebuild();
        });
        item.checked = lists.activeType == type;
        out.push_back(item);
    }
    return out;
}

void ArtifactsTab::rebuild() {
    // The rows point into this copy, which stays until the next rebuild.
    report_ = model_.document().artifacts();
    toggles_.clear();
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    stateTitle_.clear();
    QLabel* note = note_;
    leftOut_ = report_ ? leftOutNote(report_->skipped) : std::nullopt;
    note->setText(leftOut_.value_or(QString()));
    note->setVisible(leftOut_.has_value());
    setInk(note, themeOf(this).muted.in(appearanceOf(this)));
    if (!report_) {
        rebuildBar(Lists{});
        auto* spinner = new Spinner(Spinner::Size::regular, column_);
        rows_->addWidget(spinner, 0, Qt::AlignHCenter);
        auto* collecting = label(QStringLiteral("Collecting artifacts…"), Fonts::font(12), column_);
        setInk(collecting, themeOf(this).muted.in(appearanceOf(this)));
        rows_->addWidget(collecting, 0, Qt::AlignHCenter);
        rows_->addStretch(1);
        stateTitle_ = QStringLiteral("Collecting artifacts…");
        return;
    }
    const Lists lists = ArtifactList::lists(*report_, filters_);
    rebuildBar(lists);
    if (lists.files.empty() && lists.pages.empty()) {
        const auto [title, message] = emptyState(*report_);
        stateTitle_ = title;
        rows_->addWidget(new EmptyState("shippingbox", title, message, std::nullopt, column_));
        rows_->addStretch(1);
        return;
    }
    const bool both = !lists.files.empty() && !lists.pages.empty();
    const QString agent = q(model_.snapshot().agentName.value_or("The agent"));
    if (!lists.pages.empty()) {
        if (both)
            rows_->addWidget(new SectionHeader(QStringLiteral("Published to ") + host(), std::string("globe"),
                                               countText(lists.pages.size(), "page"), column_));
        for (const auto* page : lists.pages) rows_->addWidget(new PageRow(model_, *page, agent, column_));
    }
    if (!lists.files.empty()) {
        if (both) {
            rows_->addSpacing(10);
            rows_->addWidget(new SectionHeader(QStringLiteral("Files"), std::string("doc.on.doc"), countText(lists.files.size(), "file"), column_));
        }
        for (const auto* file : lists.files) {
            auto it = lists.pageBySource.find(file->path);
            rows_->addWidget(new FileRow(model_, *file, it == lists.pageBySource.end() ? nullptr : it->second, column_));
        }
    }
    rows_->addStretch(1);
}

QStringList ArtifactsTab::rowTitles() const {
    QStringList out;
    for (int i = 0; i < rows_->count(); ++i)
        if (auto* card = dynamic_cast<FoldCard*>(rows_->itemAt(i)->widget())) out << card->title();
    return out;
}

QStringList ArtifactsTab::toggleTitles() const {
    return toggles_;
}

QWidget* ArtifactsTab::row(int position) const {
    int k = 0;
    for (int i = 0; i < rows_->count(); ++i)
        if (auto* card = dynamic_cast<FoldCard*>(rows_->itemAt(i)->widget())) {
            if (k++ == position) return card;
        }
    return nullptr;
}

void ArtifactsTab::openRow(int position) {
    if (auto* card = dynamic_cast<FoldCard*>(row(position))) card->toggle();
}

std::vector<PopupItem> ArtifactsTab::rowMenu(int position) const {
    auto* card = dynamic_cast<FoldCard*>(row(position));
    return card ? card->menu() : std::vector<PopupItem>{};
}

}  // namespace corvane
