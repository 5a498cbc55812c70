/*
 * Shows a session's artifact report as a filter bar over a scrolling column of rows. A changed
 * report or filter leads to rebuild(), which copies the report, turns it into a flat list of
 * entries and remakes the bar; the rows wait for buildAhead(), which places them from the top as
 * the scroll, the viewport's size or a caller asks. The entries point into report_, so the two are
 * replaced together. Row widgets live in kept_ under their entry's key, apart from the layout,
 * which is how a row outlasts a rebuild while its entry is still listed.
 */
#include "Corvane/Views/Session/ArtifactsTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <set>

#include "Corvane/Store/PublishedPages.h"
#include "Corvane/Store/SessionDocument.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/CheckToggle.h"
#include "Corvane/Views/Components/DropdownButton.h"
#include "Corvane/Views/Components/EmptyState.h"
#include "Corvane/Views/Components/FilterBarLayout.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Components/SectionHeader.h"
#include "Corvane/Views/Components/Spinner.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Session/ArtifactRows.h"
#include "CorvaneTheme/QtString.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

namespace {

using namespace ArtifactList;

// Plain text, so a note or title that holds markup characters is shown as written and not
// rendered.
QLabel* tabLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    return l;
}


// How far below the viewport rows are built ahead of the scroll.
constexpr int kArtifactsOverscan = 600;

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
    note_ = tabLabel(QString(), Fonts::font(11), bar_);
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
    outer->setAutoFillBackground(false);  // the scroll area fills what it is given; the backdrop shows through
    box->addWidget(scroll_, 1);
    // The viewport gets its own resize and show events; eventFilter() turns them into calls of
    // buildAhead().
    scroll_->viewport()->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildAhead(); });
    connect(&model_.document(), &SessionDocument::changed, this, &ArtifactsTab::refresh);
    // Comes last, since rebuild() uses the query field, the note, the scroll area and the row
    // layout made above.
    rebuild();
}

// Two empty optionals compare equal, so transcript changes that arrive while the report is still
// being collected leave the spinner in place.
void ArtifactsTab::refresh() {
    // The document says `changed` for its transcript too: only a new report rebuilds the rows.
    if (model_.document().artifacts() == report_) return;
    rebuild();
}

// Reads report_ as well as the lists made from it, so rebuild() calls it after both are up to
// date.
void ArtifactsTab::rebuildBar(const Lists& lists) {
    // The toggles and the type menu are made anew; the query field and the note stay.
    while (QLayoutItem* item = barRow_->takeAt(0)) {
        if (item->widget() != query_ && item->widget() != note_) delete item->widget();
        delete item;
    }
    QWidget* host_ = bar_;
    auto toggle = [&](const QString& title, bool on, std::function<void(bool)> set) {
        auto* t = new CheckToggle(title, on, host_);
        // rebuild() clears toggles_ before it calls this, so the list holds one title for each
        // toggle now in the bar.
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
    // Unlike Work, which stays at a count of 0, Memory and Config need a count of 1. Leaving a
    // toggle out does not touch its flag in filters_.
    if (lists.memory >= 1) toggle(QStringLiteral("Memory ") + QString::number(lists.memory), filters_.memory, [this](bool v) { filters_.memory = v; });
    if (lists.config >= 1) toggle(QStringLiteral("Config ") + QString::number(lists.config), filters_.config, [this](bool v) { filters_.config = v; });
    if (report_ && !report_->hosted.empty()) {
        auto* t = toggle(PublishedPages::siteName() + ' ' + QString::number(report_->hosted.size()), filters_.hosted, [this](bool v) { filters_.hosted = v; });
        const QString who = q(model_.snapshot().agentName.value_or("The agent"));
        tip(t, QStringLiteral("Pages ") + who + QStringLiteral(" published to ") + PublishedPages::siteName() +
                   QStringLiteral(". Republishing a page adds a version to its row."));
    }
    // One type alone offers no choice, so the menu needs two. With a type already chosen it stays
    // even then, or there would be no way back to "All types".
    if (lists.types.size() >= 2 || lists.activeType) {
        auto* menu = new DropdownButton("doc", lists.activeType.value_or(QStringLiteral("All types")),
                                        [this](const PopupRequest& r) {
                                            PopupMenu::show(typeMenuItems(), QRectF(r.anchor), r.theme, 0, std::nullopt, r.window);
                                        },
                                        host_);
        menu->setObjectName("typeMenu");
        barRow_->addWidget(menu);
    }
    // The loop above took the field and the note out of the layout but kept the widgets. They are
    // added again after the new toggles, because their place follows from the order of adding.
    barRow_->addWidget(query_);
    barRow_->addTrailingWidget(note_);
}

// Runs when the menu is opened, and makes the lists afresh from the filters of that moment rather
// than from those of the last rebuild.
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
        // The action runs long after this loop has ended, so it holds its own copy of the type.
        PopupItem item = PopupItem::make(type + " (" + QString::number(count) + ")", [this, type = type] {
            filters_.type = type;
            rebuild();
        });
        item.checked = lists.activeType == type;
        out.push_back(item);
    }
    return out;
}

