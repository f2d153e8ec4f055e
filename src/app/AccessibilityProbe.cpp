/*
 * Finds out whether the accessibility bus answers without letting a stuck bus block the caller. A
 * forked child does the blocking D-Bus calls and writes one line per stage into a pipe: "session",
 * then "bus ADDRESS", or "fail WHY" at whichever stage stops it. The parent reads that pipe only
 * until a complete final line arrives or the deadline passes. It then kills and reaps the child
 * and turns the lines it received into the result.
 */
#include "app/AccessibilityProbe.h"

#include <dbus/dbus.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lexora {
namespace {

void Say(int fd, const std::string &line) {
    std::string text = line + "\n";
    [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
}

// A method call that must come back within the time-out; false on an error or no answer.
bool Call(DBusConnection *c, DBusMessage *call, int timeoutMs, std::string *text) {
    if (!call)
        return false;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(c, call, timeoutMs, &error);
    // The call message is always released here, so callers pass a freshly made message and must
    // not use it afterwards.
    dbus_message_unref(call);
    bool ok = reply != nullptr;
    if (reply && text) {
        const char *s = nullptr;
        // When text is asked for, the reply must carry a non-empty string, so an empty address
        // counts as no answer.
        ok = dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &s, DBUS_TYPE_INVALID) && s && *s;
        if (ok)
            *text = s;
    }
    if (reply)
        dbus_message_unref(reply);
    dbus_error_free(&error);
    return ok;
}

// The child: one line per stage reached ("session", then "bus ADDRESS"), or "fail WHY".
[[noreturn]] void Probe(int fd, int timeoutMs) {
    DBusError error;
    dbus_error_init(&error);
    std::string address;
    // A given address skips the session bus, yet "session" is still written so that sessionAnswers
    // reads true.
    if (const char *env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env) {
        address = env;
        Say(fd, "session");
    } else {
        DBusConnection *session = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        if (!session) {
            Say(fd, std::string("fail no session bus: ") + (error.message ? error.message : "?"));
            // _exit ends the forked copy without running exit handlers it inherited from the
            // parent.
            _exit(1);
        }
        Say(fd, "session");
        if (!Call(session,
                  dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
                  timeoutMs, &address)) {
            Say(fd, "fail the session bus knows no accessibility bus");
            _exit(1);
        }
    }
    DBusConnection *bus = dbus_connection_open_private(address.c_str(), &error);
    // The connection counts only once registration on the bus has also succeeded.
    if (!bus || !dbus_bus_register(bus, &error)) {
        Say(fd, "fail cannot connect to the accessibility bus " + address);
        _exit(1);
    }
    if (!Call(bus,
              dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus.Peer", "Ping"),
              timeoutMs, nullptr)) {
        Say(fd, "fail the accessibility bus does not answer");
        _exit(1);
    }
    Say(fd, "bus " + address);
    _exit(0);
}

} // namespace

AccessibilityBus ProbeAccessibilityBus(std::chrono::milliseconds limit) {
    AccessibilityBus result;
    int fds[2];
    // With O_CLOEXEC, neither end of the pipe outlives an exec in some other child.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.why = std::strerror(errno);
        return result;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        result.why = std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // Probe never returns, so the child never reaches the parent's code below.
        Probe(fds[1], static_cast<int>(limit.count()));
    }
    ::close(fds[1]);
    // Each call in the child may take the whole limit, so this deadline is what caps the probe as
    // a whole.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string said;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buffer[512];
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        said.append(buffer, static_cast<std::size_t>(n));
        // Stops once a final line is complete. For example, "session\nbus unix:a" keeps reading,
        // while "session\nbus unix:abc\n" breaks. A "fail " at the very start covers a failure
        // before "session" was written.
        if (said.find("\nbus ") != std::string::npos || said.find("\nfail ") != std::string::npos ||
            said.rfind("fail ", 0) == 0) {
            if (said.back() == '\n')
                break;
        }
    }
    ::close(fds[0]);
    ::kill(pid, SIGKILL); // stuck in a call, or done: either way it goes now
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    std::size_t start = 0;
    // Only lines ending in a newline are read, so a line cut off by the deadline is ignored.
    for (std::size_t end; (end = said.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = said.substr(start, end - start);
        if (line == "session") {
            result.sessionAnswers = true;
        } else if (line.rfind("bus ", 0) == 0) {
            result.answers = true;
            result.address = line.substr(4);
        } else if (line.rfind("fail ", 0) == 0) {
            result.why = line.substr(5);
        }
    }
    // For example, only "session\n" received before the deadline gives "the accessibility bus did
    // not answer in time".
    if (!result.answers && result.why.empty())
        result.why = result.sessionAnswers ? "the accessibility bus did not answer in time"
                                           : "the session bus did not answer in time";
    return result;
}

} // namespace lexora
