/*
 * Shows the release notes of an update as a card in the window's corner and takes it away again.
 * setBanner is the way in: it sends off the present card and, for a banner with entries, builds a
 * BannerCard whose texts and colours are fixed when it is made. The host paints nothing itself; it
 * makes the card a child of its own parent and places it again when that parent resizes. Closing
 * runs the other way: the button has the host emit dismissRequested, and the card leaves at the
 * next setBanner call.
 */
#include "Corvane/Views/Shell/WhatsNew.h"

#include "CorvaneTheme/Motion.h"
#include "Corvane/Views/Overlay/CardMotion.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/OpenExternal.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/OverlayHost.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Shell/WhatsNewList.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

WhatsNew::KindLook WhatsNew::kindLook(const std::string& kind, Appearance a) {
    const bool dark = a == Appearance::dark;
    if (kind == "new") return {QStringLiteral("New"), Themes::corv().accent.in(a)};
    // The lighter shade is for the dark appearance, the deeper one for the light, so the word
    // stands out from either ground.
    if (kind == "fixed") return {QStringLiteral("Fixed"), hexColor(dark ? "#4ADE80" : "#15803D")};
    return {QStringLiteral("Improved"), hexColor(dark ? "#67E8F9" : "#0E7490")};
}

// ---- card ----

namespace {

class CloseButton final : public QWidget {
public:
    CloseButton(std::function<void()> action, const WhatsNewStyle& style, QWidget* parent)
        : QWidget(parent), action_(std::move(action)), style_(style) {
        setFixedSize(style_.closeSize, style_.closeSize);
        // Makes Qt send the hover events that event() turns into repaints; paintEvent then reads
        // underMouse for the stronger wash and ink.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setObjectName("WhatsNewClose");
        setAccessibleName(QStringLiteral("Close"));
        Tooltips::attach(this, QStringLiteral("Close"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = appearanceOf(this);
        const bool hover = underMouse();
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(primaryColor(a), hover ? style_.closeHoverWash : style_.closeWash));
        p.drawEllipse(QRectF(rect()));
        Symbols::draw(p, QRectF(rect()), "xmark", style_.closeSymbol, Weight::bold,
                      hover ? Themes::corv().text.in(a) : Themes::corv().muted.in(a));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release, and only inside the button, so a press can be called off by dragging
        // away before letting go.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) action_();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QWidget::event(e);
    }

private:
    std::function<void()> action_;
    WhatsNewStyle style_;
};

// Expects a banner whose entries are present, because the constructor dereferences them unchecked;
// setBanner tests this first.
class BannerCard final : public QWidget {
public:
    BannerCard(const WhatsNew::Banner& banner, WhatsNewHost* host, std::function<QUrl()> page, const WhatsNewStyle& style)
        : QWidget(host), style_(style) {
        const WhatsNewStyle& s = style_;
        setObjectName("WhatsNewCard");
        setThemeOverride(this, &Themes::corv());
        setFixedWidth(s.width);
        // Asked of the host, and used for every colour set below. The labels keep these colours,
        // which is why a switch of appearance needs a new card.
        const Appearance a = appearanceOf(host);
        const AgentTheme& t = Themes::corv();
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(s.padding, s.padding, s.padding, s.padding);
        box->setSpacing(0);
        auto* header = new QHBoxLayout();
        header->setSpacing(s.headerGap);
        auto* icon = new QLabel(this);
        icon->setFixedSize(s.iconSize, s.iconSize);
        // Drawn at twice the size so the symbol stays sharp on a doubled screen.
        QPixmap pm(2 * s.iconSize, 2 * s.iconSize);
        // With a ratio of 2 the painter works in logical units: the default icon has 56 by 56
        // pixels but is drawn as 28 by 28.
        pm.setDevicePixelRatio(2);
        // A new pixmap's content is undefined until it is filled.
        pm.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is handed to the label.
            QPainter ip(&pm);
            ip.setRenderHint(QPainter::Antialiasing);
            ip.setPen(Qt::NoPen);
            ip.setBrush(alpha(t.accent.in(a), s.iconWash));
            ip.drawEllipse(QRectF(0, 0, s.iconSize, s.iconSize));
            Symbols::draw(ip, QRectF(0, 0, s.iconSize, s.iconSize), "sparkles", s.iconSymbol, Weight::semibold, t.accent.in(a));
        }
        icon->setPixmap(pm);
        header->addWidget(icon, 0, Qt::AlignTop);
        auto* titles = new QVBoxLayout();
        titles->setSpacing(s.titleGap);
        auto* title = new QLabel(QStringLiteral("What’s new in Tovarin ") + QString::fromStdString(banner.version), this);
        title->setFont(s.titleFont);
        setInk(title, t.text.in(a));
        titles->addWidget(title);
        // Without a previous version the line is left out and the title stands alone.
        if (banner.from) {
            auto* from = new QLabel(QStringLiteral("Updated from ") + QString::fromStdString(*banner.from), this);
            from->setFont(s.fromFont);
            setInk(from, t.muted.in(a));
            titles->addWidget(from);
        }
        header->addLayout(titles, 1);
        // The signal is the host's, so listeners connect once and are not affected when cards come
        // and go.
        header->addWidget(new CloseButton([host] { Q_EMIT host->dismissRequested(); }, s, this), 0, Qt::AlignTop);
        box->addLayout(header);
        box->addSpacing(s.sectionGap);
        auto* list = new WhatsNewList(*banner.entries, this);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        installThemedScroller(scroll);
        scroll->viewport()->setAutoFillBackground(false);
        // Has to follow setWidget, which turns the list's background filling on.
        list->setAutoFillBackground(false);
        // The list is measured at the width inside the card's padding. By default, notes 90 high
        // give an area of 90, while notes 500 high give 320 and scroll. The lower bound keeps the
        // area at least one pixel high.
        scroll->setFixedHeight(std::clamp(list->heightForWidth(s.width - 2 * s.padding), 1, s.listMaxHeight));
        box->addWidget(scroll);
        box->addSpacing(s.sectionGap);
        auto* link = new QLabel(QStringLiteral("All updates ↗"), this);
        link->setFont(s.linkFont);
        setInk(link, t.accent.in(a));
        link->setCursor(Qt::PointingHandCursor);
        link->setObjectName("AllUpdates");
        // A plain label has no click signal, so the card watches its mouse events and knows it by
        // its object name.
        link->installEventFilter(this);
        page_ = std::move(page);
        box->addWidget(link, 0, Qt::AlignLeft);
        setAccessibleName(QStringLiteral("What’s new in Tovarin ") + QString::fromStdString(banner.version));
        adjustSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintOverlayCard(p, QRectF(rect()).adjusted(1, 1, -1, -1), style_.radius, Themes::corv(), appearanceOf(this), false);
    }
    bool eventFilter(QObject* w, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && w->objectName() == QLatin1String("AllUpdates")) {
            // The address is asked for at the click, so a page set after the card was made still
            // counts. Without a valid one nothing opens, but the release is consumed all the same.
            const QUrl url = page_ ? page_() : QUrl();
            if (url.isValid()) openExternal(url);
            return true;
        }
        return QWidget::eventFilter(w, e);
    }

private:
    WhatsNewStyle style_;
    std::function<QUrl()> page_;
};

}  // namespace

