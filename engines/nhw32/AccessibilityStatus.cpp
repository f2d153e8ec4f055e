#include "AccessibilityStatus.h"

#include <dbus/dbus.h>

namespace lexora::capture {
namespace {

constexpr const char *kLauncher = "org.a11y.Bus";
constexpr const char *kLauncherPath = "/org/a11y/bus";
constexpr const char *kStatus = "org.a11y.Status";
constexpr const char *kIsEnabled = "IsEnabled";

struct Session final {
    DBusConnection *c = nullptr;
    ~Session() {
        if (c) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
        }
    }
};

struct Message final {
    DBusMessage *m = nullptr;
    explicit Message(DBusMessage *message) : m(message) {}
    ~Message() {
        if (m)
            dbus_message_unref(m);
    }
    Message(const Message &) = delete;
    Message &operator=(const Message &) = delete;
};

// Sends the call and waits; null (and why) on an error or a time-out.
DBusMessage *Ask(DBusConnection *c, DBusMessage *call, int timeoutMs, std::string &why) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(c, call, timeoutMs, &error);
    if (!reply)
        why = dbus_error_is_set(&error) ? std::string(error.name) + ": " + error.message : "no answer";
    dbus_error_free(&error);
    return reply;
}

} // namespace

AccessibilitySwitch SwitchAccessibilityOn(int timeoutMs, std::string &why) {
    Session session;
    DBusError error;
    dbus_error_init(&error);
    session.c = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!session.c) {
        why = std::string("no session bus: ") + (dbus_error_is_set(&error) ? error.message : "unknown");
        dbus_error_free(&error);
        return AccessibilitySwitch::Failed;
    }
    dbus_connection_set_exit_on_disconnect(session.c, FALSE);

    const char *interfaceName = kStatus, *property = kIsEnabled;
    Message get(dbus_message_new_method_call(kLauncher, kLauncherPath, DBUS_INTERFACE_PROPERTIES, "Get"));
    if (!get.m || !dbus_message_append_args(get.m, DBUS_TYPE_STRING, &interfaceName, DBUS_TYPE_STRING,
                                            &property, DBUS_TYPE_INVALID)) {
        why = "out of memory";
        return AccessibilitySwitch::Failed;
    }
    Message current(Ask(session.c, get.m, timeoutMs, why));
    if (!current.m)
        return AccessibilitySwitch::Failed;
    DBusMessageIter iter, variant;
    if (!dbus_message_iter_init(current.m, &iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT) {
        why = "malformed answer";
        return AccessibilitySwitch::Failed;
    }
    dbus_message_iter_recurse(&iter, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_BOOLEAN) {
        why = "malformed answer";
        return AccessibilitySwitch::Failed;
    }
    dbus_bool_t enabled = FALSE;
    dbus_message_iter_get_basic(&variant, &enabled);
    if (enabled)
        return AccessibilitySwitch::WasOn;

    Message set(dbus_message_new_method_call(kLauncher, kLauncherPath, DBUS_INTERFACE_PROPERTIES, "Set"));
    if (!set.m) {
        why = "out of memory";
        return AccessibilitySwitch::Failed;
    }
    DBusMessageIter args, value;
    dbus_bool_t on = TRUE;
    dbus_message_iter_init_append(set.m, &args);
    if (!dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &interfaceName) ||
        !dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &property) ||
        !dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &value) ||
        !dbus_message_iter_append_basic(&value, DBUS_TYPE_BOOLEAN, &on) ||
        !dbus_message_iter_close_container(&args, &value)) {
        why = "out of memory";
        return AccessibilitySwitch::Failed;
    }
    Message done(Ask(session.c, set.m, timeoutMs, why));
    return done.m ? AccessibilitySwitch::SwitchedOn : AccessibilitySwitch::Failed;
}

} // namespace lexora::capture
