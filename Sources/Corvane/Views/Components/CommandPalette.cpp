/*
 * Shows a search field over a painted list of sessions and opens the chosen one. Typing leads
 * through queryChanged() to runSearch(), which replaces results_, resets the selection and resizes
 * the list; PaletteList reads results_, selection_ and style_ straight from the palette. The field
 * keeps the keyboard focus, so an event filter on it handles the arrow, Return and Escape keys.
 * Keys and clicks both end in open(), which acts on selection_. The panel, rules and footer are
 * painted by hand at positions that must match the child geometry set in the constructor.
 */
#include "Corvane/Views/Components/CommandPalette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <vector>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/KeyHints.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Components/ThemedScroller.h"

namespace corvane {

using ludrel::LiveState;
using ludrel::SessionSummary;

namespace {
double rowHeight(const CommandPaletteStyle& s) {
    double text = Paint::lineHeight(s.titleFont) + s.lineGap + Paint::lineHeight(s.subFont);
    // The taller of glyph and two-line text decides: with a glyph of 28, text of 34 and rowPadY 6
    // the row is 46 high.
    return std::ceil(std::max(s.glyph, text) + 2 * s.rowPadY);
}

// The palette's own chrome follows the appearance with neutral colours, not an agent theme.
QColor paletteInk(Appearance a) { return a == Appearance::dark ? QColor(236, 236, 240) : QColor(24, 24, 28); }
QColor secondary(Appearance a) { return a == Appearance::dark ? QColor(160, 162, 170) : QColor(104, 106, 114); }
QColor panelFill(Appearance a) { return a == Appearance::dark ? QColor(32, 33, 38) : QColor(250, 250, 252); }

QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// The painted list of result rows inside the scroll area.
class PaletteList final : public QWidget {
public:
    // The scroll area takes over as parent later, so the list keeps its own pointer to the palette
    // instead of relying on parentWidget().
    explicit PaletteList(CommandPalette* palette) : QWidget(palette), palette_(palette) {}

    QSize sizeHint() const override {
        const CommandPaletteStyle& s = palette_->style_;
        const auto& r = palette_->results_;
        // Besides giving the empty message the full list area, this return protects the unsigned
        // size() - 1 below, which would wrap around at zero.
        if (r.empty()) return QSize(s.width, s.list);
        // There is one gap fewer than there are rows: three rows of 46 with inset 8 and gap 2 need
        // 16 + 138 + 4 = 158. row() must use the same figures; there the third row starts at 8 + 2
        // * 48 = 104 and ends at 150, leaving the lower inset of 8.
        double h = 2 * s.listInset + double(r.size()) * rowHeight(s) + double(r.size() - 1) * s.rowGap;
        return QSize(s.width, int(std::ceil(h)));
    }

    QRectF row(int i) const {
        const CommandPaletteStyle& s = palette_->style_;
        return QRectF(s.listInset, s.listInset + i * (rowHeight(s) + s.rowGap), width() - 2 * s.listInset, rowHeight(s));
    }

