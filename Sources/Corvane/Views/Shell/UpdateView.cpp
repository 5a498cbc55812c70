/*
 * Draws the update sheet from the updater's current state and turns its buttons into calls on the
 * updater. A signal from the updater or a switch of appearance leads to rebuild, which empties the
 * layout and fills it again. A click goes through press, which either closes the sheet or leaves
 * it open for the updater's next signal to redraw. The UpdateWindow functions do the outer wiring:
 * attach copies the updater's state into the sidebar and the What's New card, and show presents a
 * fresh sheet under the tag that press later dismisses.
 */
#include "Corvane/Views/Shell/UpdateView.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "Corvane/Store/Updater.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/AppIcon.h"
#include "CorvaneTheme/Appearance.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/OpenExternal.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Components/UpdateLineRow.h"
#include "Corvane/Views/Markdown/MarkdownView.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Corvane/Views/Shell/SidebarFooter.h"
#include "Corvane/Views/Shell/SidebarView.h"
#include "Corvane/Views/Shell/UpdateStatus.h"
#include "Corvane/Views/Shell/WhatsNew.h"
#include "Corvane/Views/Shell/WhatsNewList.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

namespace {

// Widgets go through deleteLater because rebuild can run inside a button's own clicked signal:
// press calls the updater, whose signal may lead back here while that button is still emitting.
// Layout items are deleted at once. The layout passed in stays, empty but with its margins and
// spacing.
void deleteItemsLater(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        // A nested layout is its own item.
        if (QLayout* l = item->layout()) deleteItemsLater(l);
        delete item;
    }
}

// The scroll area takes ownership of the content and keeps it to the viewport's width, so long
// text has to wrap and only the height scrolls.
QScrollArea* scroller(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    installThemedScroller(area);
    // The sheet's card shows through (a style sheet here would also replace the themed bars).
    area->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which switches this property on for the content.
    content->setAutoFillBackground(false);
    return area;
}

UpdateLineRow::Mark sheetLineMark(UpdateLine::Kind kind) {
    switch (kind) {
        case UpdateLine::Kind::working: return UpdateLineRow::Mark::working;
        case UpdateLine::Kind::ready: return UpdateLineRow::Mark::ready;
        case UpdateLine::Kind::done: return UpdateLineRow::Mark::done;
        case UpdateLine::Kind::problem: return UpdateLineRow::Mark::problem;
    }
    // For a value that none of the cases names.
    return UpdateLineRow::Mark::problem;
}

void openDownloadPage(const Updater& updater) {
    openExternal(QUrl(QString::fromStdString(updater.engine().links.download)));
}

}  // namespace

UpdateView::UpdateView(Updater& updater, QWidget* parent, UpdateViewStyle style)
    : QWidget(parent), updater_(updater), style_(std::move(style)) {
    setObjectName("updateView");
    setFixedWidth(style_.width);
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(style_.padding, style_.padding, style_.padding, style_.padding);
    box_->setSpacing(style_.spacing);
    // laterForChanged is left out because nothing in rebuild reads the put-off version.
    for (auto signal : {&Updater::activityChanged, &Updater::stagedChanged, &Updater::availableChanged, &Updater::noticeChanged})
        connect(&updater_, signal, this, &UpdateView::rebuild);
    // The secondary text takes its colour when built: an open sheet follows a switch of appearance.
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &UpdateView::rebuild);
    // The signals report later changes only, so the first content is made here. It needs box_,
    // which rebuild empties first.
    rebuild();
}

QString UpdateView::title() const { return title_; }

// In display order, as of the last rebuild.
QStringList UpdateView::buttonTitles() const {
    QStringList out;
    for (const auto& b : buttons_) out << b.title;
    return out;
}

void UpdateView::rebuild() {
    deleteItemsLater(box_);
    const Updater& u = updater_;
    title_ = updateSheetTitle(u.activity(), u.staged(), u.available(), u.notice());
    const AgentTheme& theme = Themes::corv();
    const Appearance a = appearanceOf(this);

    // Header: the icon, the title and the running version.
    auto* header = new QHBoxLayout;
    header->setSpacing(style_.headerGap);
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon::pixmap(style_.iconSize, devicePixelRatioF()));
    icon->setFixedSize(style_.iconSize, style_.iconSize);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(style_.titleGap);
    auto* title = new QLabel(title_, this);
    title->setObjectName("updateTitle");
    title->setFont(style_.titleFont);
    auto* version = new QLabel("You have Tovarin " + QString::fromStdString(u.currentVersion()) + ".", this);
    version->setFont(style_.versionFont);
    setInk(version, theme.muted.in(a));
    lines->addWidget(title);
    lines->addWidget(version);
    header->addLayout(lines, 1);
    box_->addLayout(header);

    // Release notes.
    if (u.staged() && !u.staged()->notes.empty()) {
        // A staged update with empty notes gets no notes block at all, since the other branch asks
        // for no staged update.
        auto* list = new WhatsNewList(u.staged()->notes);
        list->setContentsMargins(0, 4, 0, 4);
        auto* area = scroller(list, this);
        // Only an upper limit: a short list takes less, a longer one scrolls. The release notes
        // below get a fixed height instead.
        area->setMaximumHeight(style_.notesMaxHeight);
        box_->addWidget(area);
    } else if (!u.staged() && u.available()) {
        // The default text stands in for missing notes only; notes that are present but empty are
        // passed on as they are.
        auto* notes = new MarkdownView(u.available()->notes.value_or("Fixes and improvements."), std::nullopt, style_.markdownSize);
        notes->setContentsMargins(0, 4, 0, 4);
        auto* area = scroller(notes, this);
        area->setFixedHeight(style_.releaseNotesHeight);
        box_->addWidget(area);
    }

    // The status line, unless the title and buttons already say it.
    if (auto line = UpdateLine::make(u.activity(), u.staged(), u.notice()); line && line->kind != UpdateLine::Kind::ready) {
        UpdateLineRowStyle rs;
        rs.font = style_.rowFont;
        box_->addWidget(new UpdateLineRow(sheetLineMark(line->kind), line->text, line->detail, std::nullopt, this, rs));
    }

    // The buttons, at the row's end; the last is the default one.
    buttons_ = updateSheetButtons(u.activity(), u.staged(), u.available(), u.notice());
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const UpdateSheetButton b = buttons_[i];
        // With two buttons, i = 1 gives 1 + 1 == 2, so the second is the default one and also
        // takes the Return key below. A single button is the default itself.
        auto* button = new AccentButton(b.title, i + 1 == buttons_.size(), this);
        button->setObjectName("updateButton");
        button->setEnabled(b.enabled);
        if (!b.enabled) {
            // The accent button has no disabled look; the restart under way dims it.
            auto* dim = new QGraphicsOpacityEffect(button);
            dim->setOpacity(style_.disabledOpacity);
            button->setGraphicsEffect(dim);
        }
        if (i + 1 == buttons_.size()) button->setShortcut(Qt::Key_Return);
        // The role is captured by value because the click may cause a rebuild, which replaces
        // buttons_.
        connect(button, &QAbstractButton::clicked, this, [this, role = b.role] { press(role); });
        row->addWidget(button);
    }
    box_->addLayout(row);
    // The height follows the new content; the width stays as the constructor fixed it.
    adjustSize();
}

