#pragma once
// One Lexora per user and desktop: the first start holds a lock for its whole life and listens on a
// local socket; a later start finds the lock taken, hands the running instance message 2029 over the
// socket, waits for its answer and ends.

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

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

    // Empty when no safe folder was found (see Folder): the start then runs without a lock.
    QString LockPath() const;
    QString SocketPath() const;

    // Where the lock and the socket live: $XDG_RUNTIME_DIR when it is a folder of this user's alone
    // (owned by the user, mode 0700, writable); else a private folder "lexora-<uid>" in tempDir, created
    // with mode 0700 and refused when it is not a plain folder of this user's with that mode. Empty when
    // neither is usable; `why` then says why.
    static QString Folder(const QString &runtimeDir, const QString &tempDir, QString *why = nullptr);

    // The longest line a client may send before it is dropped.
    static constexpr int kMaxLine = 64;

  private:
    struct Client;
    static QString BasePath();
    void Accept();
    void Serve(int fd);
    void Drop(int fd);

    int lockFd_ = -1;
    int serverFd_ = -1;
    QSocketNotifier *serverNotifier_ = nullptr;
    std::function<void(int message)> handler_;
    std::map<int, std::unique_ptr<Client>> clients_; // by descriptor
};

} // namespace lexora
