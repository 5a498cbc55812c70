#pragma once
// A session's live state as a coloured dot whose halo pulses while the agent works; a writing Claude Code
// session shows the spark instead. The pulse runs only while somebody can see the dot.

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/SessionParts.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace corvane {

class AnimationGate;
class ClaudeSpark;

namespace LiveDotLook {
inline constexpr double frameRatio = 2.6;  // a dot's frame over its size: the room its halo grows into
QColor color(ludrel::LiveState state);  // idle is transparent
bool pulses(ludrel::LiveState state);   // running and waiting
double period(ludrel::LiveState state); // seconds per pulse: 1.3 running, 2.2 otherwise
QString text(ludrel::LiveState state);  // the tip and accessibility text
// The dot (and, at `phase` in 0..1 of a pulse, its halo) centred in `frame`. A phase below 0 draws no halo.
void paint(QPainter& p, const QRectF& frame, ludrel::LiveState state, double size, double phase = -1);
}  // namespace LiveDotLook

class LiveDot final : public QWidget {
    Q_OBJECT
public:
    LiveDot(ludrel::LiveState state, double size, std::optional<ludrel::AgentID> agent = std::nullopt,
            QWidget* parent = nullptr);
    void setState(ludrel::LiveState state);
    ludrel::LiveState state() const { return state_; }
    bool pulsing() const;            // the pulse animation is installed and running
    bool showsSpark() const { return spark_ != nullptr; }
    double pulsePeriod() const;      // seconds of the installed pulse, 0 when none
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void apply();
    void updateAnimation();
    ludrel::LiveState state_;
    double size_;
    std::optional<ludrel::AgentID> agent_;
    ClaudeSpark* spark_ = nullptr;
    QVariantAnimation* pulse_;
    AnimationGate* gate_;
    double phase_ = -1;
};

}  // namespace corvane
