#pragma once

#include <QObject>

class QSocketNotifier;

namespace Core
{

// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) quit the program the way a
// close of its window does, so that a running mosr is ended, the private project goes and the
// options are kept. The handler only notes the signal and writes a byte into a socket pair; a
// notifier on the GUI thread turns that byte into Sig_QuitRequested. Once one of them has come,
// the signals have their default action again: a second one ends the program at once.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    // Listens on the socket pair; the handlers must be installed already.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // Installs the handlers once, before any thread starts. A signal that the caller ignores
    // (SIGHUP under nohup) stays ignored.
    static bool Install();
    // The first of the signals that came, 0 while none did; any thread may ask.
    static int Received();

signals:
    void Sig_QuitRequested(int signal);

private slots:
    void OnSignalPending();

private:
    QSocketNotifier* notifier = nullptr;
};

} // namespace Core
