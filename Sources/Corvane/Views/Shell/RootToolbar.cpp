#include "Corvane/Views/Shell/RootToolbar.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/PerfFlags.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/KeyHints.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"

namespace corvane {

const AgentTheme& selectionTheme(const SidebarItem& item) {
    return item.isAgent() ? Themes::of(item.agentID) : Themes::corv();
}

AppearanceMode nextAppearance(AppearanceMode mode) {
    switch (mode) {
        case AppearanceMode::system:
            return AppearanceMode::light;
        case AppearanceMode::light:
            return AppearanceMode::dark;
        case AppearanceMode::dark:
            return AppearanceMode::system;
    }
    return AppearanceMode::system;
}

namespace {
QString modeName(AppearanceMode m) {
    const std::string_view raw = rawValue(m);
    return QString::fromUtf8(raw.data(), int(raw.size()));
}
const char* modeSymbol(AppearanceMode m) {
    switch (m) {
        case AppearanceMode::light:
            return "sun.max.fill";
        case AppearanceMode::dark:
            return "moon.fill";
        case AppearanceMode::system:
            break;
    }
    return "circle.lefthalf.filled";
}
void dimWhileModal(QWidget* w) {
    w->setEnabled(!OverlayCenter::main().isModal());
}
}  // namespace

QString appearanceHelp(AppearanceMode mode) {
    return modeName(mode) + QStringLiteral(" theme · click for ") + modeName(nextAppearance(mode));
}

bool RefreshGate::allow(double now) {
    if (now - last_ < minInterval_) return false;
    last_ = now;
    return true;
}

// ---- KeyHint ----

KeyHint::KeyHint(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize KeyHint::sizeHint() const {
    const QFont f = Fonts::font(10.5, Weight::semibold, FontDesign::rounded);
    return {int(std::ceil(QFontMetricsF(f).horizontalAdvance(text_) + 12)), int(std::ceil(QFontMetricsF(f).height() + 5))};
}

void KeyHint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = primaryColor(appearanceOf(this));
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(alpha(primary, 0.1), 0.5));
    p.setBrush(alpha(primary, 0.07));
    p.drawRoundedRect(r, 5, 5);
    p.setPen(alpha(primary, 0.55));
    p.setFont(Fonts::font(10.5, Weight::semibold, FontDesign::rounded));
    p.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- CircleButton ----

CircleButton::CircleButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void CircleButton::setSymbol(const QString& symbol) {
    if (symbol_ == symbol) return;
    symbol_ = symbol;
    update();
}

void CircleButton::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void CircleButton::setLit(bool lit) {
    lit_ = lit;
    update();
}

void CircleButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CircleButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CircleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.35);
    const Appearance a = appearanceOf(this);
    const QColor primary = primaryColor(a);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The pre-glass chrome: a translucent fill with a hairline.
    if (PerfFlags::noGlass()) {
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(primary, 0.08));
    } else {
        p.setPen(QPen(alpha(primary, 0.1), 0.5));
        p.setBrush(a == Appearance::dark ? QColor(255, 255, 255, 18) : QColor(255, 255, 255, 150));
    }
    p.drawEllipse(r);
    const QColor fg = (lit_ || (hover_ && isEnabled())) ? tint_ : alpha(primary, 0.85);
    Symbols::draw(p, r, symbol_.toStdString(), 14, Weight::semibold, fg);
}

// ---- ToolbarSearch ----

