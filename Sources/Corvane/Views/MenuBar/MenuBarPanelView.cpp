/*
 * Builds the tray panel's frame once, then fills it from the model's snapshots. `refresh` is where
 * data enters: it compares the new snapshot with the one last shown, rebuilds the chips and
 * running rows only when they differ, and hands the snapshot to the followed agent's card. Clicks
 * go the other way, each to a method of the model, and their handlers change no widget themselves.
 * The height goes through `fitBody`, which fixes the scroll area to its content or to the room
 * that `setMaxHeight` leaves, and `sizeHint` reads that fixed height back.
 */
#include "Corvane/Views/MenuBar/MenuBarPanelView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/StatusInk.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/AgentGlyphView.h"
#include "Corvane/Views/Components/FlowLayout.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/SectionHeader.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/MenuBar/AgentChip.h"
#include "Corvane/Views/MenuBar/AgentPanel.h"
#include "Corvane/Views/MenuBar/GaugeIcon.h"
#include "Corvane/Views/Overlay/WindowShape.h"

namespace corvane {

namespace {

// The length is passed along, so the text need not end in a nul.
QString appearanceName(AppearanceMode mode) { return QString::fromUtf8(rawValue(mode).data(), int(rawValue(mode).size())); }

std::string appearanceSymbol(AppearanceMode mode) {
    switch (mode) {
        case AppearanceMode::system: return "circle.lefthalf.filled";
        case AppearanceMode::light: return "sun.max.fill";
        case AppearanceMode::dark: return "moon.fill";
    }
    // Reached only by a value outside the three modes. The switch has no default, so a compiler
    // can warn when a mode is added without a symbol.
    return "circle.lefthalf.filled";
}

// A round button with one symbol.
class PanelIconButton final : public QAbstractButton {
public:
    PanelIconButton(std::string icon, const MenuBarPanelStyle::Header& style, QWidget* parent)
        : QAbstractButton(parent), style_(style), icon_(std::move(icon)) {
        setFixedSize(style_.button, style_.button);
        setCursor(Qt::PointingHandCursor);
    }
    // Symbol, tooltip and accessible name change together: the button has no text, so the name is
    // what a screen reader can say about it.
    void setIcon(std::string icon, const QString& tipText) {
        icon_ = std::move(icon);
        tip(this, tipText);
        setAccessibleName(tipText);
        update();
    }
    const std::string& icon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const bool hover = underMouse();
        p.setPen(Qt::NoPen);
        p.setBrush(Paint::alpha(t.text.in(a), hover ? style_.hoverWash : style_.restWash));
        p.drawEllipse(QRectF(rect()));
        Symbols::draw(p, QRectF(rect()), icon_, style_.buttonSymbol, Weight::semibold, hover ? t.accent.in(a) : t.text2.in(a));
    }
    // Hover is not stored: `paintEvent` asks `underMouse`, so entering and leaving only have to
    // request a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    MenuBarPanelStyle::Header style_;
    std::string icon_;
};

// A text button of the footer; the prominent one in the accent colour.
class FooterLink final : public QAbstractButton {
public:
    FooterLink(const QString& title, bool prominent, const MenuBarPanelStyle::Footer& style, QWidget* parent)
        : QAbstractButton(parent), style_(style), prominent_(prominent) {
        setText(title);
        setCursor(Qt::PointingHandCursor);
    }
    // Measured in `linkFont`, the font it is painted in; the prominent link is semibold, and a
    // measure in the lighter weight could come out too narrow.
    QSize sizeHint() const override {
        return QSize(int(Paint::textWidth(text(), linkFont())) + style_.linkWidth,
                     int(Paint::lineHeight(linkFont())) + style_.linkHeight);
    }

protected:
    QFont linkFont() const { return Fonts::font(style_.textSize, prominent_ ? Weight::semibold : Weight::medium); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const bool hover = underMouse();
        if (hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(Paint::alpha(t.text.in(a), style_.wash));
            p.drawRoundedRect(QRectF(rect()), style_.radius, style_.radius);
        }
        // The prominent link keeps its accent under the pointer, where only the wash marks it; the
        // others also go from the secondary to the full text colour.
        const QColor ink = prominent_ ? t.accent.in(a) : hover ? t.text.in(a) : t.text2.in(a);
        Paint::text(p, QRectF(rect()), text(), linkFont(), ink, Qt::AlignCenter);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    MenuBarPanelStyle::Footer style_;
    bool prominent_;
};

// One running session: its agent's mark, title and project, and its live dot, on a glass card.
class RunningRow final : public QAbstractButton {
public:
    RunningRow(const MenuBarPanelModel::Running& r, const MenuBarPanelStyle::Row& style, QWidget* parent)
        : QAbstractButton(parent), style_(style), row_(r) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(r.title);
        setFixedHeight(style_.height);
        auto* glyph = new AgentGlyphView(r.agent, style_.glyph, this);
        // The mark and the dot are child widgets lying over the button; without this they would
        // take the click instead of the row.
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        glyph->setGeometry(style_.inset, style_.glyphTop, style_.glyph, style_.glyph);
        dot_ = new LiveDot(r.state, style_.dot, r.agent, this);
        dot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The dot hangs on the right edge, so it is placed again whenever the width changes; the mark
    // on the left is placed once in the constructor.
    void resizeEvent(QResizeEvent*) override {
        const QSize d = dot_->sizeHint();
        dot_->setGeometry(width() - style_.inset - d.width(), (height() - d.height()) / 2, d.width(), d.height());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const auto& s = style_;
        GlassCard::paintFlat(p, QRectF(rect()), t, a, s.radius);
        // The text ends one gap before the dot. The dot's width comes from the same size hint as
        // in `resizeEvent`, so the two cannot overlap while there is room for both.
        const double left = s.inset + s.glyph + s.textGap, right = width() - s.inset - dot_->sizeHint().width() - s.textGap;
        Paint::text(p, QRectF(left, s.titleTop, right - left, s.titleHeight), row_.title, Fonts::font(s.titleSize, Weight::medium),
                    t.text.in(a));
        Paint::text(p, QRectF(left, s.projectTop, right - left, s.projectHeight), row_.project, Fonts::mono(s.projectSize),
                    t.text2.in(a));
    }

private:
    MenuBarPanelStyle::Row style_;
    MenuBarPanelModel::Running row_;
    LiveDot* dot_;
};

// Text without a ground or a hover look. The padding is added once to the width and once to the
// height, and the text starts `inset` from the left, so `inset` has to stay within the padding for
// the text to fit.
class PlainTextButton final : public QAbstractButton {
public:
    PlainTextButton(const QString& text, const MenuBarPanelStyle::More& style, QWidget* parent)
        : QAbstractButton(parent), style_(style) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const QFont f = Fonts::font(style_.textSize, Weight::medium);
        return QSize(int(Paint::textWidth(text(), f)) + style_.pad, int(Paint::lineHeight(f)) + style_.pad);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Paint::text(p, QRectF(rect()).adjusted(style_.inset, 0, 0, 0), text(), Fonts::font(style_.textSize, Weight::medium),
                    themeOf(this).text2.in(appearanceOf(this)));
    }

private:
    MenuBarPanelStyle::More style_;
};

// "● 3 working" in the header.
class WorkingBadge final : public QWidget {
public:
    WorkingBadge(const MenuBarPanelStyle::Header& style, QWidget* parent) : QWidget(parent), size_(style.badgeSize) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(style.badgeGap);
        row->addWidget(new LiveDot(ludrel::LiveState::running, style.dot, std::nullopt, this));
        label_ = new QWidget(this);
        row->addWidget(label_);
        // The label is a bare QWidget that paints nothing itself; the badge watches its events and
        // draws the text for it.
        label_->installEventFilter(this);
    }
    void set(size_t n) {
        text_ = QString::number(qulonglong(n)) + " working";
        // The cast drops the fraction of the text's width, and the 2 extra pixels make up for it:
        // 61.7 becomes 61 + 2 = 63. The fixed size also lets the header's row move as the number
        // gains a digit.
        label_->setFixedSize(int(Paint::textWidth(text_, font())) + 2, int(Paint::lineHeight(font())));
        label_->update();
    }
    const QString& text() const { return text_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == label_ && e->type() == QEvent::Paint) {
            QPainter p(label_);
            Paint::text(p, QRectF(label_->rect()), text_, font(), StatusInk::running());
            // Ends the label's paint event here, so its own handler does not run after the text is
            // drawn.
            return true;
        }
        return false;
    }

