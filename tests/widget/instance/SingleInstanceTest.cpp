// Where the single-instance lock and socket live when the runtime folder is missing or not private, a
// client that sends a line without end, and a second start handing its message over.

#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using lexora::SingleInstance;

namespace {

// lstat reports a symbolic link as a link rather than as its target, and a failed call gives 0,
// for which S_ISDIR is false.
mode_t ModeOf(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// mkdir's mode is masked by the umask, so chmod afterwards sets the exact bits, including 0777 and
// the sticky 01777.
QString MakeFolder(const QString &path, mode_t mode) {
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

} // namespace

// Every unusable runtime value (empty, missing, relative, open, group-readable or a file) falls
// back to tmp/lexora-<uid>, which is created as a directory with mode 0700.
TEST(SingleInstanceFolder, RuntimeFolderIsUsedOnlyWhenPrivate) {
    QTemporaryDir scratch;
    const QString tmp = scratch.path();
    const QString own = tmp + "/lexora-" + QString::number(::getuid());
    const QString good = MakeFolder(tmp + "/run-good", 0700);
    struct Case {
        const char *what;
        QString runtime;
    } cases[] = {
        {"unset", ""},
        {"missing", tmp + "/no-such-folder"},
        {"relative", "run-good"},
        {"open to others", MakeFolder(tmp + "/run-open", 0777)},
        {"readable by the group", MakeFolder(tmp + "/run-group", 0750)},
        {"a file",
         [&] {
             QFile f(tmp + "/run-file");
             f.open(QIODevice::WriteOnly);
             return f.fileName();
         }()},
    };
    for (const auto &c : cases) {
        QString why;
        EXPECT_EQ(SingleInstance::Folder(c.runtime, tmp, &why), own) << c.what;
        EXPECT_EQ(ModeOf(own) & 07777, 0700u) << c.what;
        EXPECT_TRUE(S_ISDIR(ModeOf(own))) << c.what;
    }
    // A private folder that exists is used exactly as given.
    EXPECT_EQ(SingleInstance::Folder(good, tmp), good);
    if (::getuid() == 0) { // only root can hand a folder to another user
        const QString foreign = MakeFolder(tmp + "/run-foreign", 0700);
        // Only root can chown; 65534 is used as an owner other than the test's user.
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        EXPECT_EQ(SingleInstance::Folder(foreign, tmp), own);
    }
}

// Here the fallback path itself was prepared badly, so Folder returns an empty string and why must
// contain the matching reason.
TEST(SingleInstanceFolder, PrivateFolderPutThereByAnotherIsRefused) {
    struct Case {
        const char *what;
        std::function<void(const QString &)> prepare;
        const char *reason;
    } cases[] = {
        {"open to others", [](const QString &p) { MakeFolder(p, 0777); }, "has mode 777"},
        {"sticky and open", [](const QString &p) { MakeFolder(p, 01777); }, "has mode"},
        {"a symbolic link to a private folder",
         [](const QString &p) {
             MakeFolder(p + "-target", 0700);
             ::symlink(QFile::encodeName(p + "-target").constData(), QFile::encodeName(p).constData());
         },
         "is not a folder"},
        {"a file",
         [](const QString &p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
         },
         "is not a folder"},
        {"another user's",
         [](const QString &p) {
             MakeFolder(p, 0700);
             if (::getuid() == 0) [[maybe_unused]]
                 int r = ::chown(QFile::encodeName(p).constData(), 65534, 65534);
         },
         "belongs to user 65534"},
    };
    for (const auto &c : cases) {
        // Without root the folder cannot be given to another user, so that case is skipped.
        if (std::string(c.what) == "another user's" && ::getuid() != 0)
            continue;
        QTemporaryDir scratch;
        const QString own = scratch.path() + "/lexora-" + QString::number(::getuid());
        c.prepare(own);
        QString why;
        EXPECT_EQ(SingleInstance::Folder("", scratch.path(), &why), QString()) << c.what;
        EXPECT_TRUE(why.contains(c.reason)) << c.what << ": " << why.toStdString();
    }
}

// A client that sends 1 MiB (1 << 20 bytes) with no newline is disconnected, and its data never
// reaches the handler.
TEST(SingleInstanceSocket, ALineWithoutEndDropsTheClient) {
    QTemporaryDir runtime;
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleInstance instance;
    ASSERT_TRUE(instance.TryLock());
    // XDG_RUNTIME_DIR was set to a private temporary folder just above, so the socket must be
    // placed inside it.
    ASSERT_TRUE(instance.SocketPath().startsWith(runtime.path())) << instance.SocketPath().toStdString();
    std::vector<int> handled;
    instance.Listen([&](int message) { handled.push_back(message); });

    QLocalSocket greedy;
    greedy.connectToServer(instance.SocketPath());
    ASSERT_TRUE(greedy.waitForConnected(2000));
    QSignalSpy dropped(&greedy, &QLocalSocket::disconnected);
    greedy.write(QByteArray(1 << 20, 'x'));
    EXPECT_TRUE(dropped.wait(5000));
    EXPECT_TRUE(handled.empty());

    // A proper client is still served, and a line just over the limit is refused like an endless one.
    QLocalSocket good;
    good.connectToServer(instance.SocketPath());
    ASSERT_TRUE(good.waitForConnected(2000));
    good.write("2029\n");
    // The server reads from the event loop, so QTRY spins it until the handler has run.
    QTRY_COMPARE_WITH_TIMEOUT(handled.size(), std::size_t{1}, 5000);
    EXPECT_EQ(handled.front(), 2029);
    QLocalSocket longLine;
    longLine.connectToServer(instance.SocketPath());
    ASSERT_TRUE(longLine.waitForConnected(2000));
    QSignalSpy longDropped(&longLine, &QLocalSocket::disconnected);
    // kMaxLine + 8 digits followed by a newline is over the limit even though the line ends, and
    // it is dropped just like the endless line.
    longLine.write(QByteArray(SingleInstance::kMaxLine + 8, '1') + "\n");
    EXPECT_TRUE(longDropped.wait(5000));
    EXPECT_EQ(handled.size(), 1u);
}

// The hand-off runs in both directions: the second start sends a number, and the first confirms it
// handled it.
TEST(SingleInstanceSocket, ASecondStartHandsItsMessageOverAndHearsItWasHandled) {
    QTemporaryDir runtime;
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleInstance second;
    // Nothing listens yet: the second start gives up after its time-out and says so.
    EXPECT_EQ(second.SendToRunningInstance(2029, 200), SingleInstance::HandOff::NoInstance);

    std::vector<int> handled;
    {
        SingleInstance first;
        ASSERT_TRUE(first.TryLock());
        // While the first instance holds the lock, a second TryLock fails.
        EXPECT_FALSE(second.TryLock());
        first.Listen([&](int message) { handled.push_back(message); });
        // The second start blocks on its answer, which the first gives from its event loop.
        std::atomic<int> outcome{-1};
        // The send runs on its own thread because it blocks waiting for the answer, which the
        // first instance gives only while QTRY spins the main thread's event loop.
        std::thread client([&] { outcome = static_cast<int>(second.SendToRunningInstance(2029, 3000)); });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.load() != -1, 5000);
        client.join();
        EXPECT_EQ(outcome.load(), static_cast<int>(SingleInstance::HandOff::Delivered));
        EXPECT_EQ(handled, std::vector<int>{2029});
    }
    // The first instance has ended: its socket is gone with it, and so is its lock.
    EXPECT_FALSE(QFile::exists(second.SocketPath()));
    EXPECT_EQ(second.SendToRunningInstance(2029, 200), SingleInstance::HandOff::NoInstance);
    EXPECT_TRUE(second.TryLock());
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no event loop, so they are listed before QCoreApplication is
    // created.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // QLocalSocket, QSignalSpy::wait and the QTRY macros need a QCoreApplication to run their
    // event loop.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
