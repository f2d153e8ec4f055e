/*
 * Turns the desktop's accessibility switch on through the bus launcher's standard D-Bus Properties
 * interface. SwitchAccessibilityOn first sends Properties.Get for IsEnabled and unpacks the
 * boolean inside the variant reply. Only when that value is false does it build and send a
 * Properties.Set carrying a variant true. Both calls go through Ask, which blocks up to the given
 * time-out and fills why when no reply comes. Every message and reply is held in a MessageOwner.
 */
#include "AccessibilityStatus.h"

#include "DBusSupport.h"

namespace lexora::capture {
namespace {

constexpr const char *kStatus = "org.a11y.Status";
constexpr const char *kIsEnabled = "IsEnabled";

// Sends the call and waits; null (and why) on an error or a time-out.
DBusMessage *Ask(DBusConnection *c, DBusMessage *call, int timeoutMs, std::string &why) {
    // A null reply means an error or a time-out; the error's name and message go into why when
    // set, otherwise the bare "no answer".
    DBusErrorOwner error;
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(c, call, timeoutMs, &error.e);
    if (!reply)
        why = dbus_error_is_set(&error.e) ? std::string(error.e.name) + ": " + error.e.message : "no answer";
    return reply;
}

} // namespace

AccessibilitySwitch SwitchAccessibilityOn(int timeoutMs, std::string &why) {
    const SessionBus session(why);
    if (!session.Get())
        return AccessibilitySwitch::Failed;

    // The append calls read each string through a pointer to it, hence these addressable copies of
    // the constants.
    const char *interfaceName = kStatus, *property = kIsEnabled;
    MessageOwner get(
        dbus_message_new_method_call(kBusLauncher, kBusLauncherPath, DBUS_INTERFACE_PROPERTIES, "Get"));
    if (!get.m || !dbus_message_append_args(get.m, DBUS_TYPE_STRING, &interfaceName, DBUS_TYPE_STRING,
                                            &property, DBUS_TYPE_INVALID)) {
        why = "out of memory";
        return AccessibilitySwitch::Failed;
    }
    MessageOwner current(Ask(session.Get(), get.m, timeoutMs, why));
    if (!current.m)
        return AccessibilitySwitch::Failed;
    // Get answers with a single variant; anything else, or a variant not holding a boolean, counts
    // as malformed.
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
    // Already on: nothing is written, and why is left as it was.
    if (enabled)
        return AccessibilitySwitch::WasOn;

    MessageOwner set(
        dbus_message_new_method_call(kBusLauncher, kBusLauncherPath, DBUS_INTERFACE_PROPERTIES, "Set"));
    if (!set.m) {
        why = "out of memory";
        return AccessibilitySwitch::Failed;
    }
    // Set's value must be a variant wrapping the boolean, which dbus_message_append_args cannot
    // express, so the arguments are appended one by one through iterators.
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
    MessageOwner done(Ask(session.Get(), set.m, timeoutMs, why));
    // Only whether a reply came matters; Set's reply carries no value to check.
    return done.m ? AccessibilitySwitch::SwitchedOn : AccessibilitySwitch::Failed;
}

} // namespace lexora::capture
