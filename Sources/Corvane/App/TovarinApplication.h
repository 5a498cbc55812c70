#pragma once
// The application object of the tovarin executable: Qt's, with event delivery open to the layout
// timing of the developer tools (one flag test per event while that is off, none in a build without
// them).

#include <QApplication>

namespace corvane {

class TovarinApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace corvane
