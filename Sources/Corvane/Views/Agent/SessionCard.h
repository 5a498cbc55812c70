#pragma once
// One session as a card of the dashboard's grid, full or lite: the title with its corner marks (live
// dot, star), the folder, branch and account, the figure chips, and the action strips with their
// menus. The card draws its own text and frame and keeps its strips, chips, star and dot as small
// children; the grid binds a recycled card to a session with `setValue`, which does nothing when the
// new value looks the same as the shown one. Its own layer (frame, stripe, texts, command pill) is
// laid out and drawn once per look and size and then blitted, so scrolling a grid lays out no text.

#include <QFont>
#include <QWidget>
#include <memory>

#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Agent/SessionCardContent.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

class ActionStrip;
class AgentTheme;
class BandedPaint;
class ChipStrip;
class FavoriteStar;
class LiveDot;
class PictureBatch;

// The card's monospaced faces, sizes and gaps. The bundled monospaced face stands in for the Nerd Font build
// the titles are designed for.
struct SessionCardStyle {
    QFont titleFont = [] {
        QFont f = Fonts::mono(Metrics::Type::rowTitle, Weight::semibold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
        return f;
    }();
    QFont labelFont = Fonts::mono(Metrics::Type::subheadline);  // folder, branch and account lines
    QFont commandFont = Fonts::mono(Metrics::Type::footnote);   // inside the resume command's pill
    double pad = Metrics::Space::xl;  // inside the card's edge
    double litePad = 14;
    double labelHeight = 15;  // one label line
    double pillHeight = 26;   // the resume command's pill
    double checkWidth = 16;   // the selection mark, before the title
    double checkHeight = 18;
    double checkAdvance = Metrics::Space::xxl;  // from the mark to the title
    double titleEndGap = Metrics::Space::m;     // between the title and its corner marks
    double sectionGap = 11;                     // above the labels, chips, strips and footer
    double branchGap = 3;                       // above the branch line
    double liteGap = Metrics::Space::m;         // above a lite card's labels and summary
    double liteStripGap = 10;                   // above a lite card's strip
    double pillGap = Metrics::Space::m;         // between the command's pill and its buttons
    double cornerTop = 3;    // of the star and the live dot, above the padding
    double cornerRight = 5;  // of the star, into the padding
    double dotGap = Metrics::Space::hairline;  // between the live dot and the star
    double sparkGap = Metrics::Space::s;       // the same, when the dot is a running spark
    double radius = Metrics::Radius::card;
    double checkSymbol = 16;
    double labelSymbol = Metrics::Icon::mini;  // before a label line's text
    double labelSymbolInset = 1.5;
    double labelTextLeft = 19;  // from the label's left edge, past its symbol
    double labelGap = Metrics::Space::l;  // between a lite card's labels on one line
    double pillRadius = 7;
    double pillBorder = 0.5;
    double pillBorderInset = 0.25;
    double pillPadX = 9;  // on each side of the command's text
    double openSpacing = Metrics::Space::m;  // between the open buttons
    double stripSpacing = Metrics::Space::xs;  // between the resume and lite strips' buttons
    double footerSpacing = 0;
    double chipSpacing = Metrics::Space::s;  // between the chips, across and down
    double starSize = 16;
    double dotSize = 7;
};

class SessionCard final : public QWidget {
    Q_OBJECT
public:
    // `model` must outlive the card; `onDelete` asks the dashboard to delete the one session.
    SessionCard(DashboardModel& model, std::function<void(const ludrel::SessionRef&)> onDelete,
                QWidget* parent = nullptr, SessionCardStyle style = {});
    ~SessionCard() override;

    // Shows a value; false (and nothing redrawn) when it looks the same as the one shown.
    bool setValue(const SessionCardValue& value);
    const SessionCardValue& value() const { return value_; }
    // How many times the card took a new look (tests and benchmarks).
    int rebuilds() const { return rebuilds_; }
    // Whether the static layer is kept as one picture (after a paint, unless CV_PERF_NOFLAT is set).
    bool keepsPicture() const { return layer_.valid(); }
    // Adds the picture of the static layer to the batch unless it is current, for a frame that renders
    // the missing pictures of its cards at once; the card must not change until the batch ran.
    void addLayerTo(PictureBatch& batch);
    // For a frame that draws its cards' layers itself, in bands beside the other cards' (the grid's
    // viewport, over a raster backing store): adds the layer to `bands` when it is current, and the
    // card's next paint leaves it out. With none (the card is outside the frame's region), or when it
    // is not added, the next paint draws it.
    void addLayerTo(BandedPaint* bands);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The parts, for tests.
    const SessionCardActions& actions() const { return *actions_; }
    ActionStrip* footerStrip() const { return footer_; }
    ActionStrip* liteStrip() const { return lite_; }
    ActionStrip* openStrip() const { return open_; }
    ChipStrip* chipStrip() const { return chips_; }
    // The title as drawn (one or two lines, the second cut with "…"), and whether it was cut.
    QStringList titleLines(double width, bool* cut = nullptr) const;
    // Opens the rename form, under `anchor` (window coordinates) or the footer's Rename button.
    void rename(std::optional<QRectF> anchor);
    // The tip for the pointer at `at` (card coordinates): the whole title over a cut title, "Click to
    // copy" over the resume command, the full folder over the folder or project label; else empty.
    QString tipAt(const QPointF& at) const;
    // The right-click menu's entries.
    std::vector<PopupItem> contextItems() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    // Enter or Space on the card opens the session as a click does; arrow keys go on to the list.
    void keyPressEvent(QKeyEvent*) override;
    // Tab walks the card, then its visible buttons (and the star, shown while the card has the focus),
    // before it leaves the card (and the list of cards).
    bool focusNextPrevChild(bool next) override;
    // Shift+Tab coming back into the card lands on its last button.
    void focusInEvent(QFocusEvent*) override;

private:
    std::vector<QWidget*> focusChain() const;
    struct Geometry;
    const Geometry& layoutFor(double width) const;
    size_t layerKey(const AgentTheme& t, Appearance a) const;
    // Reads the card only (and the layout and title lines cached for its width): it may run on a worker.
    void paintLayer(QPainter& p, const AgentTheme& t, Appearance a, double scale) const;
    void rebuild();
    void place();
    void showMenu(std::vector<PopupItem> items);

    DashboardModel& model_;
    std::function<void(const ludrel::SessionRef&)> onDelete_;
    SessionCardStyle style_;
    SessionCardValue value_;
    bool hasValue_ = false;
    std::unique_ptr<SessionCardActions> actions_;
    std::optional<std::string> resume_;
    ActionStrip* open_;
    ActionStrip* resumeStrip_;
    ActionStrip* footer_;
    ActionStrip* lite_;
    ChipStrip* chips_;
    FavoriteStar* star_;
    LiveDot* dot_ = nullptr;
    bool hover_ = false;
    bool focusWithin_ = false;
    int rebuilds_ = 0;
    // The layout for the last width asked and the title's lines for the last title width, both
    // dropped when the card takes a new look.
    mutable std::unique_ptr<Geometry> geometry_;
    mutable double geometryWidth_ = -1;
    mutable QStringList titleLines_;
    mutable double titleWidth_ = -1;
    mutable bool titleCut_ = false;
    Paint::CachedPicture layer_;
    bool layerDrawn_ = false;  // by the frame, for the next paint
};

}  // namespace corvane
