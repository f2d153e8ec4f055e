#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexora {

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
    if (lockFd_ >= 0)
        ::close(lockFd_); // the kernel drops the lock with the descriptor (also after a crash)
}

namespace {

// The user id of the process at the other end of a local socket; -1 when unknown.
long PeerUid(qintptr fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return -1;
    return static_cast<long>(cred.uid);
}

// A folder no other user can have put there or can write into.
bool IsPrivateFolder(const QByteArray &path, QString *why) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        *why = QString::fromLocal8Bit(path) + ": " + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QString::fromLocal8Bit(path) + " is not a folder";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *why = QString::fromLocal8Bit(path) + " belongs to user " + QString::number(st.st_uid);
        return false;
    }
    if ((st.st_mode & 0777) != 0700) {
        *why =
            QString::fromLocal8Bit(path) + " has mode " + QString::number(st.st_mode & 0777, 8) + ", not 700";
        return false;
    }
    if (::access(path.constData(), W_OK | X_OK) != 0) {
        *why = QString::fromLocal8Bit(path) + " is not writable";
        return false;
    }
    return true;
}

} // namespace

QString SingleInstance::Folder(const QString &runtimeDir, const QString &tempDir, QString *why) {
    QString ignored;
    QString &reason = why ? *why : ignored;
    if (!runtimeDir.isEmpty() && QDir::isAbsolutePath(runtimeDir) &&
        IsPrivateFolder(QFile::encodeName(runtimeDir), &reason))
        return runtimeDir;
    QString dir = tempDir + "/lexora-" + QString::number(::getuid());
    QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        reason = dir + ": " + QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    // Made just now or found: either way only a plain folder of ours, closed to others, will do.
    if (!IsPrivateFolder(path, &reason))
        return {};
    return dir;
}

QString SingleInstance::BasePath() {
    static const QString base = [] {
        QString why;
        QString dir = Folder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(), &why);
        if (dir.isEmpty()) {
            std::fprintf(stderr,
                         "lexora: no private folder for the single-instance lock (%s); running without it\n",
                         why.toLocal8Bit().constData());
            return QString();
        }
        return dir + "/" + kName;
    }();
    return base;
}

QString SingleInstance::LockPath() const {
    return BasePath().isEmpty() ? QString() : BasePath() + ".lock";
}

QString SingleInstance::SocketPath() const {
    return BasePath();
}

bool SingleInstance::TryLock() {
    if (LockPath().isEmpty())
        return true;
    QByteArray path = QFile::encodeName(LockPath());
    lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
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
    if (SocketPath().isEmpty())
        return;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket left there is a dead instance's.
    QLocalServer::removeServer(SocketPath());
    server_->listen(SocketPath());
    connect(server_, &QLocalServer::newConnection, this, [this, handler] {
        while (QLocalSocket *socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Only this user's own processes may hand over a message.
            if (PeerUid(socket->socketDescriptor()) != static_cast<long>(::getuid())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, socket, [socket, handler] {
                while (socket->canReadLine()) {
                    QByteArray line = socket->readLine(kMaxLine + 2);
                    if (!line.endsWith('\n')) {
                        socket->abort();
                        return;
                    }
                    bool ok = false;
                    int message = line.trimmed().toInt(&ok);
                    if (ok)
                        handler(message);
                    // Like a sent message: the answer goes back once it has been handled.
                    socket->write("0\n");
                    socket->flush();
                }
                // A line that never ends is a client to drop, not data to keep.
                if (socket->bytesAvailable() > kMaxLine)
                    socket->abort();
            });
        }
    });
}

SingleInstance::HandOff SingleInstance::SendToRunningInstance(int message, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    if (SocketPath().isEmpty())
        return HandOff::NoInstance;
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
    // The lock's folder is ours alone, so the listener should be ours; check it anyway.
    if (PeerUid(socket.socketDescriptor()) != static_cast<long>(::getuid())) {
        socket.abort();
        return HandOff::Failed;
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