private:
    // Hides `QWidget::font`, so `set` and the event filter both use this one and the measured text
    // is the text drawn.
    QFont font() const { return Fonts::font(size_, Weight::semibold); }
    double size_;
    QWidget* label_;
    QString text_;
};

// The application's icon and name.
class AppTitle final : public QWidget {
public:
    AppTitle(const MenuBarPanelStyle::Header& style, QWidget* parent) : QWidget(parent), style_(style) {
        // `style_` is already set at this point, so `font` can read it. The 2 pixels cover the
        // fraction the cast drops, as in the badge.
        setFixedSize(style_.icon + style_.gap + int(Paint::textWidth("Tovarin", font())) + 2, style_.icon);
    }

protected:
    QFont font() const { return Fonts::font(style_.titleSize, Weight::bold, FontDesign::rounded); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const int icon = style_.icon;
        // Read at each paint, so an icon the application sets later appears with the next repaint.
        const QIcon appIcon = QApplication::windowIcon();
        if (!appIcon.isNull()) {
            appIcon.paint(&p, QRect(0, 0, icon, icon));
        } else {
            // Without an icon of its own the application shows its gauge on the theme's gradient.
            p.setRenderHint(QPainter::Antialiasing);
            const int in = style_.tileInset;
            const QRectF tile(in, in, icon - 2 * in, icon - 2 * in);
            p.setPen(Qt::NoPen);
            p.setBrush(themeOf(this).gradient(tile, appearanceOf(this)));
            p.drawRoundedRect(tile, style_.tileRadius, style_.tileRadius);
            // All four inks are white, so neither the reading nor its thresholds can change the
            // mark's colour on the gradient.
            const GaugeIcon::Colors white{Qt::white, Qt::white, Qt::white, Qt::white};
            const double g = style_.gaugeInset;
            // A fixed picture, not an actual limit: 62 draws the arc a little over three fifths
            // round.
            GaugeIcon::paint(p, tile.adjusted(g, g, -g, -g), MenuBarLabel::Gauge{62, false}, white);
        }
        const int left = icon + style_.gap;
        Paint::text(p, QRectF(left, 0, width() - left, icon), QStringLiteral("Tovarin"), font(),
                    themeOf(this).text.in(appearanceOf(this)));
    }

private:
    MenuBarPanelStyle::Header style_;
};

}  // namespace

