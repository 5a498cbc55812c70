#pragma once
// The onboarding's title: the application's name uncovered by a soft left-to-right wipe while it rises
// into place, then, a few seconds on, the line "by Quenmoor" coming into focus. The sequence plays once
// per process: a title made again (the welcome step entered again), a scripted run or less motion shows
// it complete at once, and a title hidden before the end jumps to the end.
//
// The sequence is a pure function of the time since the title was shown (`at`); the widget only asks
// it on every frame, so a test can read any moment of it.

#include <QElapsedTimer>
#include <QWidget>

class QTimer;

namespace corvane {

class IntroTitle final : public QWidget {
public:
    // The state of the sequence `seconds` after the title was shown: each part's progress, 0…1.
    struct Frame {
        double name = 0;
        double byline = 0;
        bool operator==(const Frame&) const = default;
    };
    static constexpr double nameDelay = 0.35;
    static constexpr double nameDuration = 0.9;
    static constexpr double bylineDelay = 4.25;  // counted from the start of the name's reveal
    static constexpr double bylineDuration = 0.8;
    static Frame at(double seconds);
    static constexpr double length = nameDelay + bylineDelay + bylineDuration;

    // `animate` false (a scripted run): always complete.
    explicit IntroTitle(bool animate, QWidget* parent = nullptr);

    const Frame& frame() const { return frame_; }
    // The name it reveals.
    static QString name();
    bool playing() const;
    // Whether the sequence was played in this process; tests set it back.
    static bool played();
    static void setPlayed(bool played);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    void finish();
    bool animate_;
    Frame frame_;
    QTimer* timer_;
    QElapsedTimer clock_;
};

}  // namespace corvane
