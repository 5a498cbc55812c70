/*
 * Builds a row from a mark, a sentence with an optional detail below it, and an optional button.
 * Everything is assembled once in the constructor, and the widgets belong to the row through Qt's
 * parent links. The marks other than the spinner share one small widget that asks a function for
 * its colour at each paint, which lets a mark have either a fixed colour or one that follows the
 * theme.
 */
#include "Corvane/Views/Components/UpdateLineRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Spinner.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

namespace {

// The kind's mark: a symbol in its colour (the spinner is a widget of its own).
class MarkSymbol final : public QWidget {
public:
    // The style is only read here: the symbol size is copied and the box becomes the fixed size,
    // so no reference to it is kept.
    MarkSymbol(std::string symbol, std::function<QColor()> color, const UpdateLineRowStyle& s, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), color_(std::move(color)), size_(s.markSymbol) {
        setFixedSize(s.markBox, s.markBox);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(p, QRectF(rect()), symbol_, size_, Weight::regular, color_());
    }

private:
    std::string symbol_;
    std::function<QColor()> color_;
    double size_;
};

}  // namespace

UpdateLineRow::UpdateLineRow(Mark kind, const QString& sentence, const std::optional<QString>& detailText,
                             std::optional<Action> action, QWidget* parent, UpdateLineRowStyle style)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style.spacing);

    QWidget* mark = nullptr;
    switch (kind) {
        case Mark::working: {
            // The spinner sits in a box of the same size as the other marks, so the sentence
            // starts at the same x for each kind.
            auto* box = new QWidget(this);
            box->setFixedSize(style.markBox, style.markBox);
            auto* spin = new Spinner(Spinner::Size::mini, box);
            // No layout manages the box, so the spinner is centred by hand: one 12 wide in a box
            // of 16 goes to x = 2.
            spin->move((style.markBox - spin->sizeHint().width()) / 2, (style.markBox - spin->sizeHint().height()) / 2);
            mark = box;
            break;
        }
        case Mark::ready:
            // The colour is copied into the function, since the style parameter is gone by the
            // time the mark paints.
            mark = new MarkSymbol("arrow.down.circle.fill", [c = style.readyColor] { return c; }, style, this);
            break;
        case Mark::done:
            // Here the colour is looked up through the row at each paint, so it follows a change
            // of theme. Capturing the row is sound because the mark is its child.
            mark = new MarkSymbol("checkmark.circle", [this] { return themeOf(this).muted.in(appearanceOf(this)); }, style, this);
            break;
        case Mark::problem:
            mark = new MarkSymbol("exclamationmark.circle", [c = style.problemColor] { return c; }, style, this);
            break;
    }
    row->addWidget(mark, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(style.lineGap);
    auto* text = new QLabel(sentence, this);
    text->setObjectName("updateLineText");
    text->setWordWrap(true);
    QFont font = style.font;
    // The hint matters only when the font's family is not found: a monospaced substitute is then
    // looked for.
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    text->setFont(font);
    texts->addWidget(text);
    if (detailText) {
        auto* detail = new QLabel(*detailText, this);
        detail->setObjectName("updateLineDetail");
        detail->setWordWrap(true);
        detail->setFont(style.detailFont);
        setInk(detail, themeOf(this).muted.in(appearanceOf(this)));
        texts->addWidget(detail);
    }
    // The stretch gives the texts all the width that the mark and button leave, and the labels
    // wrap within it.
    row->addLayout(texts, 1);

    if (action) {
        row->addSpacing(style.spacing);
        auto* button = new AccentButton(action->title, false, this);
        button->setEnabled(action->enabled);
        // The callback is copied into the connection because the action parameter ends with the
        // constructor; an empty one makes the click do nothing.
        connect(button, &QAbstractButton::clicked, this, [run = action->run] {
            if (run) run();
        });
        row->addWidget(button, 0, Qt::AlignVCenter);
        // Set only when there is an action, so code that uses button_ must allow for a row without
        // one.
        button_ = button;
    }
}

}  // namespace corvane