MenuBarPanelView::MenuBarPanelView(MenuBarPanelModel& model,
                                   std::function<QWidget*(const AccountsLimitCardInfo&, QWidget*)> limitCard, QWidget* parent,
                                   MenuBarPanelStyle style)
    : QWidget(parent), model_(model), style_(std::move(style)) {
    const int side = style_.side;
    setFixedWidth(style_.width);
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Stops the layout from imposing its own minimum size on the panel, whose height is meant to
    // come from `sizeHint`.
    column->setSizeConstraint(QLayout::SetNoConstraint);

    column->addWidget(makeHeader());
    chipRow_ = new QWidget(this);
    auto* flow = new FlowLayout(style_.chips.gap, chipRow_);
    flow->setContentsMargins(side, 0, side, style_.chips.bottom);
    column->addWidget(chipRow_);
    column->addWidget(makeBody(std::move(limitCard)));
    column->addWidget(makeFooter());

    // Has to come last, since it reaches the badge, buttons, chip row, scroll area and footer made
    // above. Nothing has been shown yet, so this first call builds every part.
    refresh();
}

QWidget* MenuBarPanelView::makeHeader() {
    const int side = style_.side;
    const auto& hs = style_.header;
    header_ = new QWidget(this);
    auto* head = new QHBoxLayout(header_);
    head->setContentsMargins(side, hs.top, side, hs.bottom);
    head->setSpacing(hs.gap);
    head->addWidget(new AppTitle(hs, header_));
    workingBadge_ = new WorkingBadge(hs, header_);
    head->addWidget(workingBadge_);
    head->addStretch(1);
    // This symbol only stands in until `refresh` sets the one for the current mode, with its
    // tooltip.
    auto* theme = new PanelIconButton("circle.lefthalf.filled", hs, header_);
    // `refresh` casts this pointer and the badge's back to their concrete classes without a check,
    // so a widget of another class must not be stored in them.
    themeButton_ = theme;
    connect(theme, &QAbstractButton::clicked, this, [this] { model_.cycleAppearance(); });
    head->addWidget(theme);
    auto* reload = new PanelIconButton("arrow.clockwise", hs, header_);
    // The symbol stays the same; the call is for the tooltip and the accessible name, which
    // `refresh` sets for the theme button only.
    reload->setIcon("arrow.clockwise", QStringLiteral("Refresh limits and sessions"));
    refreshButton_ = reload;
    connect(reload, &QAbstractButton::clicked, this, [this] { model_.refresh(); });
    head->addWidget(reload);
    return header_;
}

