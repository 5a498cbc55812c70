#pragma once
// The height move of a widget that folds or unfolds: a short ease-out from the height it had to the
// height its new contents ask for, at once while motion is reduced or nobody sees the widget. The
// contents switch at once; while the height moves, the widget reports the animated height as its size
// hint and height-for-width, and no more than that as its minimum, so its parent layout is never
// forced larger, and what does not fit yet is clipped.
//
// The owner routes its three size queries through `sizeHint`, `minimumSizeHint` and `heightForWidth`
// below, and calls `changed(from)` right after changing its contents.

#include <QObject>
#include <QSize>
#include <functional>
#include <optional>

class QVariantAnimation;
class QWidget;

namespace corvane {

class FoldHeight final : public QObject {
public:
    static constexpr int durationMs = 180;

    explicit FoldHeight(QWidget* owner);

    // The contents changed while the owner was `from` high: moves to the new natural height.
    void changed(int from);
    // Ends a running move; the owner takes its natural height.
    void stop();
    // The running move; none at rest.
    QVariantAnimation* running() const;

    QSize sizeHint(QSize natural) const;
    QSize minimumSizeHint(QSize natural) const;
    // `natural` is the owner's own answer, asked only at rest.
    int heightForWidth(const std::function<int()>& natural) const;

private:
    QWidget* owner_;
    QVariantAnimation* move_ = nullptr;
    std::optional<int> height_;
};

}  // namespace corvane
