#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lexora {

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    for (auto &[fd, client] : clients_)
        ::close(fd);
    clients_.clear();
    if (serverFd_ >= 0) {
        delete serverNotifier_;
        ::close(serverFd_);
        // Still under our lock: the socket is ours to take away.
        ::unlink(QFile::encodeName(SocketPath()).constData());
    }
    if (lockFd_ >= 0)
        ::close(lockFd_); // the kernel drops the lock with the descriptor (also after a crash)
}

namespace {

// The user id of the process at the other end of a local socket; -1 when unknown.
long PeerUid(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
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

namespace {

// A Unix socket address for path; false when the path does not fit.
bool SocketAddress(const QByteArray &path, sockaddr_un *address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), std::size_t(path.size()));
    return true;
}

// Milliseconds left of timeoutMs since clock started, at least 0.
int Left(const QElapsedTimer &clock, int timeoutMs) {
    return static_cast<int>(std::max<qint64>(0, timeoutMs - clock.elapsed()));
}

// Waits for events on fd; false on a time-out or an error.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int n;
    do
        n = ::poll(&p, 1, timeoutMs);
    while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & (events | POLLHUP | POLLERR));
}

} // namespace

// One connected client: what it sent so far, and the notifier that says when it sends more.
struct SingleInstance::Client {
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray pending;
};

void SingleInstance::Listen(std::function<void(int message)> handler) {
    if (SocketPath().isEmpty() || serverFd_ >= 0)
        return;
    const QByteArray path = QFile::encodeName(SocketPath());
    sockaddr_un address{};
    if (!SocketAddress(path, &address)) {
        std::fprintf(stderr, "lexora: the single-instance socket path is too long: %s\n", path.constData());
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    // We hold the lock, so a socket left there is a dead instance's.
    ::unlink(path.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 8) != 0) {
        std::fprintf(stderr, "lexora: cannot listen on %s: %s\n", path.constData(), std::strerror(errno));
        ::close(fd);
        return;
    }
    serverFd_ = fd;
    handler_ = std::move(handler);
    serverNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(serverNotifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
}

void SingleInstance::Accept() {
    for (;;) {
        const int fd = ::accept4(serverFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return; // EAGAIN: no one else waits; anything else: the next connection tries again
        // Only this user's own processes may hand over a message.
        if (PeerUid(fd) != static_cast<long>(::getuid())) {
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(client->notifier.get(), &QSocketNotifier::activated, this, [this, fd] { Serve(fd); });
        clients_[fd] = std::move(client);
    }
}

void SingleInstance::Serve(int fd) {
    auto found = clients_.find(fd);
    if (found == clients_.end())
        return;
    Client &client = *found->second;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            client.pending.append(buffer, static_cast<qsizetype>(n));
            // A line that never ends is a client to drop, not data to keep.
            const qsizetype end = client.pending.indexOf('\n');
            if ((end < 0 && client.pending.size() > kMaxLine) || end > kMaxLine)
                return Drop(fd);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return Drop(fd); // the client closed its end, or the connection failed
    }
    qsizetype end;
    while ((end = client.pending.indexOf('\n')) >= 0) {
        if (end > kMaxLine)
            return Drop(fd);
        const QByteArray line = client.pending.left(end);
        client.pending.remove(0, end + 1);
        bool ok = false;
        const int message = line.trimmed().toInt(&ok);
        if (ok && handler_)
            handler_(message);
        // Like a sent message: the answer goes back once it has been handled.
        [[maybe_unused]] ssize_t written = ::send(fd, "0\n", 2, MSG_NOSIGNAL);
        if (clients_.find(fd) == clients_.end())
            return; // the handler ended the instance's listening meanwhile
    }
}

void SingleInstance::Drop(int fd) {
    auto found = clients_.find(fd);
    if (found == clients_.end())
        return;
    found->second->notifier->setEnabled(false);
    // The notifier is still delivering this very signal: it goes once control is back in the loop.
    found->second->notifier.release()->deleteLater();
    clients_.erase(found);
    ::close(fd);
}

SingleInstance::HandOff SingleInstance::SendToRunningInstance(int message, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    if (SocketPath().isEmpty())
        return HandOff::NoInstance;
    sockaddr_un address{};
    if (!SocketAddress(QFile::encodeName(SocketPath()), &address))
        return HandOff::Failed;
    int fd = -1;
    // The running instance may still be starting and not listen yet: try again for a while.
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return HandOff::Failed;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        const int error = errno;
        ::close(fd);
        if (error != ENOENT && error != ECONNREFUSED && error != EAGAIN && error != EINTR)
            return HandOff::Failed;
        if (clock.elapsed() >= timeoutMs)
            return HandOff::NoInstance;
        QThread::msleep(50);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The lock's folder is ours alone, so the listener should be ours; check it anyway.
    if (PeerUid(fd) != static_cast<long>(::getuid()))
        return HandOff::Failed;
    const QByteArray line = QByteArray::number(message) + "\n";
    if (::send(fd, line.constData(), std::size_t(line.size()), MSG_NOSIGNAL) != line.size())
        return HandOff::Failed;
    // The answer comes once the running instance has handled the message.
    char answer[kMaxLine];
    if (!WaitFor(fd, POLLIN, std::max(100, Left(clock, timeoutMs))))
        return HandOff::Failed;
    ssize_t n;
    do
        n = ::read(fd, answer, sizeof answer);
    while (n < 0 && errno == EINTR);
    return n > 0 ? HandOff::Delivered : HandOff::Failed;
}

} // namespace lexora