// The order matters: first the report, then the entries that point into it, then the pruning of
// kept_ by the new keys, then the bar, and at the end the stretch and the first rows. A surviving
// row gets its new record in build(), when its turn to be placed comes, not here.
void ArtifactsTab::rebuild() {
    report_ = model_.document().artifacts();
    toggles_.clear();
    // Stays empty while rows are listed; the collecting and empty states below fill it.
    stateTitle_.clear();
    QLabel* note = note_;
    leftOut_ = report_ ? leftOutNote(report_->skipped) : std::nullopt;
    note->setText(leftOut_.value_or(QString()));
    note->setVisible(leftOut_.has_value());
    setInk(note, themeOf(this).muted.in(appearanceOf(this)));

    // The rows of files and pages still listed stay, folded or unfolded as the user left them, and
    // show the new report's record; the others go, and so does everything else in the column.
    const Lists lists = report_ ? ArtifactList::lists(*report_, filters_) : Lists{};
    entries_.clear();
    // Headers appear just where there are two groups to tell apart: 3 pages and 2 files give 7
    // entries, 3 pages alone give 3.
    const bool both = !lists.files.empty() && !lists.pages.empty();
    if (report_ && !lists.pages.empty()) {
        if (both) entries_.push_back({Entry::Kind::pageHeader, {}});
        // The "page:" and "file:" prefixes keep an id and a path with the same text apart in
        // kept_, and tie each key to one class of row, which the casts in build() rely on.
        for (const auto* page : lists.pages) entries_.push_back({Entry::Kind::page, QStringLiteral("page:") + q(page->id), page});
    }
    if (report_ && !lists.files.empty()) {
        if (both) entries_.push_back({Entry::Kind::fileHeader, {}});
        for (const auto* file : lists.files) {
            auto it = lists.pageBySource.find(file->path);
            entries_.push_back({Entry::Kind::file, QStringLiteral("file:") + q(file->path), it == lists.pageBySource.end() ? nullptr : it->second,
                                file});
        }
    }
    std::set<QString> listed;
    for (const Entry& e : entries_)
        if (!e.key.isEmpty()) listed.insert(e.key);
    // Taking an item out of the layout leaves its widget a child of column_, still visible at its
    // old place, so rows are hidden until buildAhead() shows them again. Headers, spinner and
    // empty state are deleted; the stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        QWidget* w = item->widget();
        if (auto* row = dynamic_cast<ArtifactRow*>(w)) row->hide();
        else delete w;
        delete item;
    }
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (listed.count(it->first)) {
            ++it;
        } else {
            delete it->second;
            it = kept_.erase(it);
        }
    }
    // The layout is empty now, so kept rows too are placed again from the top.
    built_ = 0;
    builtHeight_ = 0;
    // The headers are made later in build(), when the local lists are gone, so their counts are
    // saved.
    pageCount_ = lists.pages.size();
    fileCount_ = lists.files.size();

    rebuildBar(lists);
    // No report means it is still being collected; a report without entries means there is nothing
    // to list under the present filters.
    if (!report_) {
        auto* spinner = new Spinner(Spinner::Size::regular, column_);
        rows_->addWidget(spinner, 0, Qt::AlignHCenter);
        auto* collecting = tabLabel(QStringLiteral("Collecting artifacts…"), Fonts::font(12), column_);
        setInk(collecting, themeOf(this).muted.in(appearanceOf(this)));
        rows_->addWidget(collecting, 0, Qt::AlignHCenter);
        stateTitle_ = QStringLiteral("Collecting artifacts…");
    } else if (entries_.empty()) {
        const auto [title, message] = emptyState(*report_);
        stateTitle_ = title;
        rows_->addWidget(new EmptyState("shippingbox", title, message, std::nullopt, column_));
    }
    // buildAhead() inserts before the last item of the layout, so the stretch must be there first.
    rows_->addStretch(1);
    buildAhead();
}

