#pragma once
// Small owners for libdbus objects, and the session bus's accessibility launcher, shared by the
// engine's accessibility client and its accessibility switch.

#include <cstring>
#include <dbus/dbus.h>
#include <string>

namespace lexora::capture {

// The session bus's launcher of the accessibility bus.
inline constexpr const char *kBusLauncher = "org.a11y.Bus";
inline constexpr const char *kBusLauncherPath = "/org/a11y/bus";

class DBusErrorOwner final {
  public:
    DBusErrorOwner() { dbus_error_init(&e); }
    ~DBusErrorOwner() { dbus_error_free(&e); }
    DBusErrorOwner(const DBusErrorOwner &) = delete;
    DBusErrorOwner &operator=(const DBusErrorOwner &) = delete;
    DBusError e;
    bool Is(const char *name) const { return dbus_error_is_set(&e) && std::strcmp(e.name, name) == 0; }
};

struct MessageOwner final {
    DBusMessage *m;
    explicit MessageOwner(DBusMessage *message) : m(message) {}
    ~MessageOwner() {
        if (m)
            dbus_message_unref(m);
    }
    MessageOwner(const MessageOwner &) = delete;
    MessageOwner &operator=(const MessageOwner &) = delete;
};

// A private connection to the session bus, closed when this goes; null (and why) when there is none.
// It never ends the process when the bus goes away.
class SessionBus final {
  public:
    explicit SessionBus(std::string &why) {
        DBusErrorOwner error;
        c_ = dbus_bus_get_private(DBUS_BUS_SESSION, &error.e);
        if (!c_) {
            why =
                std::string("no session bus: ") + (dbus_error_is_set(&error.e) ? error.e.message : "unknown");
            return;
        }
        dbus_connection_set_exit_on_disconnect(c_, FALSE);
    }
    ~SessionBus() {
        if (c_) {
            dbus_connection_close(c_);
            dbus_connection_unref(c_);
        }
    }
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;
    DBusConnection *Get() const { return c_; }

  private:
    DBusConnection *c_ = nullptr;
};

} // namespace lexora::capture
