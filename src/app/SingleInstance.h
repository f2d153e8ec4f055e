#pragma once
// One Lexora per user and desktop: the first start holds a lock for its whole life and listens on a
// local socket; a later start finds the lock taken, hands the running instance message 2029 over the
// socket, waits for its answer and ends.

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace lexora {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // The name of the lock and of the socket.
    static constexpr const char *kName = "ZAZ V2.0";

    SingleInstance();
    ~SingleInstance() override;

    // Takes the lock without waiting. False when another instance holds it.
    bool TryLock();

    // First instance: listens for hand-offs; each one calls handler with the message number.
    void Listen(std::function<void(int message)> handler);

    enum class HandOff { Delivered, NoInstance, Failed };
    // Second start: sends the message to the running instance and waits (up to timeoutMs) for it to
    // have been handled.
    HandOff SendToRunningInstance(int message, int timeoutMs = 1500);

    QString LockPath() const;
    QString SocketPath() const;

private:
    static QString BasePath();
    int lockFd_ = -1;
    QLocalServer *server_ = nullptr;
};

} // namespace lexora