QWidget* MenuBarPanelView::makeBody(std::function<QWidget*(const AccountsLimitCardInfo&, QWidget*)> limitCard) {
    const int side = style_.side;
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Viewport and scroll area are both left unpainted, so the ground the panel draws in
    // `paintEvent` shows behind the cards.
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The bar's knob in the panel theme's accent, as the followed agent or the appearance changes.
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &MenuBarPanelView::tintScroller);
    // Made without a parent, as `setWidget` below hands it over to the scroll area.
    bodyContent_ = new QWidget;
    auto* body = new QVBoxLayout(bodyContent_);
    body->setContentsMargins(side, 0, side, style_.body.bottom);
    body->setSpacing(style_.body.gap);
    AgentPanel::Actions actions;
    actions.retry = [this](const std::string& id) { model_.retryLimits(id); };
    actions.allowLoginRead = [this] { model_.allowLoginRead(); };
    actions.limitCard = std::move(limitCard);
    agentPanel_ = new AgentPanel(actions, bodyContent_, style_.agent);
    body->addWidget(agentPanel_);
    running_ = new QWidget(bodyContent_);
    auto* runningColumn = new QVBoxLayout(running_);
    runningColumn->setContentsMargins(0, 0, 0, 0);
    runningColumn->setSpacing(style_.body.runningGap);
    body->addWidget(running_);
    // Takes up any spare height, so the cards stay together at the top.
    body->addStretch(1);
    scroll_->setWidget(bodyContent_);
    // setWidget turns the content's fill on, in a palette the style sheet resolved against the
    // application's: a dark panel in a light application showed a light ground under its cards.
    bodyContent_->setAutoFillBackground(false);
    // The body follows its content's height: a card that grows or shrinks once it is laid out (its
    // limits arriving, a callout wrapping at the panel's width) asks its parents to lay out again.
    bodyContent_->installEventFilter(this);
    return scroll_;
}

QWidget* MenuBarPanelView::makeFooter() {
    footerBox_ = new QWidget(this);
    auto* foot = new QVBoxLayout(footerBox_);
    foot->setContentsMargins(0, 0, 0, 0);
    foot->setSpacing(0);
    // Holds the space for the hairline; the line itself is painted by the panel at the footer's
    // top edge.
    auto* line = new QWidget(footerBox_);
    const auto& fs = style_.footer;
    line->setFixedHeight(fs.line);
    line->setObjectName("footerLine");
    foot->addWidget(line);
    auto* links = new QHBoxLayout;
    // `padTop` serves above and below the links alike.
    links->setContentsMargins(fs.padSide, fs.padTop, fs.padSide, fs.padTop);
    links->setSpacing(fs.gap);
    // The indexes tie each link to its connection below: 0 opens the main window, 1 the settings,
    // 2 quits.
    footer_[0] = new FooterLink(QStringLiteral("Open Tovarin"), true, fs, footerBox_);
    footer_[1] = new FooterLink(QStringLiteral("Settings"), false, fs, footerBox_);
    footer_[2] = new FooterLink(QStringLiteral("Quit"), false, fs, footerBox_);
    links->addWidget(footer_[0]);
    links->addStretch(1);
    links->addWidget(footer_[1]);
    links->addWidget(footer_[2]);
    foot->addLayout(links);
    connect(footer_[0], &QAbstractButton::clicked, this, [this] { model_.openMain(); });
    connect(footer_[1], &QAbstractButton::clicked, this, [this] { model_.openSettings(); });
    connect(footer_[2], &QAbstractButton::clicked, this, [this] { model_.quit(); });
    return footerBox_;
}

QString MenuBarPanelView::workingText() const {
    // `isVisibleTo` asks whether the badge would show within the panel, so the answer holds while
    // the panel itself is hidden. The badge keeps its old text when hidden, which is why
    // visibility is tested first.
    return workingBadge_->isVisibleTo(this) ? static_cast<WorkingBadge*>(workingBadge_)->text() : QString();
}

QString MenuBarPanelView::runningCaption() const {
    // Empty before the first snapshot and when nothing runs.
    if (!shown_ || shown_->runningTotal == 0) return {};
    return "all agents · " + QString::number(qulonglong(shown_->runningTotal));
}

