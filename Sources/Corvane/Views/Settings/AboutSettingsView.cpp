/*
 * Builds the About section once, in the constructor, from the Info it is given. An acknowledgement
 * is a pair of rows, a checkable head and a licence label, tied by the head's toggled signal, so
 * the head's checked state alone decides whether the text shows. The glyphs, heads and bodies are
 * also kept in vectors in the order of the Info, and the reading methods go by those. Names are
 * read back from the accessible names, which therefore must stay set.
 */
#include "Corvane/Views/Settings/AboutSettingsView.h"

#include <QEvent>
#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/AdaptiveGrid.h"
#include "Corvane/Views/Components/AgentGlyphView.h"
#include "Corvane/Views/Components/AppMark.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Settings/SettingsForm.h"

namespace corvane {

namespace {

// The head of an acknowledgement: a chevron that turns when open, the name and its one line of use.
class CreditHead final : public QAbstractButton {
public:
    // Being checkable, the head flips its own state on a click; the painting reads that state for
    // the chevron and the licence row follows its signal. The credit is copied, so the head does
    // not lean on the caller's list.
    CreditHead(const Notices::Credit& credit, QWidget* parent) : QAbstractButton(parent), credit_(credit) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(credit.name);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The two lines painted below take 19 and 16 pixels, 35 of these 36. The width is just a wish,
    // as the policy lets the head expand.
    QSize sizeHint() const override { return QSize(300, 36); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        // The chevron fills 14 pixels and the texts start at 20, the same indent the licence text
        // gets from its margin.
        Symbols::draw(p, QRectF(0, 4, 14, 14), isChecked() ? "chevron.down" : "chevron.right", Metrics::Icon::tag,
                      Weight::semibold, t.muted.in(a));
        p.setPen(t.text.in(a));
        p.setFont(Fonts::font(Metrics::Type::label, Weight::semibold));
        p.drawText(QRectF(20, 0, width() - 20, 19), Qt::AlignLeft | Qt::AlignVCenter, credit_.name);
        p.setPen(t.text2.in(a));
        p.setFont(Fonts::font(Metrics::Type::footnote));
        // The painter's font was set just before, so the text is measured in the font it is drawn
        // with.
        const QString use = QFontMetrics(p.font()).elidedText(credit_.use, Qt::ElideRight, width() - 20);
        p.drawText(QRectF(20, 19, width() - 20, 16), Qt::AlignLeft | Qt::AlignVCenter, use);
    }

private:
    Notices::Credit credit_;
};

}  // namespace

QString AboutSettingsView::versionLine(const QString& version, qint64 build) {
    return QStringLiteral("Version ") + version + QStringLiteral(" (") + QString::number(build) + QStringLiteral(")");
}

// The parameter is moved into the member, so everything below has to read info_.
AboutSettingsView::AboutSettingsView(Info info, QWidget* parent) : QWidget(parent), info_(std::move(info)) {
    setObjectName(QStringLiteral("settings:about"));
    SettingsForm::followTheme(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 16);
    column->setSpacing(18);

    auto* identity = new SettingsSection(QString(), this);
    {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(14);
        h->addWidget(new AppMark(60, row));
        auto* lines = new QVBoxLayout;
        lines->setSpacing(3);
        auto* name = SettingsForm::text(info_.name, row);
        name->setFont(Fonts::font(Metrics::Type::title2, Weight::bold, FontDesign::rounded));
        lines->addWidget(name);
        lines->addWidget(SettingsForm::caption(info_.version, row));
        lines->addWidget(SettingsForm::caption(QStringLiteral("Every agent session, traced."), row));
        h->addLayout(lines, 1);
        identity->addRow(row);
    }
    column->addWidget(identity);

    auto* agents = new SettingsSection(QStringLiteral("Supported agents"), this);
    {
        auto* gridBox = new QWidget;
        auto* grid = new AdaptiveGrid(30, 8, gridBox);
        grid->setContentsMargins(0, 4, 0, 4);
        for (ludrel::AgentID id : info_.agents) {
            auto* glyph = new AgentGlyphView(id, 28, gridBox);
            const QString name = QString::fromStdString(ludrel::defaultDescriptor(id).name);
            tip(glyph, name);
            // The accessible name is also what agentNames() returns; it is the same string as the
            // tooltip.
            glyph->setAccessibleName(name);
            grid->addWidget(glyph);
            glyphs_.push_back(glyph);
        }
        agents->addRow(gridBox);
        agents->addRow(SettingsForm::caption(QStringLiteral(
            "Agent names and logos are trademarks of their respective owners. They're shown only to identify each "
            "agent's sessions; Tovarin isn't affiliated with, sponsored or endorsed by any of them.")));
    }
    column->addWidget(agents);

    auto* thanks = new SettingsSection(QStringLiteral("Acknowledgements"), this);
    for (const Notices::Credit& credit : info_.credits) {
        auto* head = new CreditHead(credit, nullptr);
        auto* body = SettingsForm::caption(credit.license);
        body->setFont(Fonts::mono(Metrics::Type::caption));
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        body->setContentsMargins(20, 4, 0, 4);
        // The body starts hidden to agree with its unchecked head. From then on the signal keeps
        // the two in step.
        body->hide();
        connect(head, &QAbstractButton::toggled, body, &QWidget::setVisible);
        thanks->addRow(head);
        thanks->addRow(body);
        // Both vectors grow in the same pass, so one index means the same credit in either.
        creditHeads_.push_back(head);
        creditBodies_.push_back(body);
    }
    column->addWidget(thanks);
    column->addStretch(1);
}

QStringList AboutSettingsView::agentNames() const {
    QStringList out;
    for (QWidget* g : glyphs_) out << g->accessibleName();
    return out;
}

QStringList AboutSettingsView::creditNames() const {
    QStringList out;
    for (QWidget* h : creditHeads_) out << h->accessibleName();
    return out;
}

// A click goes through the button's own path, so the state flips and the signal shows or hides the
// licence as for a user. The cast holds because only CreditHead objects are put in this vector. An
// index out of range throws from at(), a negative one too, as it turns into a huge size_t.
void AboutSettingsView::toggleCredit(int index) { static_cast<QAbstractButton*>(creditHeads_.at(size_t(index)))->click(); }

// isHidden() reads the label's own flag. isVisible() would be false for an open row as long as the
// window itself is not shown.
bool AboutSettingsView::creditOpen(int index) const { return !creditBodies_.at(size_t(index))->isHidden(); }

QString AboutSettingsView::creditText(int index) const {
    return static_cast<QLabel*>(creditBodies_.at(size_t(index)))->text();
}

}  // namespace corvane
