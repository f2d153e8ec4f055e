#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lexora {

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
    if (lockFd_ >= 0)
        ::close(lockFd_); // the kernel drops the lock with the descriptor (also after a crash)
}

// "$XDG_RUNTIME_DIR/ZAZ V2.0", or in the temporary folder with the user id in the name.
QString SingleInstance::BasePath() {
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!dir.isEmpty() && QDir(dir).exists())
        return dir + "/" + kName;
    return QDir::tempPath() + "/" + kName + "-" + QString::number(::getuid());
}

QString SingleInstance::LockPath() const { return BasePath() + ".lock"; }

QString SingleInstance::SocketPath() const { return BasePath(); }

bool SingleInstance::TryLock() {
    QByteArray path = LockPath().toLocal8Bit();
    lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0)
        return true; // without a lock file we cannot tell: run, as a start that cannot make its mutex does
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
        return false;
    }
    return true;
}

void SingleInstance::Listen(std::function<void(int message)> handler) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket left there is a dead instance's.
    QLocalServer::removeServer(SocketPath());
    server_->listen(SocketPath());
    connect(server_, &QLocalServer::newConnection, this, [this, handler] {
        while (QLocalSocket *socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [socket, handler] {
                while (socket->canReadLine()) {
                    bool ok = false;
                    int message = socket->readLine().trimmed().toInt(&ok);
                    if (ok)
                        handler(message);
                    // Like a sent message: the answer goes back once it has been handled.
                    socket->write("0\n");
                    socket->flush();
                }
            });
        }
    });
}

SingleInstance::HandOff SingleInstance::SendToRunningInstance(int message, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    // The running instance may still be starting and not listen yet: try again for a while.
    for (;;) {
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(200))
            break;
        QLocalSocket::LocalSocketError error = socket.error();
        socket.abort();
        if (error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError &&
            error != QLocalSocket::SocketTimeoutError)
            return HandOff::Failed;
        if (clock.elapsed() >= timeoutMs)
            return HandOff::NoInstance;
        QThread::msleep(50);
    }
    socket.write(QByteArray::number(message) + "\n");
    if (!socket.waitForBytesWritten(timeoutMs))
        return HandOff::Failed;
    int left = static_cast<int>(std::max<qint64>(100, timeoutMs - clock.elapsed()));
    if (!socket.canReadLine() && !socket.waitForReadyRead(left))
        return HandOff::Failed;
    socket.disconnectFromServer();
    return HandOff::Delivered;
}

} // namespace lexora
