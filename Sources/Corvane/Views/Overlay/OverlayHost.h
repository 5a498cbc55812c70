#pragma once
// The widget that draws one OverlayCenter over a whole window: the dimmed backdrop while a dialog or
// sheet is up (over a blurred picture of the window's content where the window system composites, the
// dim alone elsewhere), the sheet card, the dialog card, and the popover with its invisible
// click-catcher. Cards come and go with `CardMotion`.
// Escape peels the top layer and Return confirms a dialog whenever the layer holds something in this
// window; a click on the backdrop peels one layer too; a click outside a popover only closes the popover
// and reaches nothing else.
//
// The host lies over its parent's whole area; it is hidden (and takes no input) while the center is
// empty. `OverlayButton` and `OverlayCardFrame` are reused by sheets and popovers of other screens.

#include <QAbstractButton>
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/ReduceMotion.h"
#include "Corvane/Views/Overlay/CardMotion.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"

class QVariantAnimation;

namespace corvane {

class AgentTheme;

// The sheet's and popover's insets from the window, their corners, the popover's gap to its anchor,
// and how dark the backdrop gets; the cards' colours come from their themes.
struct OverlayHostStyle {
    double sheetRadius = 22;
    int sheetMargin = int(Metrics::Space::xxl);  // the least room beside and above a sheet
    double popoverRadius = Metrics::Radius::surface;
    double popoverGap = Metrics::Space::s;     // between a popover and its anchor
    double popoverMargin = Metrics::Space::l;  // the least room between a popover and the window's edges
    double dim = 0.24;                         // the backdrop's black share, fully in
};

// Where a popover of `size` goes next to `anchor` inside `bounds` (all in the host's coordinates):
// below the anchor with the style's gap, above when it does not fit below but fits above (the style's
// margin from the edges), left edges aligned, the margin from both sides. A popover that fits neither
// way, or is wider than the window, is kept inside the window (its size is capped by the caller)
// instead of running off it.
QPointF popoverOrigin(const QRectF& anchor, const QSizeF& size, const QSizeF& bounds,
                      const OverlayHostStyle& style = {});

// The dialog card's width, padding, corner, symbol circle, type sizes and spacing; its colours come from
// the dialog's theme.
struct DialogCardStyle {
    int width = 360;
    QMargins padding{22, 22, 22, 18};
    double radius = 20;
    int icon = 48;  // the tinted circle behind the symbol
    double iconSymbol = 19;
    double iconShare = 0.16;  // of the tint, filling the circle
    int iconGap = 14;         // below the circle
    double titleSize = Metrics::Type::headline;
    double messageSize = Metrics::Type::label;
    int messageGap = 6;   // between the title and the message
    int buttonsGap = 20;  // above the buttons
    int buttonSpacing = 10;
};

class OverlayHost final : public QWidget {
    Q_OBJECT
public:
    OverlayHost(OverlayCenter& center, QWidget* parent, DialogCardStyle dialogStyle = {},
                OverlayHostStyle style = {});
    ~OverlayHost() override;

    OverlayCenter& center() const { return center_; }
    QWidget* sheetCard() const { return sheetCard_; }
    QWidget* dialogCard() const { return dialogCard_; }
    QWidget* popoverCard() const { return popoverCard_; }
    // The window-level keys of the layer; true when consumed. Called by this host's key monitor.
    // While a layer is up the keyboard stays in its top card: Tab and Shift+Tab cycle through the
    // card's controls, Escape takes its cancel (closing what may close, else the content's own
    // Escape), Return its default (a dialog's confirm, else the content's own Return), and any
    // other key for what lies under it goes to the card instead.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncDialog();
    void syncSheet();
    void syncPopover();
    void syncVisibility();
    void place();
    // The popover's, else the dialog's, else the sheet's card; none when the center is empty.
    QWidget* topLayer() const;
    static std::vector<QWidget*> tabStops(QWidget* layer);
    // Gives the layer the focus unless it holds it already.
    static void focusInto(QWidget* layer);
    bool forward(QWidget* layer, int key, Qt::KeyboardModifiers modifiers);
    // Sends a card that left the center on its way out.
    void retire(QPointer<QWidget>& card, CardMotion::From from);
    // Whether a card is still on its way out (the layer stays up for it).
    bool anyLeaving();
    // Takes the blurred picture of the window's content that the backdrop shows where the window system
    // composites; none elsewhere.
    void captureBehind();
    // Takes it again, once the window has drawn what changed, while a backdrop shows it.
    void recaptureBehind();

    OverlayCenter& center_;
    DialogCardStyle dialogStyle_;
    OverlayHostStyle style_;
    QPointer<QWidget> sheetCard_;
    QPointer<QWidget> dialogCard_;
    QPointer<QWidget> popoverCard_;
    QUuid sheetID_, dialogID_, popoverID_;
    double backdrop_ = 0;  // 0..1 of the style's dim
    QImage behind_;        // the blurred content under a modal card, while the backdrop shows
    QVariantAnimation* backdropAnim_ = nullptr;
    std::vector<QPointer<QWidget>> leaving_;
    int keyMonitor_ = 0;
    ReduceMotion::Subscription motionFollow_;
    bool forwarding_ = false;  // a key handed on to the layer passes the monitor untouched
    QString keyText_;          // the text of the key being handled, handed on with it
    QPointer<QWidget> keyReceiver_;  // and the widget it was sent to
};

}  // namespace corvane
