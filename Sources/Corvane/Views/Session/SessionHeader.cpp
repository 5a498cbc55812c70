/*
 * Draws the top of a session's screen from the model's snapshot and passes its clicks back to that
 * model. The constructor builds the lasting widgets once; refresh() then copies the snapshot into
 * them and has rebuildPills() replace the details row when its content differs. The small private
 * widgets measure themselves in sizeHint() and paint with matching offsets, so the two have to be
 * changed together. Menu items are made when a menu opens, and their actions run later against the
 * model, which therefore has to outlive the header and its open menus.
 */
#include "Corvane/Views/Session/SessionHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "Corvane/Store/CardFingerprint.h"
#include "Corvane/Store/SessionScreenText.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Probe/DevProbe.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/AgentGlyphView.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/FlowRow.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/RenamePopover.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Session/FolderLine.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

namespace {

using SessionScreenText::MoreItem;

// A small rounded pill of the details row: a symbol (or a coloured dot) and a text in the accent.
class MetaPill final : public QWidget {
public:
    MetaPill(std::optional<std::string> icon, QString text, bool mono, std::optional<QColor> dot, QWidget* parent)
        : QWidget(parent), icon_(std::move(icon)), text_(std::move(text)), mono_(mono), dot_(dot) {
        setObjectName("metaPill");
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        // The text counts for at most 320 pixels, so a long branch name cannot stretch the row;
        // paintEvent() elides what does not fit. A text of 100 pixels with a dot asks for 18 + 100
        // + 7 + 5 = 130 pixels.
        double w = 2 * padX + std::min(maxText, Paint::textWidth(text_, font()));
        // The dot goes before the icon here and in paintEvent(), so a pill given both shows the
        // dot alone. Both places must keep the same choice, or the measured width no longer fits
        // what is drawn.
        if (dot_) w += dotSize + gap;
        else if (icon_) w += Symbols::width(*icon_, iconSize) + gap;
        return QSize(int(std::ceil(w)), int(height));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const QColor accent = t.accent.in(a);
        p.fillPath(Paint::rounded(QRectF(rect()), 7), Paint::alpha(accent, a == Appearance::dark ? 0.2 : 0.13));
        double x = padX;
        const double mid = height / 2;
        if (dot_) {
            p.setPen(Qt::NoPen);
            p.setBrush(*dot_);
            p.drawEllipse(QRectF(x, mid - dotSize / 2, dotSize, dotSize));
            x += dotSize + gap;
        } else if (icon_) {
            const double w = Symbols::width(*icon_, iconSize);
            Symbols::draw(p, QRectF(x, mid - iconSize / 2, w, iconSize), *icon_, iconSize, Weight::semibold, accent);
            x += w + gap;
        }
        const QFont f = font();
        // Eliding in the middle keeps both ends of a long name readable. The room is what remains
        // between the mark and the right padding: a 130-pixel pill with a dot has 130 - 21 - 9 =
        // 100 pixels for its text.
        const QString shown = QFontMetricsF(f).elidedText(text_, Qt::ElideMiddle, width() - x - padX);
        // The rectangle is one pixel wider than the width used for eliding, which leaves slack for
        // rounding at the right edge.
        Paint::text(p, QRectF(x, 0, width() - x - padX + 1, height), shown, f, accent, Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    // Hides QWidget::font(), so measuring and painting both use this font, whatever the widget
    // inherits from its parent.
    QFont font() const { return Fonts::font(11.5, Weight::semibold, mono_ ? FontDesign::monospaced : FontDesign::standard); }
    static constexpr double padX = 9, height = 22, gap = 5, dotSize = 7, iconSize = 10, maxText = 320;
    std::optional<std::string> icon_;
    QString text_;
    bool mono_;
    std::optional<QColor> dot_;
};

// The last-activity label: a clock and the date, muted.
class ClockLabel final : public QWidget {
public:
    ClockLabel(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) { setObjectName("lastActivity"); }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        // The left inset, the clock and the gap add up to 4 + 12 + 5 = 21, the offset at which
        // paintEvent() starts the text.
        return QSize(int(std::ceil(4 + 12 + 5 + Paint::textWidth(text_, Fonts::font(11.5)))), 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = themeOf(this).muted.in(appearanceOf(this));
        Symbols::draw(p, QRectF(4, 5, 12, 12), "clock", 11.5, Weight::regular, ink);
        Paint::text(p, QRectF(21, 0, width() - 21, height()), text_, Fonts::font(11.5), ink, Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    QString text_;
};

// "Transcript deleted" with its symbol on a capsule, in the warning colour.
class DeletedBadge final : public QWidget {
public:
    explicit DeletedBadge(QWidget* parent) : QWidget(parent) { setObjectName("deletedBadge"); }
    QSize sizeHint() const override {
        // The first three numbers add up to 22, where paintEvent() starts the text; the last 7 is
        // the padding on the right.
        return QSize(int(std::ceil(7 + 11 + 4 + Paint::textWidth(text(), font()) + 7)), int(std::ceil(Paint::lineHeight(font()) + 4)));
    }
    static QString text() { return QStringLiteral("Transcript deleted"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = themeOf(this).warning.in(appearanceOf(this));
        // A radius of half the height turns both ends into half circles at any font height.
        p.fillPath(Paint::rounded(QRectF(rect()), height() / 2.0), Paint::alpha(ink, 0.13));
        Symbols::draw(p, QRectF(7, (height() - 11) / 2.0, 11, 11), "archivebox", 11, Weight::semibold, ink);
        Paint::text(p, QRectF(22, 0, width() - 22, height()), text(), font(), ink, Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    static QFont font() { return Fonts::font(11, Weight::semibold); }
};

// A capsule behind a row of children, in a colour at an opacity.
class Capsule final : public QWidget {
public:
    explicit Capsule(QWidget* parent) : QWidget(parent) {}
    // Written directly by SessionHeader::refresh(). Assigning it asks for no repaint, so whoever
    // changes it has to see to one; refresh() ends with an update() of the header.
    QColor fill;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Paint::rounded(QRectF(rect()), height() / 2.0), fill);
    }
};

}  // namespace

// Lays out three columns: the glyph, a stretching middle with title row, folder and pills, and the
// action buttons. Texts and visibility that depend on the session are left to refresh(), which can
// run many times over the same widgets.
SessionHeader::SessionHeader(SessionScreenModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("sessionHeader");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // The slot has a fixed size and stays in the layout, so refresh() can delete and replace the
    // glyph inside it without the row moving.
    glyphSlot_ = new QWidget(this);
    glyphSlot_->setFixedSize(38, 38);
    row->addWidget(glyphSlot_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(6);
    column->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    title_ = new QLabel(this);
    title_->setObjectName("sessionTitle");
    title_->setWordWrap(true);
    // A title may hold characters that look like markup; as plain text they are shown literally
    // instead of being taken for rich text.
    title_->setTextFormat(Qt::PlainText);
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleRow->addWidget(title_, 1);

    deleted_ = new DeletedBadge(this);
    titleRow->addWidget(deleted_, 0, Qt::AlignVCenter);

    auto* live = new Capsule(this);
    // The member is a plain QWidget pointer because Capsule is private to this source. refresh()
    // casts it back to set the fill, so the object made here has to stay a Capsule.
    live_ = live;
    live_->setObjectName("liveBadge");
    auto* liveBox = new QHBoxLayout(live_);
    liveBox->setContentsMargins(0, 0, 6, 0);
    liveDot_ = new LiveDot(ludrel::LiveState::idle, 6, std::nullopt, live_);
    liveWord_ = new QLabel(live_);
    liveWord_->setFont(Fonts::font(11, Weight::semibold));
    liveBox->addWidget(liveDot_);
    liveBox->addWidget(liveWord_);
    titleRow->addWidget(live_, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    auto* details = new QVBoxLayout();
    details->setContentsMargins(0, 2, 0, 0);
    details->setSpacing(8);
    folder_ = new FolderLine(this);
    folder_->setFont(Fonts::font(12, Weight::regular, FontDesign::monospaced));
    details->addWidget(folder_);
    pills_ = new QWidget(this);
    // The flow layout is installed on a widget of its own, which is also the parent of the pills,
    // so the row can be emptied and refilled without touching the folder line.
    pillRow_ = new FlowRow(6, 6, pills_);
    details->addWidget(pills_);
    column->addLayout(details);
    row->addLayout(column, 1);
    row->addSpacing(12);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    // Both resume buttons share one box, so refresh() hides them with one call and
    // openResumeMenu() can place the menu under the pair.
    resumeBox_ = new QWidget(this);
    auto* resumeRow = new QHBoxLayout(resumeBox_);
    resumeRow->setContentsMargins(0, 0, 0, 0);
    resumeRow->setSpacing(4);
    resume_ = new AccentButton(QStringLiteral("Resume"), true, resumeBox_);
    resume_->setObjectName("resumeButton");
    resume_->setSymbol("arrow.uturn.left", 12);
    resumeMenu_ = new AccentButton(QString(), true, resumeBox_, AccentButtonStyle{.padX = 6});
    resumeMenu_->setObjectName("resumeMenuButton");
    resumeMenu_->setSymbol("chevron.down", 9);
    tip(resumeMenu_, QStringLiteral("More resume options"));
    resumeRow->addWidget(resume_);
    resumeRow->addWidget(resumeMenu_);
    star_ = new AccentButton(QString(), false, this, AccentButtonStyle{.padX = 8});
    star_->setObjectName("favoriteButton");
    more_ = new AccentButton(QString(), false, this, AccentButtonStyle{.padX = 8});
    more_->setObjectName("moreButton");
    more_->setSymbol("ellipsis", 13);
    tip(more_, QStringLiteral("More actions"));
    actions->addWidget(resumeBox_);
    actions->addWidget(star_);
    actions->addWidget(more_);
    row->addLayout(actions);
    // The alignment can be set only once the row holds the layout, because Qt looks the item up in
    // the row; hence the order after addLayout().
    row->setAlignment(actions, Qt::AlignTop);

    connect(resume_, &QAbstractButton::clicked, this, [this] { model_.resume(); });
    connect(resumeMenu_, &QAbstractButton::clicked, this, [this] { openResumeMenu(); });
    connect(star_, &QAbstractButton::clicked, this, [this] { model_.toggleFavorite(); });
    connect(more_, &QAbstractButton::clicked, this, [this] { openMoreMenu(); });
    // Comes last, since it writes to the widgets created above.
    refresh();
}

// Brings the widgets in line with the current snapshot. It may be called at any time and as often
// as needed: glyph and pills are rebuilt only on a change, the rest is simply set again.
void SessionHeader::refresh() {
    const auto& snap = model_.snapshot();
    // Without a session the header keeps what it showed before. The check also protects
    // rebuildPills(), which reads the session without testing it.
    if (!snap.session) return;
    HangDetector::count("SessionHeader.body");
    const ludrel::SessionSummary& s = *snap.session;
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);

    // The glyph view gets its agent at construction, so another agent needs a new view. The first
    // pass has no view yet, and deleting the null pointer is harmless.
    if (!glyph_ || glyphAgent_ != s.agent()) {
        delete glyph_;
        glyph_ = new AgentGlyphView(s.agent(), 38, glyphSlot_);
        glyph_->setGeometry(0, 0, 38, 38);
        // A child made after its parent is already on screen stays hidden until it is shown
        // explicitly.
        glyph_->show();
        glyphAgent_ = s.agent();
    }
    const QFont titleFont = Fonts::font(19, Weight::bold, t.displayFont);
    title_->setFont(titleFont);
    // Limits the wrapped title to two lines. With a line spacing of 23.4 that is ceil(46.8) + 2 =
    // 49 pixels; the extra two leave some slack below the second line.
    title_->setMaximumHeight(int(std::ceil(2 * QFontMetricsF(titleFont).lineSpacing())) + 2);
    title_->setText(SessionScreenText::displayLine(s.title));
    setInk(title_, s.titleSource == ludrel::TitleSource::custom ? t.accent.in(a) : t.text.in(a));

    deleted_->setVisible(s.isRemoved());
    if (s.isRemoved()) tip(deleted_, removedHelp(s, snap.agentName));
    const auto badge = SessionScreenText::liveBadge(snap.live, s.agent());
    live_->setVisible(badge.has_value());
    if (badge) {
        // A badge may come without a colour of its own, in which case the spark's colour is used.
        // The same colour then serves the word and, at an opacity of 0.12, the capsule behind it.
        const QColor color = badge->color.isEmpty() ? ClaudeSpark::color() : hexColor(badge->color.toStdString());
        static_cast<Capsule*>(live_)->fill = Paint::alpha(color, 0.12);
        live_->layout()->setSpacing(int(badge->spacing));
        liveDot_->setState(snap.live);
        liveWord_->setText(badge->word);
        setInk(liveWord_, color);
    }

    folder_->setVisible(s.cwd.has_value());
    if (s.cwd) {
        // The label shows the abbreviated path, relative to the snapshot's home when it has one,
        // while the tooltip keeps the full path.
        const std::string shown = snap.home ? ludrel::PathDisplay::abbreviate(*s.cwd, *snap.home)
                                            : ludrel::PathDisplay::abbreviate(*s.cwd);
        folder_->setPath(QString::fromStdString(shown));
        tip(folder_, QString::fromStdString(*s.cwd));
        setInk(folder_->label(), t.text2.in(a));
    }
    rebuildPills();

    resumeBox_->setVisible(snap.resume);
    tip(resume_, SessionScreenText::resumeTip(snap.terminal));
    star_->setSymbol(snap.favorite ? "star.fill" : "star", 15, snap.favorite);
    tip(star_, snap.favorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"));
    update();
}

// Rebuilds the details row if its content differs from last time. It needs a session in the
// snapshot, which refresh() has checked. Leaving equal pills alone keeps the widgets, and a
// tooltip or hover over them, in place through frequent refreshes.
void SessionHeader::rebuildPills() {
    const auto& snap = model_.snapshot();
    const ludrel::SessionSummary& s = *snap.session;
    const QString last = Fmt::full(s.updatedAt);
    // The key starts with the formatted time, so a new timestamp that reads the same causes no
    // rebuild. Whatever a pill displays has to be part of the key, or a change to it would go
    // unnoticed.
    QString key = last;
    // The letter tells the fields apart: a branch "x" without a source and a source "x" without a
    // branch give different keys. The literal is split in two because a hex escape takes in all
    // hex digits that follow, and "b" is one; joined, it would be a different escape.
    if (s.gitBranch) key += "\x1f" "b" + QString::fromStdString(*s.gitBranch);
    if (s.source) key += "\x1f" "s" + QString::fromStdString(*s.source);
    if (snap.account) key += "\x1f" "a" + snap.account->name + snap.account->color.name() + snap.account->tip;
    if (key == pillKey_) return;
    pillKey_ = key;
    // takeAt() hands over the layout item but not its widget, which still belongs to pills_, so
    // both are deleted. An empty layout returns null and ends the loop.
    while (QLayoutItem* item = pillRow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (s.gitBranch) {
        const QString branch = SessionScreenText::displayLine(*s.gitBranch, 200);
        auto* pill = new MetaPill("arrow.triangle.branch", branch, true, std::nullopt, pills_);
        // The tooltip carries the text as handed to the pill, so the part elided in a narrow pill
        // can still be read.
        tip(pill, QStringLiteral("Branch ") + branch);
        pillRow_->addWidget(pill);
    }
    if (s.source) {
        const QString source = SessionScreenText::displayLine(*s.source, 200);
        auto* pill = new MetaPill("rectangle.connected.to.line.below", source, false, std::nullopt, pills_);
        tip(pill, QStringLiteral("Started from ") + source);
        pillRow_->addWidget(pill);
    }
    if (snap.account) {
        auto* pill = new MetaPill(std::nullopt, snap.account->name, false, snap.account->color, pills_);
        tip(pill, snap.account->tip);
        pillRow_->addWidget(pill);
    }
    // The clock is added after the pills in each rebuild, so the last entry of pillTexts() is the
    // last-activity text.
    auto* clock = new ClockLabel(last, pills_);
    tip(clock, QStringLiteral("Last activity"));
    pillRow_->addWidget(clock);
    // The new pills may wrap into a different number of lines, so the outer layout is told to ask
    // for the size again.
    pills_->updateGeometry();
}

// Reads the texts back from the layout in display order. They are the stored texts, not the elided
// ones on screen.
QStringList SessionHeader::pillTexts() const {
    QStringList out;
    for (int i = 0; i < pillRow_->count(); ++i) {
        QWidget* w = pillRow_->itemAt(i)->widget();
        if (auto* pill = dynamic_cast<MetaPill*>(w)) out << pill->text();
        else if (auto* clock = dynamic_cast<ClockLabel*>(w)) out << clock->text();
    }
    return out;
}

// Gives the rectangle of a widget inside this header in the coordinates of the top-level window,
// the form in which menus and the rename form take their anchor.
QRectF SessionHeader::frameInWindow(const QWidget* w) const {
    return QRectF(QPointF(w->mapTo(window(), QPoint(0, 0))), QSizeF(w->size()));
}

// The actions capture the model and not the header, so they do not depend on this widget still
// being there. The terminal's name is read as the menu is built.
std::vector<PopupItem> SessionHeader::resumeItems() {
    SessionScreenModel* m = &model_;
    return {PopupItem::make(QStringLiteral("Copy resume command"), [m] { m->copyResume(); }, QStringLiteral("doc.on.doc")),
            PopupItem::make(QStringLiteral("Resume in ") + model_.snapshot().terminal, [m] { m->resume(); },
                            QStringLiteral("terminal"))};
}

// Turns the list from SessionScreenText::moreItems() into popup items, submenus included. Without
// a session the result is empty, and openMoreMenu() then opens nothing.
std::vector<PopupItem> SessionHeader::moreItems() {
    const auto& snap = model_.snapshot();
    if (!snap.session) return {};
    SessionScreenModel* m = &model_;
    // A std::function rather than a plain lambda, because the body calls itself for child items
    // and needs a name to call. It is used only within this call, so capturing locals by reference
    // is fine here; the actions it creates run later and capture by value.
    std::function<PopupItem(const MoreItem&)> convert = [&](const MoreItem& item) -> PopupItem {
        using A = MoreItem::Action;
        if (item.action == A::separator) return PopupItem::separator();
        std::function<void()> action;
        switch (item.action) {
        case A::rename: action = [this] { showRename(); }; break;
        case A::openWindow: action = [m] { m->openInWindow(); }; break;
        case A::revealProject: action = [m] { m->revealProject(); }; break;
        case A::revealTranscript: action = [m] { m->revealTranscript(); }; break;
        // The editor is copied into the action, since the list that holds the item is gone by the
        // time the entry is chosen.
        case A::editor: action = [m, i = item.editor] { m->openInEditor(i); }; break;
        case A::exportMarkdown: action = [m] { m->exportMarkdown(); }; break;
        case A::copyID: action = [m] { m->copySessionID(); }; break;
        // An "open in" entry has no action of its own; its children carry them. Separators
        // returned before the switch and are named here to complete it.
        case A::openIn:
        case A::separator: break;
        }
        PopupItem out = PopupItem::make(item.title, std::move(action),
                                        item.icon ? std::optional<QString>(QString::fromStdString(*item.icon)) : std::nullopt);
        out.isEnabled = item.enabled;
        for (const MoreItem& child : item.children) out.children.push_back(convert(child));
        return out;
    };
    std::vector<PopupItem> out;
    for (const MoreItem& item : SessionScreenText::moreItems(*snap.session, snap.canRename, snap.editors))
        out.push_back(convert(item));
    return out;
}

void SessionHeader::openResumeMenu() {
    // Anchored to the box around both buttons, so the menu lines up with the Resume button and not
    // with the narrow arrow.
    PopupMenu::show(resumeItems(), frameInWindow(resumeBox_), &themeOf(this), 0, std::nullopt, window());
}

void SessionHeader::openMoreMenu() {
    auto items = moreItems();
    if (items.empty()) return;
    PopupMenu::show(items, frameInWindow(more_), &themeOf(this), 220, std::nullopt, window());
}

// Opens the form under the More button, whether it is reached from the menu or called directly.
// The result of the model's rename() is returned to the form.
void SessionHeader::showRename() {
    const auto& snap = model_.snapshot();
    if (!snap.session) return;
    OverlayCenter& center = ContextMenus::centerFor(this);
    SessionScreenModel* m = &model_;
    // A copy, because the snapshot may have changed by the time the form is built. No custom title
    // is passed on as an empty optional.
    const std::optional<std::string> current = snap.session->customTitle;
    // The overlay center is captured by reference for the closing callback, so it has to outlive
    // the popover it shows.
    center.showPopover(frameInWindow(more_), &themeOf(this), [m, current, &center] {
        return new RenamePopover(current, [m](const QString& name) { return m->rename(name.toStdString()); },
                                 [&center] { center.dismissPopover(); });
    });
}

}  // namespace corvane
