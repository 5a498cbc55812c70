#include "Corvane/Views/Shell/PaletteHost.h"

#include <QMouseEvent>
#include <QPainter>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/SessionDetailState.h"
#include "Corvane/Views/Components/CommandPalette.h"
#include "Corvane/Views/Shell/RootView.h"

namespace corvane {

namespace {
class AppPaletteModel final : public PaletteModel {
public:
    explicit AppPaletteModel(AppModel& m) : m_(m) {}
    std::vector<ludrel::AgentID> installedAgents() const override { return m_.feed().installedAgents(); }
    const ludrel::SessionList& sessions(ludrel::AgentID agent) const override {
        return m_.feed().store(agent).sessions();
    }
    ludrel::LiveState live(ludrel::AgentID agent, const std::string& id) const override {
        const auto& live = m_.feed().store(agent).live();
        auto it = live.find(id);
        return it == live.end() ? ludrel::LiveState::idle : it->second;
    }
    std::int64_t interactiveCount(ludrel::AgentID agent) const override { return m_.feed().store(agent).stats().interactive; }
    double now() const override { return m_.feed().now(); }
    QString takeSeed() override {
        const QString seed = m_.navigation().paletteSeed();
        if (!seed.isEmpty()) m_.navigation().setPaletteSeed({});
        return seed;
    }
    void openSession(const std::string& id) override {
        // A kept session screen would otherwise come back on whatever tab it was left on.
        SessionDetailState::requestInitialTab(id, DetailTab::conversation);
        m_.openSession(id);
    }
    void openNewMainWindow() override { WindowOpener::openAnother(m_); }
    void closePalette() override { m_.navigation().setPaletteOpen(false); }

private:
    AppModel& m_;
};
}  // namespace

std::unique_ptr<PaletteModel> makePaletteModel(AppModel& model) { return std::make_unique<AppPaletteModel>(model); }

PaletteHost::PaletteHost(NavigationState& navigation, std::unique_ptr<PaletteModel> model, QWidget* parent)
    : QWidget(parent), navigation_(navigation), paletteModel_(std::move(model)) {
    setObjectName("PaletteHost");
    connect(&navigation_, &NavigationState::paletteOpenChanged, this, &PaletteHost::sync);
    sync();
}

CommandPalette* PaletteHost::palette() const { return palette_.data(); }

PaletteHost::~PaletteHost() {
    if (palette_) delete palette_;
}

void PaletteHost::sync() {
    const bool open = navigation_.paletteOpen();
    if (open && !palette_) {
        palette_ = new CommandPalette(*paletteModel_, this);
        palette_->setObjectName("CommandPalette");
        resizeEvent(nullptr);
        palette_->show();
    } else if (!open && palette_) {
        palette_->hide();
        palette_->deleteLater();
        palette_.clear();
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    setVisible(open);
    if (open) raise();
    update();
}

void PaletteHost::resizeEvent(QResizeEvent*) {
    if (!palette_) return;
    const QSize s = palette_->sizeHint().boundedTo(QSize(width() - 40, height() - 110));
    palette_->setGeometry((width() - s.width()) / 2, 90, s.width(), s.height());
}

void PaletteHost::paintEvent(QPaintEvent*) {
    if (!navigation_.paletteOpen()) return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.18)));
}

void PaletteHost::mousePressEvent(QMouseEvent* event) {
    navigation_.setPaletteOpen(false);
    event->accept();
}

}  // namespace corvane
