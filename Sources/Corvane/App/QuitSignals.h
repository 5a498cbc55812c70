#pragma once
// SIGTERM, SIGINT and SIGHUP end the application through its normal quit path (the index is saved, the
// single-instance socket closed) instead of killing it where it stands. The handler only writes the
// signal's number into a pipe; the event loop reads it and asks the application to quit.

#include <QObject>

class QSocketNotifier;

namespace corvane {

class QuitSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for the life of `parent` (the application); false when the pipe or a
    // handler could not be set up (the signals then keep their default action).
    static bool install(QObject* parent);

Q_SIGNALS:
    void received(int signal);

private:
    explicit QuitSignals(QObject* parent);
    void drain();
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace corvane