QWidget* ArtifactsTab::build(const Entry& e) {
    const QString agent = q(model_.snapshot().agentName.value_or("The agent"));
    switch (e.kind) {
    case Entry::Kind::pageHeader:
        return new SectionHeader(QStringLiteral("Published to ") + PublishedPages::siteName(), std::string("globe"), countText(pageCount_, "page"), column_);
    case Entry::Kind::fileHeader: {
        // The files' header keeps its distance from the pages above it.
        auto* wrap = new QWidget(column_);
        auto* box = new QVBoxLayout(wrap);
        box->setContentsMargins(0, 10, 0, 0);
        box->addWidget(new SectionHeader(QStringLiteral("Files"), std::string("doc.on.doc"), countText(fileCount_, "file"), wrap));
        return wrap;
    }
    case Entry::Kind::page: {
        if (auto it = kept_.find(e.key); it != kept_.end()) {
            // The cast holds because keys with the "page:" prefix are stored with a
            // PageArtifactRow and nothing else; the file case below rests on the same rule.
            static_cast<PageArtifactRow*>(it->second)->setRecord(*e.page, agent);
            return it->second;
        }
        auto* row = new PageArtifactRow(model_, *e.page, agent, column_);
        kept_.emplace(e.key, row);
        return row;
    }
    case Entry::Kind::file: {
        // An optional copy of the page made from this file, empty when the file was not published.
        const std::optional<ludrel::HostedArtifact> published = e.page ? std::optional(*e.page) : std::nullopt;
        if (auto it = kept_.find(e.key); it != kept_.end()) {
            static_cast<FileArtifactRow*>(it->second)->setRecord(*e.file, published);
            return it->second;
        }
        auto* row = new FileArtifactRow(model_, *e.file, published, column_);
        kept_.emplace(e.key, row);
        return row;
    }
    }
    return nullptr;
}

void ArtifactsTab::buildAhead(int through) {
    // Rows are made as the scroll nears them: those the viewport shows and the overscan below it, and
    // every row a caller asks for. A row kept from an earlier report counts as made.
    const int reach = scroll_->verticalScrollBar()->value() + scroll_->viewport()->height() + kArtifactsOverscan;
    const int width = std::max(1, column_->width());
    // With a viewport 800 high at the top, reach is 800 + 600 = 1400. Rows 40 high plus the
    // spacing of 10 add 50 each, so the loop stops after 28. The default through of -1 asks for
    // none beyond that.
    while (built_ < entries_.size() && (builtHeight_ < reach || int(built_) <= through)) {
        QWidget* w = build(entries_[built_]);
        rows_->insertWidget(rows_->count() - 1, w);
        // A kept row was hidden by rebuild(), and a new child of a visible parent starts hidden,
        // so both need this.
        w->show();
        builtHeight_ += (w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height()) + rows_->spacing();
        ++built_;
    }
}

// Counts keyed entries, skipping headers. With a header, a page, a header and a file, position 1
// is the file at index 3, so four entries get placed before kept_ is read. A negative position or
// one past the end gives null.
ArtifactRow* ArtifactsTab::rowAt(int position) {
    int k = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].key.isEmpty() || k++ != position) continue;
        buildAhead(int(i));
        return kept_.at(entries_[i].key);
    }
    return nullptr;
}

QStringList ArtifactsTab::rowTitles() const {
    QStringList out;
    for (const Entry& e : entries_) {
        if (e.kind == Entry::Kind::page) out << q(e.page->displayTitle());
        else if (e.kind == Entry::Kind::file) out << q(e.file->name());
    }
    return out;
}

// Headers are placed entries too but have no key: a header and 4 pages placed make built_ 5 and
// the result 4.
int ArtifactsTab::builtRows() const {
    int n = 0;
    for (size_t i = 0; i < built_; ++i) n += entries_[i].key.isEmpty() ? 0 : 1;
    return n;
}

QStringList ArtifactsTab::toggleTitles() const {
    return toggles_;
}

QWidget* ArtifactsTab::row(int position) { return rowAt(position); }

void ArtifactsTab::openRow(int position) {
    if (ArtifactRow* r = rowAt(position)) r->toggle();
}

std::vector<PopupItem> ArtifactsTab::rowMenu(int position) {
    ArtifactRow* r = rowAt(position);
    return r ? r->menu() : std::vector<PopupItem>{};
}

// A taller viewport reaches further down the list. The event is passed on, not consumed.
bool ArtifactsTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) buildAhead();
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvane
