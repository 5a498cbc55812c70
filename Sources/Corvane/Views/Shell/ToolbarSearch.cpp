/*
 * Draws the toolbar's search box and switches its role with the selection: with an agent selected
 * it edits that agent's dashboard search, otherwise it acts as a button that opens the palette.
 * The dashboard holds the search text; typing, Clear and Escape write to it, and its change signal
 * leads back to sync(). sync() brings the field's text, the key hint, the clear button and the
 * cursor in line with the selection and the dashboard, and can be run at any time. The frame, the
 * magnifying glass and the prompt are painted here, beneath the child widgets.
 */
#include "Corvane/Views/Shell/ToolbarSearch.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "Corvane/Store/Dashboards.h"
#include "Corvane/Store/NavigationState.h"
#include "Corvane/Store/Preferences.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Switches.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/KeyHints.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Shell/CircleButton.h"
#include "Corvane/Views/Shell/KeyHint.h"
#include "Corvane/Views/Shell/RootToolbar.h"

namespace corvane {

ToolbarSearch::ToolbarSearch(NavigationState& navigation, Dashboards& dashboards, QWidget* parent, ToolbarSearchStyle style)
    : QWidget(parent), navigation_(navigation), dashboards_(dashboards), style_(std::move(style)) {
    // Refers to the member, because the style argument has been moved from by now.
    const ToolbarSearchStyle& s = style_;
    setFixedSize(s.width, s.height);
    setObjectName("ToolbarSearch");
    setCursor(Qt::IBeamCursor);
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    field_->setFont(s.font);
    field_->setPlaceholderText(QStringLiteral("Search titles, prompts, paths, branches…"));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    const int textLeft = s.padX + int(s.glass) + s.glassGap;
    // The field gets what is left between the glass and the end column. With a width of 260, a
    // text start of 30, an end column of 30, a field gap of 4 and an end pad of 8, it is 188 wide.
    field_->setGeometry(textLeft, 0, s.width - textLeft - s.endColumn - s.fieldGap - s.endPad, s.height);
    field_->installEventFilter(this);
    ContextMenus::attachEditMenu(field_);
    // The field keeps its own palette (its style sheet stops the application's from reaching it).
    auto colours = [this] {
        const QColor primary = primaryColor(appearanceOf(this));
        QPalette pal = field_->palette();
        pal.setColor(QPalette::Text, primary);
        pal.setColor(QPalette::PlaceholderText, alpha(primary, style_.inkShare));
        field_->setPalette(pal);
    };
    colours();
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, colours);
    hint_ = new KeyHint(KeyHints::text(KeyHints::find), this);
    clear_ = new CircleButton(this);
    static_cast<CircleButton*>(clear_)->setSymbol(QStringLiteral("xmark.circle.fill"));
    clear_->setFixedSize(s.clear, s.clear);
    clear_->setObjectName("ClearSearch");
    Tooltips::attach(clear_, QStringLiteral("Clear"));
    // Writes only to the dashboard. The field empties through searchChanged, which sync() has
    // connected for the selected agent.
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        if (auto agent = navigation_.selection().agentValue()) dashboards_.of(*agent).setSearch({});
    });
    // textEdited fires for the user's edits but not for setText(), so text that sync() puts into
    // the field is not written back to the dashboard.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (auto agent = navigation_.selection().agentValue()) dashboards_.of(*agent).setSearch(text.toStdString());
        sync();
    });
    connect(&navigation_, &NavigationState::selectionChanged, this, [this] {
        // Focus goes before sync() runs, since sync() hides the hint of an empty field that still
        // has focus.
        field_->clearFocus();
        sync();
    });
    connect(&navigation_, &NavigationState::searchFocusRequestChanged, this, [this] {
        if (navigation_.selection().isAgent()) focusField();
    });
    connect(&navigation_, &NavigationState::focusSearchRequested, this, [this] {
        if (navigation_.selection().isAgent()) focusField();
    });
    // Needs hint_ and clear_, so it comes after both are created. It also makes the first
    // connection to the selected agent's dashboard.
    sync();
}

bool ToolbarSearch::isAgentField() const { return navigation_.selection().isAgent(); }

void ToolbarSearch::focusField() {
    // Without an agent the field is hidden, so there is nothing to give the focus to.
    if (!isAgentField() || !isEnabled()) return;
    field_->setFocus(Qt::ShortcutFocusReason);
    update();
}

void ToolbarSearch::sync() {
    const bool agent = isAgentField();
    field_->setVisible(agent);
    setCursor(agent ? Qt::IBeamCursor : Qt::PointingHandCursor);
    // Stays empty when no agent is selected, which also keeps the clear button hidden.
    std::string search;
    if (auto a = navigation_.selection().agentValue()) {
        // Connections to dashboards visited earlier stay in place. A change in one of them only
        // runs sync() again, which reads the selected dashboard and so never shows another agent's
        // text.
        DashboardState& d = dashboards_.of(*a);
        search = d.search();
        // One connection per dashboard and field (each window has its own): the field follows changes
        // made elsewhere (the clear button, the other window).
        connect(&d, &DashboardState::searchChanged, this, &ToolbarSearch::sync, Qt::UniqueConnection);
        // setText() moves the cursor to the end and drops the selection and undo history, so it is
        // skipped when the text already matches, as it does while the user types.
        if (field_->text().toStdString() != search) field_->setText(QString::fromStdString(search));
    }
    const QString hintText = KeyHints::text(agent ? KeyHints::find : KeyHints::palette);
    if (hint_->text() != hintText) {
        // The hint gets its text at construction, so a new text needs a new widget. It is replaced
        // before the lines below that centre it by its width.
        delete hint_;
        hint_ = new KeyHint(hintText, this);
        hint_->show();
    }
    const ToolbarSearchStyle& s = style_;
    // The hint and the clear button share one column at the right end, each centred in it. With a
    // width of 260, an end pad of 8 and a column of 30, the column starts at 222 and a hint 20
    // wide stands at 227.
    const int endLeft = width() - s.endPad - s.endColumn;
    hint_->move(endLeft + (s.endColumn - hint_->width()) / 2, (height() - hint_->height()) / 2);
    // The hint always shows for the palette. For an agent it shows only while the field is empty
    // and unfocused, so it never overlaps the clear button, which needs text.
    hint_->setVisible(!agent || (search.empty() && !field_->hasFocus()));
    clear_->setVisible(agent && !search.empty());
    clear_->move(endLeft + (s.endColumn - s.clear) / 2, (s.height - s.clear) / 2);
    static_cast<CircleButton*>(clear_)->setTint(selectionTheme(navigation_.selection()).accent.in(appearanceOf(this)));
    setAccessibleName(agent ? QString() : QStringLiteral("Search all sessions"));
    update();
}

bool ToolbarSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        // Escape works in two steps: the first press clears the text and keeps the focus, the next
        // one, on an empty field, gives up the focus.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (!field_->text().isEmpty()) {
                // clear() does not emit textEdited, so the dashboard is emptied explicitly. If it
                // kept the old search, the sync() below would put that text back into the field.
                if (auto a = navigation_.selection().agentValue()) dashboards_.of(*a).setSearch({});
                field_->clear();
            } else {
                field_->clearFocus();
            }
            sync();
            // Consumes the key, so neither the line edit nor a parent widget acts on the same
            // Escape.
            return true;
        }
        // hasFocus() already gives the new state when these events arrive, so sync() sets the hint
        // correctly and its repaint draws the matching border.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) sync();
    }
    return QWidget::eventFilter(watched, event);
}

void ToolbarSearch::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // With an agent selected this handles presses beside the field, such as on the glass, since
    // the line edit takes those on itself. Otherwise the field is hidden and the box works as one
    // button.
    if (isAgentField()) {
        focusField();
    } else {
        navigation_.setPaletteOpen(true);
    }
}

void ToolbarSearch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ToolbarSearchStyle& s = style_;
    // Applies to all that is painted below, so a disabled box fades as a whole; the child widgets
    // paint themselves.
    p.setOpacity(isEnabled() ? 1.0 : s.disabledOpacity);
    const Appearance a = appearanceOf(this);
    const QColor primary = primaryColor(a);
    const QColor tint = selectionTheme(navigation_.selection()).accent.in(a);
    const bool focused = field_->hasFocus();
    // A pen is centred on its path, so the half-pixel inset keeps a border 1 px wide inside the
    // widget. A height of 28 leaves 27, and the corner radius of 13.5 makes the ends full half
    // circles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(PerfFlags::noGlass() ? alpha(primary, s.flatFillShare)
                                     : QColor(255, 255, 255, a == Appearance::dark ? s.glassFillDark : s.glassFillLight));
    p.setPen(focused ? QPen(alpha(tint, s.focusShare), s.focusWidth) : QPen(alpha(primary, s.borderShare), s.borderWidth));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QColor iconColor = focused ? tint : alpha(primary, s.inkShare);
    Symbols::draw(p, QRectF(s.padX, 0, s.glass, height()), "magnifyingglass", s.glass, Weight::semibold, iconColor);
    // The line edit and its placeholder are hidden here, so the prompt is painted in the place
    // where the field's text would start.
    if (!isAgentField()) {
        p.setFont(s.font);
        p.setPen(alpha(primary, s.inkShare));
        p.drawText(QRectF(s.padX + s.glass + s.glassGap, 0, s.promptWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Search all sessions"));
    }
}

}  // namespace corvane
