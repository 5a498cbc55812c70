/*
 * Makes the building blocks of the settings tabs: sections with a card of rows, labels, and
 * controls in labelled rows. Object names tie the parts together: labelled names a row after its
 * label, rowOf, switchOf and setSwitch find it by that name, and restyle picks a label's colour by
 * its name or warning property. Labels hold a fixed ink and so have to be restyled when the theme
 * changes, which followTheme arranges, while the cards look up their colours on each paint.
 */
#include "Corvane/Views/Settings/SettingsForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/CardFrame.h"
#include "Corvane/Views/Components/Switch.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

namespace {

// The card behind a section's rows.
class SectionCard final : public QWidget {
public:
    explicit SectionCard(QWidget* parent) : QWidget(parent) {
        auto* rows = new QVBoxLayout(this);
        rows->setContentsMargins(14, 10, 14, 10);
        rows->setSpacing(10);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        CardFrameStyle style;
        style.radius = Metrics::Radius::row;
        style.fill = t.surface.in(a);
        style.border = t.border.in(a);
        style.borderWidth = 0.7;
        // Half a pixel comes off each side to leave room for the border inside the widget: a 200
        // by 80 card is painted as 199 by 79, starting at (0.5, 0.5).
        CardFrame::paintDirect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), style);
    }
};

// The property that marks a caption as a warning.
constexpr const char* kWarning = "settingsWarning";

}  // namespace

SettingsSection::SettingsSection(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!title.isEmpty()) {
        title_ = new QLabel(title, this);
        title_->setTextFormat(Qt::PlainText);
        title_->setFont(Fonts::font(Metrics::Type::callout, Weight::semibold));
        title_->setContentsMargins(4, 0, 0, 0);
        title_->setObjectName(QStringLiteral("sectionTitle"));
        column->addWidget(title_);
    }
    card_ = new SectionCard(this);
    column->addWidget(card_);
    // An untitled section is named just "section:", so several of them in one tab can't be told
    // apart by name.
    setObjectName(QStringLiteral("section:") + title);
}

void SettingsSection::addRow(QWidget* row) {
    row->setParent(card_);
    // The cast relies on SectionCard's constructor, which installs a QVBoxLayout; a card with
    // another kind of layout would break it.
    static_cast<QVBoxLayout*>(card_->layout())->addWidget(row);
}

namespace SettingsForm {

QWidget* column(const QString& objectName, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(objectName);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 2, 0, 16);
    layout->setSpacing(18);
    return w;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(Fonts::font(Metrics::Type::footnote));
    // restyle gives the secondary colour by this name. A caller that renames the label gets the
    // main text colour, unless the label is marked as a warning.
    l->setObjectName(QStringLiteral("caption"));
    return l;
}

QLabel* text(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Fonts::font(Metrics::Type::body));
    return l;
}

QWidget* labelled(const QString& label, QWidget* control, QWidget* parent) {
    auto* row = new QWidget(parent);
    // Lookups return the first match, so a label should occur once under the root that is
    // searched.
    row->setObjectName(QStringLiteral("row:") + label);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(text(label, row));
    h->addStretch(1);
    control->setParent(row);
    h->addWidget(control);
    return row;
}

QWidget* switchRow(const QString& label, bool on, std::function<void(bool)> flip, QWidget* parent) {
    auto* s = new Switch(on);
    s->setAccessibleName(label);
    // clicked comes from the user's action, not from setChecked, so setSwitch can follow the model
    // without calling `flip` and writing the same value back.
    QObject::connect(s, &QAbstractButton::clicked, s, [flip = std::move(flip)](bool value) {
        if (flip) flip(value);
    });
    return labelled(label, s, parent);
}

QWidget* rowOf(const QWidget* root, const QString& label) {
    return root->findChild<QWidget*>(QStringLiteral("row:") + label);
}

Switch* switchOf(const QWidget* root, const QString& label) {
    QWidget* row = rowOf(root, label);
    return row ? row->findChild<Switch*>() : nullptr;
}

void setSwitch(const QWidget* root, const QString& label, bool on) {
    if (Switch* s = switchOf(root, label); s && s->isChecked() != on) s->setChecked(on);
}

void markWarning(QLabel* caption) {
    caption->setProperty(kWarning, true);
    // Coloured at once from the theme the caption sees now. A caption without a parent may see
    // another theme later, and the next restyle corrects that.
    setInk(caption, themeOf(caption).warning.in(appearanceOf(caption)));
}

void clear(QWidget* box) {
    QLayout* l = box->layout();
    // takeAt hands over the layout item, which has to be deleted here; deleting it doesn't delete
    // its widget. `box` must have a layout, and each row must be a single widget, because the
    // widgets of a nested layout would be left behind.
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void restyle(QWidget* root) {
    const AgentTheme& t = themeOf(root);
    const Appearance a = appearanceOf(root);
    for (QLabel* l : root->findChildren<QLabel*>()) {
        // The warning test comes first, since a marked caption may still be named "caption" and
        // would otherwise turn secondary.
        if (l->property(kWarning).toBool()) setInk(l, t.warning.in(a));
        else if (l->objectName() == QLatin1String("caption")) setInk(l, t.text2.in(a));
        else if (l->objectName() == QLatin1String("sectionTitle")) setInk(l, t.muted.in(a));
        else setInk(l, t.text.in(a));
    }
}

namespace {

class ThemeFollower final : public QObject {
public:
    // Owned by the view, so the filter goes away with it. A separate `root` is kept as a bare
    // pointer and must live as long as the view.
    ThemeFollower(QWidget* view, QWidget* root) : QObject(view), root_(root ? root : view) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::PaletteChange) restyle(root_);
        // The event is only watched; returning true would keep the view from handling it.
        return false;
    }

private:
    QWidget* root_;
};

}  // namespace

void followTheme(QWidget* view, QWidget* root) { view->installEventFilter(new ThemeFollower(view, root)); }

}  // namespace SettingsForm

}  // namespace corvane