// Restart and tryAgain leave the sheet open, so that what follows shows up through the updater's
// signals and rebuild. The other roles end it.
void UpdateView::press(UpdateSheetButton::Role role) {
    using R = UpdateSheetButton::Role;
    // The signal goes out first, before the sheet is dismissed. The tag has to match the one
    // UpdateWindow::show presents with.
    auto close = [this] {
        Q_EMIT closeRequested();
        OverlayCenter::main().dismissSheet(QStringLiteral("update"));
    };
    switch (role) {
        case R::later:
            // The staged update may be gone by the time of the click; then the sheet just closes.
            // The put-off holds for this one version: UpdateStatus compares it with the staged
            // one, so a different version staged later offers the restart again.
            if (updater_.staged()) updater_.setLaterFor(updater_.staged()->version);
            return close();
        case R::restart: return updater_.restart();
        case R::hide:
        case R::close:
        case R::ok: return close();
        case R::download:
            openDownloadPage(updater_);
            return close();
        case R::tryAgain: return updater_.check(true);
    }
}

namespace UpdateWindow {
// Meant for one call per window, as a second would connect everything twice. The lambdas hold the
// updater by reference, so it has to outlive these connections.
void attach(Updater& updater, RootView& window, std::function<void()> showSheet) {
    SidebarView* sidebar = window.sidebar();
    // Fills a new UpdateStatus on each run, so a value the updater has dropped becomes empty in
    // the sidebar too.
    auto refresh = [&updater, sidebar] {
        UpdateStatus s;
        auto q = [](const std::string& t) { return QString::fromStdString(t); };
        if (updater.staged()) s.staged = q(updater.staged()->version);
        if (updater.available()) s.available = q(updater.available()->version);
        if (updater.laterFor()) s.laterFor = q(*updater.laterFor());
        s.restarting = updater.activity().kind == Updater::Activity::Kind::restarting;
        s.checked = updater.lastChecked().has_value();
        s.currentVersion = q(updater.currentVersion());
        sidebar->setUpdateStatus(s);
    };
    // The sidebar is the context object, so these connections end when it is destroyed.
    for (auto signal : {&Updater::stagedChanged, &Updater::availableChanged, &Updater::laterForChanged,
                        &Updater::activityChanged, &Updater::lastCheckedChanged})
        QObject::connect(&updater, signal, sidebar, refresh);
    // Brings in what the updater already holds, which no signal will announce.
    refresh();
    SidebarFooter* footer = sidebar->footer();
    QObject::connect(footer, &SidebarFooter::openUpdate, footer, [showSheet] {
        if (showSheet) showSheet();
    });
    QObject::connect(footer, &SidebarFooter::restart, footer, [&updater] { updater.restart(); });
    // The same put-off as the sheet's Later button, without a sheet to close.
    QObject::connect(footer, &SidebarFooter::later, footer, [&updater] {
        if (updater.staged()) updater.setLaterFor(updater.staged()->version);
    });

    WhatsNewHost* card = window.whatsNewHost();
    card->setUpdatesPage(QUrl(QString::fromStdString(updater.engine().links.updatesPage)));
    // Shows a banner that was there before the connection below.
    card->setBanner(updater.whatsNew());
    QObject::connect(&updater, &Updater::whatsNewChanged, card, [&updater, card] { card->setBanner(updater.whatsNew()); });
    // The close button only asks: the card stays until setBanner is called again, which the
    // connection above does when the updater's banner changes.
    QObject::connect(card, &WhatsNewHost::dismissRequested, &updater, [&updater] { updater.dismissWhatsNew(); });
}

void show(Updater& updater, const std::function<void()>& showMain) {
    if (showMain) showMain();
    // The view is made by the factory when the sheet is presented, so it starts from the updater's
    // state at that moment.
    OverlayCenter::main().present(QStringLiteral("update"), true, &Themes::corv(),
                                  [&updater] { return new UpdateView(updater); });
}
}  // namespace UpdateWindow

}  // namespace corvane