void MenuBarPanelView::refresh() {
    const MenuBarPanelModel::Snapshot& s = model_.snapshot();
    // An equal snapshot ends the call before anything is rebuilt or repainted, so calling this
    // often costs one comparison.
    if (shown_ && *shown_ == s) return;
    // These three comparisons need the old snapshot, so they must stay above the assignment to
    // `shown_`. With none shown yet, all three are true.
    const bool chipsMoved = !shown_ || shown_->chips != s.chips;
    const bool runningMoved = !shown_ || shown_->running != s.running || shown_->runningTotal != s.runningTotal;
    const bool themeMoved = !shown_ || shown_->agent != s.agent;
    shown_ = s;
    // Without a followed agent the panel goes back to the application's own theme.
    if (themeMoved) setThemeOverride(this, s.agent ? &Themes::of(*s.agent) : &Themes::corv());

    workingBadge_->setVisible(s.working > 0);
    // Skipped at zero, where the badge is hidden and its text does not matter.
    if (s.working > 0) static_cast<WorkingBadge*>(workingBadge_)->set(s.working);
    const AppearanceMode next = nextAppearance(s.appearance);
    // The symbol shows the mode in force; the tooltip also names the one a click brings.
    static_cast<PanelIconButton*>(themeButton_)
        ->setIcon(appearanceSymbol(s.appearance),
                  appearanceName(s.appearance) + " theme · click for " + appearanceName(next));

    if (chipsMoved) rebuildChips();
    // Without an agent the card is hidden and not told of the snapshot, so it keeps its last
    // contents until an agent returns.
    agentPanel_->setVisible(s.agent.has_value());
    if (s.agent) {
        // Set before `show`, so that parts built there already find the agent's theme.
        setThemeOverride(agentPanel_, &Themes::of(*s.agent));
        agentPanel_->show(s);
    }
    if (runningMoved) rebuildRunning();
    // Follows the theme change above, because the scroller's colour is read from the panel's
    // theme.
    tintScroller();
    // Comes after every part that may have grown, shrunk or been hidden, since it measures them
    // all.
    fitBody();
    update();
}

void MenuBarPanelView::rebuildChips() {
    auto* flow = static_cast<FlowLayout*>(chipRow_->layout());
    // `takeAt` hands over the layout item but leaves its widget alive under `chipRow_`, so each is
    // deleted separately.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The pointers kept here were just deleted and must not outlive the loop.
    chips_.clear();
    for (const auto& c : shown_->chips) {
        // A chip not yet filled names no agent and shows nothing.
        if (!c.agent) continue;
        // Copied because `c` points into `shown_`, which the next `refresh` overwrites, while the
        // connection lives as long as the chip.
        const ludrel::AgentID agent = *c.agent;
        auto* chip = new AgentChip(agent, c.name, c.selected, chipRow_, style_.chip);
        connect(chip, &QAbstractButton::clicked, this, [this, agent] { model_.chooseAgent(agent); });
        flow->addWidget(chip);
        chips_.push_back(chip);
    }
    // Goes by the chips made, not those in the snapshot: a list with only unfilled chips hides the
    // row and gives up its height.
    chipRow_->setVisible(!chips_.empty());
}

void MenuBarPanelView::rebuildRunning() {
    auto* layout = static_cast<QVBoxLayout*>(running_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    rows_.clear();
    // The old overflow button went with the layout's widgets above, and a new one is made only
    // when rows are left out.
    overflow_ = nullptr;
    // Needs a snapshot in `shown_`; `refresh`, which calls this, stores it beforehand.
    const auto& s = *shown_;
    running_->setVisible(s.runningTotal > 0);
    // The section is hidden and left empty; the next change in the sessions fills it again.
    if (s.runningTotal == 0) return;
    auto* header = new SectionHeader(QStringLiteral("Running now"), std::string("dot.radiowaves.left.and.right"),
                                     runningCaption(), running_);
    header->setContentsMargins(style_.body.headerSide, style_.body.headerTop, style_.body.headerSide, 0);
    layout->addWidget(header);
    for (const auto& r : s.running) {
        auto* row = new RunningRow(r, style_.row, running_);
        // The id is copied for the click, since `r` belongs to a snapshot that will be replaced.
        const std::string id = r.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { model_.openSession(id); });
        layout->addWidget(row);
        rows_.push_back(row);
    }
    // With 9 sessions running and 5 rows shown the button reads "4 more on the Overview". The test
    // also keeps the unsigned subtraction from wrapping around.
    if (s.runningTotal > s.running.size()) {
        overflow_ = new PlainTextButton(QString::number(qulonglong(s.runningTotal - s.running.size())) +
                                            " more on the Overview",
                                        style_.more, running_);
        connect(overflow_, &QAbstractButton::clicked, this, [this] { model_.openOverview(); });
        layout->addWidget(overflow_, 0, Qt::AlignLeft);
    }
}