WhatsNewHost::WhatsNewHost(QWidget* parent, WhatsNewStyle style) : QWidget(parent), style_(std::move(style)) {
    setObjectName("WhatsNewHost");
    setAttribute(Qt::WA_TransparentForMouseEvents);  // only the card takes input
    // The card's place depends on the parent's size, so its resizes are watched.
    if (parent) parent->installEventFilter(this);
    // The card's texts take their colours when it is made: a switch of appearance makes it again.
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, [this] {
        // With no card up there is nothing to recolour, and a missing or empty banner stays
        // unshown.
        if (card_) setBanner(banner_);
    });
    hide();
}

void WhatsNewHost::setBanner(const std::optional<WhatsNew::Banner>& banner) {
    // Kept so that a switch of appearance can build the card again; in that case the argument is
    // banner_ itself.
    banner_ = banner;
    // The card moves in from the window's bottom edge and back out to it, on the onboarding's spring.
    auto fromBelow = [this](QWidget* card) { return CardMotion::From{1, double(style_.margin + card->height())}; };
    if (card_) {
        CardMotion::leave(card_, fromBelow(card_), CardMotion::Timing::of(Motion::spring()));
        // From here on place() and card() no longer touch the old card, which is left to its
        // leaving motion.
        card_ = nullptr;
    }
    if (!banner || !banner->entries || banner->entries->empty()) {
        hide();
        return;
    }
    // The page is passed as a function that reads updatesPage_ later, not as the present value.
    card_ = new BannerCard(*banner, this, [this] { return updatesPage_; }, style_);
    card_->setParent(parentWidget());  // the host itself takes no clicks; its card does
    // Needed after setParent, which hides a widget.
    card_->show();
    // Comes before the motion starts, because the motion's distance is taken from the card's
    // height. The card rests 20 above the bottom edge, so one 300 high starts 320 lower, just out
    // of view.
    place();
    CardMotion::enter(card_, fromBelow(card_), CardMotion::Timing::of(Motion::spring()));
}

// In a parent of 1200 by 800, a size hint of 380 by 300 and the margin of 20 put the card at x =
// 1200 - 20 - 380 = 800 and y = 800 - 20 - 300 = 480. Raising it keeps it above its siblings.
void WhatsNewHost::place() {
    if (!card_ || !parentWidget()) return;
    const QSize s = card_->sizeHint();
    const int m = style_.margin;
    card_->setGeometry(parentWidget()->width() - m - s.width(), parentWidget()->height() - m - s.height(), s.width(),
                       s.height());
    card_->raise();
}

bool WhatsNewHost::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed; the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvane
