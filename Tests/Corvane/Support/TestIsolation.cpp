#include "Support/TestIsolation.h"

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>
#include <QWindow>
#include <ctime>
#include <optional>

#include "CorvaneTheme/Appearance.h"
#include "Corvane/Probe/DevProbe.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "Corvane/Views/Components/FocusRing.h"

namespace corvane::testing {
namespace {

// Far outside every screen, so no window shown later finds the pointer over it.
constexpr QPoint kPointerAway(-20000, -20000);

class TestIsolation final : public ::testing::EmptyTestEventListener {
public:
    TestIsolation()
        : style_(QApplication::style()->name()),
          palette_(QApplication::palette()),
          font_(QApplication::font()),
          styleSheet_(qApp->styleSheet()),
          locale_(QLocale()),
          zone_(qgetenv("TZ")),
          zoneSet_(qEnvironmentVariableIsSet("TZ")),
          reducedMotion_(ReduceMotion::enabled()) {
#if TOVARIN_DEV_TOOLS
        step_ = DebugSnapshots::stepName();
#endif
        QCursor::setPos(kPointerAway);
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        // A test that built the main window left the ring following focus: a later test's focused
        // control would be drawn ringed.
        FocusRing::uninstall();
        closeWindows();
        clearPointerAndFocus();
        restoreLooksAndSettings();
        quietHangDetector();
        // Widgets a closed window deletes, and deleteLater calls of the test, go now rather than
        // during the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private:
    static void closeWindows() {
        QToolTip::hideText();
        // A popup closes on its own close call; a second round catches one a closing popup opened.
        for (int round = 0; round < 2; ++round)
            while (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
                if (QApplication::activePopupWidget() == popup) popup->hide();
            }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->close();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->hide();  // one that refused to close
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible()) w->hide();
    }

    static void clearPointerAndFocus() {
        QCursor::setPos(kPointerAway);
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        QApplication::setActiveWindow(nullptr);
        if (QGuiApplication::overrideCursor())
            while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    }

    // An in-process scripted run leaves the hang detector on, counting under its own steps, for the
    // rest of the process: the next test starts with it off, its counts empty and the step name as it was.
    void quietHangDetector() const {
#if TOVARIN_DEV_TOOLS
        HangDetector::setEnabled(false);
        HangDetector::clearCounts();
        DebugSnapshots::setStepName(step_);
#endif
    }

    void restoreLooksAndSettings() const {
        if (QApplication::style()->name() != style_)
            if (QStyle* style = QStyleFactory::create(style_)) QApplication::setStyle(style);
        if (qApp->styleSheet() != styleSheet_) qApp->setStyleSheet(styleSheet_);
        if (QApplication::palette() != palette_) QApplication::setPalette(palette_);
        if (QApplication::font() != font_) QApplication::setFont(font_);
        QLocale::setDefault(locale_);
        // Days, hours and shots are read in the run's one zone.
        if (qEnvironmentVariableIsSet("TZ") != zoneSet_ || qgetenv("TZ") != zone_) {
            if (zoneSet_) qputenv("TZ", zone_);
            else qunsetenv("TZ");
            ::tzset();
        }
        AppearanceState::shared().setForced(std::nullopt);
        ReduceMotion::setDesktopAnimations(true);
        ReduceMotion::setEnabled(reducedMotion_);
    }

    QString style_;
    QPalette palette_;
    QFont font_;
    QString styleSheet_;
    QLocale locale_;
    QByteArray zone_;
    bool zoneSet_;
    bool reducedMotion_;
    std::string step_;
};

}  // namespace

void isolateEveryTest() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestIsolation);
}

}  // namespace corvane::testing