ToolbarSearch::ToolbarSearch(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedSize(420, 36);
    setObjectName("ToolbarSearch");
    setCursor(Qt::IBeamCursor);
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    field_->setFont(Fonts::font(13));
    field_->setPlaceholderText(QStringLiteral("Search titles, prompts, paths, branches…"));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    field_->setGeometry(13 + 13 + 8, 0, 420 - (13 + 13 + 8) - 34 - 8 - 9, 36);
    field_->installEventFilter(this);
    hint_ = new KeyHint(KeyHints::text(KeyHints::find), this);
    clear_ = new CircleButton(this);
    static_cast<CircleButton*>(clear_)->setSymbol(QStringLiteral("xmark.circle.fill"));
    clear_->setFixedSize(22, 22);
    clear_->setObjectName("ClearSearch");
    Tooltips::attach(clear_, QStringLiteral("Clear"));
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        if (auto agent = model_.selection().agentValue()) model_.dashboard(*agent).setSearch({});
    });
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (auto agent = model_.selection().agentValue()) model_.dashboard(*agent).setSearch(text.toStdString());
        sync();
    });
    connect(&model_, &AppModel::selectionChanged, this, [this] {
        field_->clearFocus();
        sync();
    });
    connect(&model_, &AppModel::searchFocusRequestChanged, this, [this] {
        if (model_.selection().isAgent()) focusField();
    });
    connect(&model_, &AppModel::focusSearchRequested, this, [this] {
        if (model_.selection().isAgent()) focusField();
    });
    sync();
}

bool ToolbarSearch::isAgentField() const { return model_.selection().isAgent(); }

void ToolbarSearch::focusField() {
    if (!isAgentField() || !isEnabled()) return;
    field_->setFocus(Qt::ShortcutFocusReason);
    update();
}

void ToolbarSearch::sync() {
    const bool agent = isAgentField();
    field_->setVisible(agent);
    setCursor(agent ? Qt::IBeamCursor : Qt::PointingHandCursor);
    std::string search;
    if (auto a = model_.selection().agentValue()) {
        DashboardState& d = model_.dashboard(*a);
        search = d.search();
        // One connection per dashboard: the field follows changes made elsewhere (the clear button).
        if (!d.property("corvToolbarHooked").toBool()) {
            d.setProperty("corvToolbarHooked", true);
            connect(&d, &DashboardState::searchChanged, this, [this] { sync(); });
        }
        if (field_->text().toStdString() != search) field_->setText(QString::fromStdString(search));
    }
    const QString hintText = KeyHints::text(agent ? KeyHints::find : KeyHints::palette);
    if (hint_->text() != hintText) {
        delete hint_;
        hint_ = new KeyHint(hintText, this);
        hint_->show();
    }
    const int endLeft = width() - 9 - 34;
    hint_->move(endLeft + (34 - hint_->width()) / 2, (height() - hint_->height()) / 2);
    hint_->setVisible(!agent || (search.empty() && !field_->hasFocus()));
    clear_->setVisible(agent && !search.empty());
    clear_->move(endLeft + (34 - 22) / 2, (36 - 22) / 2);
    static_cast<CircleButton*>(clear_)->setTint(selectionTheme(model_.selection()).accent.in(appearanceOf(this)));
    setAccessibleName(agent ? QString() : QStringLiteral("Search all sessions"));
    update();
}

bool ToolbarSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (!field_->text().isEmpty()) {
                if (auto a = model_.selection().agentValue()) model_.dashboard(*a).setSearch({});
                field_->clear();
            } else {
                field_->clearFocus();
            }
            sync();
            return true;
        }
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) sync();
    }
    return QWidget::eventFilter(watched, event);
}

void ToolbarSearch::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (isAgentField()) {
        focusField();
    } else {
        model_.setPaletteOpen(true);
    }
}