    int rowAt(QPointF pos) const {
        const double gap = palette_->style_.rowGap;
        // Each row also claims half the gap above and below it, so a click between two rows still
        // hits one. On the shared edge the upper row wins because it is tested first. The side
        // insets belong to no row and give -1.
        for (int i = 0; i < int(palette_->results_.size()); ++i)
            if (row(i).adjusted(0, -gap / 2, 0, gap / 2).contains(pos)) return i;
        return -1;
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        int i = rowAt(e->position());
        if (i < 0) return;
        // The selection has to be set first, because open() takes no index and reads selection_.
        palette_->setSelection(i);
        palette_->open(QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Appearance a = appearanceOf(this);
        const auto& results = palette_->results_;
        if (results.empty()) {
            const CommandPaletteStyle& s = palette_->style_;
            const double m = s.emptyMargin;
            Paint::text(p, QRectF(rect()).adjusted(m, m, -m, -m), palette_->emptyText(), s.emptyFont, secondary(a),
                        Qt::AlignHCenter | Qt::AlignTop);
            return;
        }
        for (int i = 0; i < int(results.size()); ++i) {
            QRectF r = row(i);
            // Rows scrolled out of view are skipped, so a long result list costs only the painting
            // of what shows.
            if (!r.intersects(QRectF(visibleRegion().boundingRect()))) continue;
            paintRow(p, r, results[size_t(i)], i == palette_->selection_, a);
        }
    }

private:
    void paintRow(QPainter& p, const QRectF& r, const SessionSummary& s, bool selected, Appearance a) {
        const CommandPaletteStyle& st = palette_->style_;
        const QFont& titleFont = st.titleFont;
        const QFont& subFont = st.subFont;
        const QFont& ageFont = st.ageFont;
        const AgentTheme& t = Themes::of(s.agent());
        if (selected) p.fillPath(Paint::rounded(r, st.rowRadius), Paint::alpha(t.brand, st.selectedShare));
        QRectF c = r.adjusted(st.rowPadX, st.rowPadY, -st.rowPadX, -st.rowPadY);
        AgentGlyph::paint(p, QRectF(c.left(), c.center().y() - st.glyph / 2, st.glyph, st.glyph), s.agent(), a);
        double x = c.left() + st.glyph + st.glyphGap;
        QString age = Fmt::relative(s.updatedAt, palette_->model_.now());
        double ageW = Paint::textWidth(age, ageFont);
        // The row is filled from the right: right starts at the left edge of the age and moves
        // further left if a live dot is drawn. The text gets what remains, so the dot must be
        // placed before textW is computed.
        double right = c.right() - ageW;
        Paint::text(p, QRectF(right, c.top(), ageW, c.height()), age, ageFont, secondary(a),
                    Qt::AlignRight | Qt::AlignVCenter, false);
        LiveState live = palette_->model_.live(s.agent(), s.id());
        if (live != LiveState::idle) {
            double frame = st.liveDotRadius * LiveDotLook::frameRatio;
            right -= st.glyphGap + frame;
            LiveDotLook::paint(p, QRectF(right, c.center().y() - frame / 2, frame, frame), live, st.liveDotRadius);
        }
        // Never negative, even when the age and dot leave no room for text.
        double textW = std::max(0.0, right - st.glyphGap - x);
        double th = Paint::lineHeight(titleFont), sh = Paint::lineHeight(subFont);
        // Centres the two lines as one block on the same middle line as the glyph.
        double top = c.center().y() - (th + st.lineGap + sh) / 2;
        QColor titleColour = s.titleSource == ludrel::TitleSource::custom ? t.brand : paletteInk(a);
        Paint::text(p, QRectF(x, top, textW, th), qs(s.title), titleFont, titleColour);
        QString sub = qs(s.projectName());
        if (s.gitBranch) sub += QStringLiteral("  \u00B7 ") + qs(*s.gitBranch);
        Paint::text(p, QRectF(x, top + th + st.lineGap, textW, sh), sub, subFont, secondary(a));
    }

    CommandPalette* palette_;
};

CommandPalette::CommandPalette(PaletteModel& model, QWidget* parent, CommandPaletteStyle style)
    : QWidget(parent), model_(model), style_(std::move(style)) {
    setFixedWidth(style_.width);
    field_ = new QLineEdit(this);
    ContextMenus::attachEditMenu(field_);
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("Search every session in every agent\u2026"));
    field_->setFont(style_.fieldFont);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // The filter sees keys before the field does. It consumes Return and Enter, so such a key
    // press does not also reach open() through returnPressed.
    field_->installEventFilter(this);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The list is stretched to the viewport but not squeezed below its minimum height, which is
    // why runSearch() sets that minimum to make long results scroll.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    list_ = new PaletteList(this);
    scroll_->setWidget(list_);
    list_->setAutoFillBackground(false);  // setWidget turned it on
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    installThemedScroller(scroll_);
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(90);
    connect(debounce_, &QTimer::timeout, this, [this] { runSearch(); });
    connect(field_, &QLineEdit::textChanged, this, [this] { queryChanged(); });
    connect(field_, &QLineEdit::returnPressed, this,
            [this] { open(QGuiApplication::keyboardModifiers() & Qt::ControlModifier); });
    scrollAnim_ = new QVariantAnimation(this);
    scrollAnim_->setDuration(100);
    scrollAnim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(scrollAnim_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { scroll_->verticalScrollBar()->setValue(v.toInt()); });
    const CommandPaletteStyle& s = style_;
    setFixedHeight(sizeHint().height());
    const int fieldX = int(s.edge + s.glassSymbol) + s.fieldGap;
    // The field takes the width left between the magnifier and the painted "esc" cap; capRoom
    // keeps typed text from running under the cap.
    field_->setGeometry(fieldX, s.fieldPadY, s.width - fieldX - s.capRoom - int(s.edge), s.searchBar - 2 * s.fieldPadY);
    scroll_->setGeometry(0, s.searchBar + s.rule, s.width, s.list);
    // Focus given to the palette as a whole lands in the search field.
    setFocusProxy(field_);
}

QSize CommandPalette::sizeHint() const {
    const CommandPaletteStyle& s = style_;
    return QSize(s.width, s.searchBar + s.rule + s.list + s.rule + s.footer);
}

QString CommandPalette::query() const { return field_->text(); }

void CommandPalette::showEvent(QShowEvent*) {
    // Showing the palette again keeps its query, results and selection; the seed is taken on the
    // first show only.
    if (shownOnce_) return;
    shownOnce_ = true;
    selection_ = 0;
    QString seed = model_.takeSeed();
    if (!seed.isEmpty()) {
        // Blocking the signal keeps the seed from triggering queryChanged(), so the first search
        // runs once, through the explicit call below.
        QSignalBlocker block(field_);
        field_->setText(seed);
    }
    runSearch();
    // Focus is requested now and again on the next turn of the event loop, in case something
    // during showing takes it away. With field_ as context, the late call is dropped if the field
    // is gone by then.
    QTimer::singleShot(0, field_, [f = field_] { f->setFocus(Qt::OtherFocusReason); });
    field_->setFocus(Qt::OtherFocusReason);
}

void CommandPalette::queryChanged() {
    // While rows are on screen, typing searches after a 90 ms pause; otherwise at once.
    debounce_->stop();
    // Each key restarts the wait, so quick typing gives one search 90 ms after the last key.
    // Stopping the timer first also matters for the immediate branch, which would otherwise be
    // followed by a second search from the pending shot.
    if (!field_->text().isEmpty() && !results_.empty()) debounce_->start();
    else runSearch();
}

void CommandPalette::runSearch() {
    // Must come before the sizing below, because the list's sizeHint() counts the rows in
    // results_.
    results_ = SessionSearch::search(field_->text(), model_);
    selection_ = 0;
    list_->updateGeometry();
    list_->setMinimumHeight(list_->sizeHint().height());
    // Sized here too, so that a palette drawn before it is shown (screenshots) has its rows.
    list_->resize(std::max(scroll_->viewport()->width(), style_.width - 14), std::max(style_.list, list_->sizeHint().height()));
    scroll_->verticalScrollBar()->setValue(0);
    list_->update();
    update();
}

void CommandPalette::setSelection(int index) {
    // The index is not checked here; callers pass a row that was hit or a value they have clamped.
    if (index == selection_) return;
    selection_ = index;
    scrollToSelection();
    list_->update();
}

void CommandPalette::scrollToSelection() {
    if (results_.empty()) return;
    QRectF r = list_->row(selection_);
    // Aims to put the row in the middle of the viewport: a row centred at 300 in a viewport 200
    // high gives 200. The clamp keeps rows near either end from scrolling past the list.
    int target = int(std::lround(r.center().y() - scroll_->viewport()->height() / 2.0));
    target = std::clamp(target, 0, scroll_->verticalScrollBar()->maximum());
    scrollAnim_->stop();
    // Starts from where the bar stands now, so a key pressed during a running scroll continues
    // from there without a jump.
    scrollAnim_->setStartValue(scroll_->verticalScrollBar()->value());
    scrollAnim_->setEndValue(target);
    scrollAnim_->start();
}

QRect CommandPalette::rowRect(int index) const {
    QRectF r = list_->row(index);
    // Mapping through the list includes the scroll offset, so a row scrolled out of view gives a
    // rectangle outside the visible list area.
    return QRect(list_->mapTo(this, r.topLeft().toPoint()), r.size().toSize());
}

bool CommandPalette::focusNextPrevChild(bool next) {
    std::vector<QWidget*> stops;
    // The focus chain is a ring through the whole window, so the walk ends on returning to the
    // palette and keeps only its own visible, enabled tab stops.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) stops.push_back(w);
    if (stops.empty()) return true;
    const auto at = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
    const long count = long(stops.size());
    // With no stop focused, the start lies just outside the range: forward goes from -1 to 0,
    // backward from count to count - 1.
    long i = at == stops.end() ? (next ? -1 : count) : long(at - stops.begin());
    // Adding count keeps the sum from going negative before the remainder. With two stops, going
    // back from 0 gives (0 - 1 + 2) % 2 = 1.
    i = (i + (next ? 1 : -1) + count) % count;
    stops[size_t(i)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // True even when there was nothing to focus, so Tab does not leave the palette.
    return true;
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        switch (k->key()) {
        case Qt::Key_Down:
            // The inner max covers an empty list: size - 1 would be -1, and the selection stays at
            // 0 instead. Neither arrow wraps around at the ends.
            setSelection(std::min(selection_ + 1, std::max(int(results_.size()) - 1, 0)));
            return true;
        case Qt::Key_Up:
            setSelection(std::max(selection_ - 1, 0));
            return true;
        case Qt::Key_Escape:
            model_.closePalette();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            open(k->modifiers() & Qt::ControlModifier);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPalette::open(bool newWindow) {
    // With no results selection_ is still 0, so this test is what turns Return on an empty list
    // into a no-op.
    if (selection_ < 0 || selection_ >= int(results_.size())) return;
    // The id is copied out before closing, so the last call does not read results_ after the
    // palette has been told to close.
    std::string id = results_[size_t(selection_)].id();
    model_.closePalette();
    if (newWindow) model_.openNewMainWindow();
    model_.openSession(id);
}

QString CommandPalette::totalsText() const {
    std::int64_t sessions = 0;
    auto agents = model_.installedAgents();
    for (ludrel::AgentID a : agents) sessions += model_.interactiveCount(a);
    // Only a count of exactly one drops the "s": one session with two agents reads "1 session · 2
    // agents", and zero takes the plural.
    return QStringLiteral("%1 session%2 \u00B7 %3 agent%4")
        .arg(sessions)
        .arg(sessions == 1 ? "" : "s")
        .arg(agents.size())
        .arg(agents.size() == 1 ? "" : "s");
}

QString CommandPalette::emptyText() const {
    return QStringLiteral("No sessions match \u201C") + field_->text() + QStringLiteral("\u201D");
}

void CommandPalette::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Appearance a = appearanceOf(this);
    QRectF panel(rect());
    const CommandPaletteStyle& s = style_;
    p.fillPath(Paint::rounded(panel, s.radius), panelFill(a));
    Paint::strokeInside(p, panel, s.radius, s.borderWidth, Paint::alpha(secondary(a), s.borderShare));
    QColor sec = secondary(a);
    // The field paints its own text, so its colours are passed on with each repaint to follow a
    // change of appearance.
    QPalette pal = field_->palette();
    pal.setColor(QPalette::Text, paletteInk(a));
    pal.setColor(QPalette::PlaceholderText, Paint::alpha(sec, s.placeholderShare));
    field_->setPalette(pal);
    Symbols::draw(p, QRectF(s.edge, 0, s.glassSymbol, s.searchBar), "magnifyingglass", s.glassSymbol, Weight::medium, sec);
    // The "esc" key cap.
    const QFont& cap = s.escFont;
    double capW = Paint::textWidth(QStringLiteral("esc"), cap) + s.escPad.width(), capH = Paint::lineHeight(cap) + s.escPad.height();
    // The cap is sized from its text plus padding and placed from the right edge inwards, so a
    // larger font makes it grow towards the field.
    QRectF capRect(s.width - s.edge - capW, (s.searchBar - capH) / 2, capW, capH);
    Paint::strokeInside(p, capRect, s.escRadius, s.escStroke, Paint::alpha(sec, s.escShare));
    Paint::text(p, capRect, QStringLiteral("esc"), cap, sec, Qt::AlignCenter, false);
    p.fillRect(QRectF(0, s.searchBar, s.width, s.rule), Paint::alpha(sec, s.ruleShare));
    p.fillRect(QRectF(0, s.searchBar + s.rule + s.list, s.width, s.rule), Paint::alpha(sec, s.ruleShare));
    // Footer: key hints, then the totals at the far edge.
    double y = s.searchBar + 2 * s.rule + s.list;
    QRectF footer(s.footerPadX, y, s.width - 2 * s.footerPadX, s.footer);
    double x = footer.left();
    const QFont& keyFont = s.keyFont;
    const QFont& labelFont = s.labelFont;
    const std::pair<QString, QString> hints[] = {{QStringLiteral("\u2191\u2193"), QStringLiteral("navigate")},
                                                 {KeyHints::text(Qt::Key_Return), QStringLiteral("open")},
                                                 {KeyHints::text(KeyHints::openInNewWindow), QStringLiteral("new window")}};
    // Each hint is a key cap followed by its label, and x carries the measured widths along, so
    // longer key names push the later hints to the right.
    for (const auto& [k, l] : hints) {
        double kw = Paint::textWidth(k, keyFont) + s.keyPad.width(), kh = Paint::lineHeight(keyFont) + s.keyPad.height();
        QRectF kr(x, footer.center().y() - kh / 2, kw, kh);
        p.fillPath(Paint::rounded(kr, s.keyRadius), Paint::alpha(sec, s.keyShare));
        Paint::text(p, kr, k, keyFont, sec, Qt::AlignCenter, false);
        x += kw + s.keyGap;
        double lw = Paint::textWidth(l, labelFont);
        Paint::text(p, QRectF(x, footer.top(), lw, footer.height()), l, labelFont, sec, Qt::AlignLeft | Qt::AlignVCenter, false);
        x += lw + s.hintGap;
    }
    QString totals = totalsText();
    Paint::text(p, footer, totals, labelFont, sec, Qt::AlignRight | Qt::AlignVCenter, false);
}

}  // namespace corvane
