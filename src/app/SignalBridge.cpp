#include "app/SignalBridge.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace lexora::SignalBridge {
namespace {

int g_fds[2] = {-1, -1};
bool g_requested = false;

// After a termination signal every dialog that still opens (the start-up shows its boxes one after
// another) is closed as soon as it shows.
class DialogCloser final : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<QDialog *>(watched))
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
};

void OnSignal(int) {
    char c = 1;
    // Only async-signal-safe work here: wake the event loop.
    [[maybe_unused]] ssize_t n = ::write(g_fds[0], &c, 1);
}

} // namespace

bool TerminationRequested() {
    return g_requested;
}

void QuitOnTermination() {
    if (g_fds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(g_fds[1], &c, 1);
        if (!g_requested)
            QCoreApplication::instance()->installEventFilter(new DialogCloser(QCoreApplication::instance()));
        g_requested = true;
        // A message box of the start-up runs before the main event loop, which a quit would not reach:
        // close every modal box, then end the loop if it runs.
        for (int guard = 0; guard < 16; ++guard) {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                break;
            dialog->reject();
        }
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &sa, nullptr);
}

} // namespace lexora::SignalBridge