void ToolbarSearch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.35);
    const Appearance a = appearanceOf(this);
    const QColor primary = primaryColor(a);
    const QColor tint = selectionTheme(model_.selection()).accent.in(a);
    const bool focused = field_->hasFocus();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(PerfFlags::noGlass() ? alpha(primary, 0.08)
                                     : (a == Appearance::dark ? QColor(255, 255, 255, 18) : QColor(255, 255, 255, 150)));
    p.setPen(focused ? QPen(alpha(tint, 0.55), 1) : QPen(alpha(primary, 0.1), 0.5));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QColor iconColor = focused ? tint : alpha(primary, 0.55);
    Symbols::draw(p, QRectF(13, 0, 13, height()), "magnifyingglass", 13, Weight::semibold, iconColor);
    if (!isAgentField()) {
        p.setFont(Fonts::font(13));
        p.setPen(alpha(primary, 0.55));
        p.drawText(QRectF(13 + 13 + 8, 0, 300, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Search all sessions"));
    }
}

// ---- RootToolbar ----

RootToolbar::RootToolbar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("RootToolbar");
    setFixedHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    refresh_ = new CircleButton(this);
    refresh_->setSymbol(QStringLiteral("arrow.clockwise"));
    refresh_->setObjectName("RefreshButton");
    refresh_->setAccessibleName(QStringLiteral("Refresh"));
    Tooltips::attach(refresh_, QStringLiteral("Rescan from disk (%1 rescans everything)").arg(KeyHints::text(KeyHints::refreshAll)));
    search_ = new ToolbarSearch(model, this);
    lite_ = new CircleButton(this);
    lite_->setObjectName("LiteButton");
    lite_->setAccessibleName(QStringLiteral("Lite cards"));
    theme_ = new CircleButton(this);
    theme_->setObjectName("ThemeButton");
    theme_->setAccessibleName(QStringLiteral("Theme"));
    row->addWidget(refresh_);
    row->addWidget(search_);
    row->addStretch(1);
    row->addWidget(lite_);
    row->addWidget(theme_);

    connect(refresh_, &QAbstractButton::clicked, this, &RootToolbar::refresh);
    connect(lite_, &QAbstractButton::clicked, this, [this] {
        model_.prefs().setLiteCards(!model_.prefs().liteCards());
        sync();
    });
    connect(theme_, &QAbstractButton::clicked, this, [this] {
        model_.prefs().setAppearance(nextAppearance(model_.prefs().appearance()));
        sync();
    });
    connect(&model_, &AppModel::selectionChanged, this, &RootToolbar::sync);
    connect(&model_.prefs(), &Preferences::changed, this, &RootToolbar::sync);
    connect(&OverlayCenter::main(), &OverlayCenter::changed, this, &RootToolbar::sync);
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &RootToolbar::sync);
    sync();
}

void RootToolbar::refresh() {
    const SidebarItem sel = model_.selection();
    if (auto agent = sel.agentValue()) {
        model_.rescan(*agent);
    } else {
        for (ludrel::AgentID a : model_.installedAgents()) model_.scheduleRescan(a, 0);
    }
    // Repeated clicks must not hammer the vendors' usage endpoints with forced reads.
    if (gate_.allow(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0)) model_.limits().refreshAll(true);
}

void RootToolbar::sync() {
    const SidebarItem sel = model_.selection();
    const QColor tint = selectionTheme(sel).accent.in(appearanceOf(this));
    bool liteShown = false;
    if (auto agent = sel.agentValue()) {
        DashboardState& d = model_.dashboard(*agent);
        liteShown = d.path().empty();
        if (!d.property("corvToolbarPathHooked").toBool()) {
            d.setProperty("corvToolbarPathHooked", true);
            connect(&d, &DashboardState::pathChanged, this, &RootToolbar::sync);
        }
    }
    const bool lite = model_.prefs().liteCards();
    lite_->setVisible(liteShown);
    lite_->setSymbol(lite ? QStringLiteral("leaf.fill") : QStringLiteral("leaf"));
    lite_->setLit(lite);
    lite_->setTint(tint);
    lite_->setAccessibleDescription(lite ? QStringLiteral("On") : QStringLiteral("Off"));
    Tooltips::attach(lite_, lite ? QStringLiteral("Lite cards on · click for full cards")
                                 : QStringLiteral("Lite cards: just the title, project, when and size"));
    const AppearanceMode mode = model_.prefs().appearance();
    theme_->setSymbol(QString::fromLatin1(modeSymbol(mode)));
    theme_->setTint(tint);
    theme_->setAccessibleDescription(modeName(mode));
    Tooltips::attach(theme_, appearanceHelp(mode));
    refresh_->setTint(tint);
    for (QWidget* w : {static_cast<QWidget*>(refresh_), static_cast<QWidget*>(search_), static_cast<QWidget*>(lite_),
                       static_cast<QWidget*>(theme_)}) {
        dimWhileModal(w);
    }
    search_->update();
}

}  // namespace corvane