void MenuBarPanelView::changeEvent(QEvent* event) {
    // A theme or appearance set on the panel reaches its palette.
    if (event->type() == QEvent::PaletteChange) tintScroller();
    QWidget::changeEvent(event);
}

// Reads theme and appearance afresh on each call, so those who call it, `refresh`, a palette
// change and the shared appearance signal, need to pass nothing.
void MenuBarPanelView::tintScroller() { installThemedScroller(scroll_, themeOf(this).accent.in(appearanceOf(this))); }

void MenuBarPanelView::setMaxHeight(std::optional<int> height) {
    // No value means no limit, and the body then takes its content's full height. An unchanged
    // value returns before any measuring.
    if (maxHeight_ == height) return;
    maxHeight_ = height;
    fitBody();
}

bool MenuBarPanelView::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends this event when something in the content has changed the size it wants. It is only
    // observed: the content still gets it and lays itself out.
    if (watched == bodyContent_ && event->type() == QEvent::LayoutRequest) fitBody();
    return QWidget::eventFilter(watched, event);
}

int MenuBarPanelView::bodyContentHeight() const {
    // At the panel's width: the hint alone is a wrapping part's height at its own preferred width.
    const QLayout* layout = bodyContent_->layout();
    // The whole panel's width is right here, because the layout's total height already allows for
    // its own side margins.
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(style_.width) : layout->totalSizeHint().height();
}

// Picks the height of the scroll area. With a maximum of 600, 90 taken by header and chips and 44
// by the footer, 466 are left: content of 700 scrolls within 466, content of 300 keeps its 300.
void MenuBarPanelView::fitBody() {
    const int content = bodyContentHeight();
    int limit = content;
    if (maxHeight_) {
        const int top = header_->sizeHint().height() + (chipRow_->isVisibleTo(this) ? chipRow_->sizeHint().height() : 0);
        const int bottom = footerBox_->sizeHint().height();
        // `leastBody` comes before the maximum, so on a very low screen the panel grows past its
        // limit instead of losing the body. Content shorter than that stays at its own height.
        limit = std::min(content, std::max(*maxHeight_ - top - bottom, style_.leastBody));
    }
    limit = std::max(0, limit);
    // Returning when the height already stands keeps a layout request that changes nothing from
    // setting off another round of layout.
    if (scroll_->minimumHeight() == limit && scroll_->maximumHeight() == limit) return;
    scroll_->setFixedHeight(limit);
    // The panel's size hint has just changed with the scroll area, and whatever holds the panel
    // has to ask for it again.
    updateGeometry();
}

QSize MenuBarPanelView::sizeHint() const {
    const int chips = chipRow_->isVisibleTo(this) ? chipRow_->layout()->heightForWidth(style_.width) : 0;
    // `fitBody` sets minimum and maximum alike, so the minimum is the body's exact height; the
    // scroll area's own hint would ignore the limit.
    return QSize(style_.width, header_->sizeHint().height() + chips + scroll_->minimumHeight() + footerBox_->sizeHint().height());
}

void MenuBarPanelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const bool dark = a == Appearance::dark;
    const double radius = WindowShape::cornerRadius(style_.radius);
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    // The only ground the panel has: the scroll area leaves its own out, and the corners beyond
    // the radius stay unpainted.
    p.setBrush(t.bg.in(a));
    p.drawRoundedRect(r, radius, radius);
    // The footer's hairline, then the card's inner border.
    const double lineY = footerBox_->geometry().top();
    p.fillRect(QRectF(0, lineY, r.width(), style_.hairline), Paint::alpha(t.border.in(a), style_.hairlineInk));
    // Drawn last, so it runs over the ends of the hairline. White at 31 of 255 is about 12 percent
    // on a dark ground, black at 20 about 8 percent on a light one.
    Paint::strokeInside(p, r, radius, style_.border, dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 20));
}

}  // namespace corvane
