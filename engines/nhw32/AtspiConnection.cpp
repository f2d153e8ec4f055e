/*
 * Talks AT-SPI over a private connection to the accessibility bus, one blocking method call at a
 * time. Open takes the given bus address or asks the session bus launcher for one, then connects
 * and registers. It makes one Applications call to prove the registry answers. Every later query
 * goes through Call, which builds the message from varargs, waits up to the stored time-out and
 * turns a D-Bus error name into a CallResult. The typed helpers unpack replies with ReadRef and
 * ReadInts and return Failed on any unexpected signature, while LineAt remembers which bus names
 * lack the newer line call.
 */
#include "AtspiConnection.h"

#include "DBusSupport.h"
#include "Trace.h"

#include <algorithm>
#include <atspi/atspi-constants.h>
#include <cstdarg>
#include <cstring>
#include <dbus/dbus.h>

namespace lexora::capture {
namespace {

constexpr const char *kAccessible = "org.a11y.atspi.Accessible";
constexpr const char *kComponent = "org.a11y.atspi.Component";
constexpr const char *kText = "org.a11y.atspi.Text";
constexpr const char *kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char *kRegistry = "org.a11y.atspi.Registry";
// Every Component and Text call below passes this, so points, extents and character boxes are all
// in screen coordinates.
constexpr dbus_uint32_t kScreen = ATSPI_COORD_TYPE_SCREEN;

using Error = DBusErrorOwner;

// Sorts a D-Bus error into the cases a caller can act on: a time-out (no reply included), a
// missing method or interface, or a vanished bus name; every other error is Failed.
CallResult Classify(const Error &error) {
    if (error.Is(DBUS_ERROR_NO_REPLY) || error.Is(DBUS_ERROR_TIMEOUT) || error.Is(DBUS_ERROR_TIMED_OUT))
        return CallResult::TimedOut;
    if (error.Is(DBUS_ERROR_UNKNOWN_METHOD) || error.Is(DBUS_ERROR_UNKNOWN_INTERFACE) ||
        error.Is(DBUS_ERROR_NOT_SUPPORTED))
        return CallResult::Unsupported;
    if (error.Is(DBUS_ERROR_SERVICE_UNKNOWN) || error.Is(DBUS_ERROR_NAME_HAS_NO_OWNER))
        return CallResult::Gone;
    return CallResult::Failed;
}

// Reads an object reference, a struct of (bus name, object path), at the iterator without
// advancing it; out is written only when both parts have the right types.
bool ReadRef(DBusMessageIter *iter, ObjectRef &out) {
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRUCT)
        return false;
    DBusMessageIter s;
    dbus_message_iter_recurse(iter, &s);
    const char *bus = nullptr, *path = nullptr;
    if (dbus_message_iter_get_arg_type(&s) != DBUS_TYPE_STRING)
        return false;
    dbus_message_iter_get_basic(&s, &bus);
    dbus_message_iter_next(&s);
    if (dbus_message_iter_get_arg_type(&s) != DBUS_TYPE_OBJECT_PATH)
        return false;
    dbus_message_iter_get_basic(&s, &path);
    // Both strings point into the reply, so they are copied while the caller still holds it.
    out.bus = bus;
    out.path = path;
    return true;
}

// Reads count consecutive int32 values, advancing the iterator; the first value of another type
// stops it with false, leaving values partly filled.
bool ReadInts(DBusMessageIter *iter, int *values, int count) {
    for (int i = 0; i < count; ++i) {
        if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_INT32)
            return false;
        dbus_int32_t v = 0;
        dbus_message_iter_get_basic(iter, &v);
        values[i] = v;
        dbus_message_iter_next(iter);
    }
    return true;
}

// The accessibility bus address as the session bus's launcher gives it.
std::string AddressFromSessionBus(int timeoutMs, std::string &why) {
    const SessionBus session(why);
    if (!session.Get())
        return {};
    Error error;
    std::string address;
    // Calls GetAddress on the launcher; an empty result means failure, though why is left
    // untouched when the call message cannot even be created.
    DBusMessage *call =
        dbus_message_new_method_call(kBusLauncher, kBusLauncherPath, kBusLauncher, "GetAddress");
    if (call) {
        MessageOwner reply(
            dbus_connection_send_with_reply_and_block(session.Get(), call, timeoutMs, &error.e));
        // The call is released right after sending; only the reply is kept.
        dbus_message_unref(call);
        const char *text = nullptr;
        // A reply with any other signature, or none at all, ends in why; the address string points
        // into the reply and is copied here.
        if (reply.m && dbus_message_get_args(reply.m, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
            address = text;
        else
            why = std::string("the session bus knows no accessibility bus: ") +
                  (dbus_error_is_set(&error.e) ? error.e.message : "malformed answer");
    }
    return address;
}

} // namespace

// Takes over the caller's reference to the connection; the destructor closes and releases it.
AtspiConnection::AtspiConnection(DBusConnection *connection, int timeoutMs)
    : connection_(connection), timeoutMs_(timeoutMs) {}

AtspiConnection::~AtspiConnection() {
    // A private connection must be closed before its last reference goes, so close comes first.
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

std::unique_ptr<AtspiConnection> AtspiConnection::Open(const std::string &address, int timeoutMs,
                                                       std::string &why) {
    // An empty address means ask the session bus for one.
    std::string where = address.empty() ? AddressFromSessionBus(timeoutMs, why) : address;
    if (where.empty()) {
        // AddressFromSessionBus can fail without filling why, so a generic reason is given then.
        if (why.empty())
            why = "no accessibility bus address";
        return nullptr;
    }
    Error error;
    DBusConnection *c = dbus_connection_open_private(where.c_str(), &error.e);
    if (!c) {
        why = std::string("cannot connect to the accessibility bus: ") + error.e.message;
        return nullptr;
    }
    // A dropped accessibility bus then does not end the program; Connected simply turns false.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    // Sends the bus Hello, needed before any method call and giving this connection its unique
    // name.
    if (!dbus_bus_register(c, &error.e)) {
        why = std::string("the accessibility bus refused us: ") + error.e.message;
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return nullptr;
    }
    std::unique_ptr<AtspiConnection> connection(new AtspiConnection(c, timeoutMs));
    // The registry may be started on demand by the bus; give it time for that once.
    std::vector<ObjectRef> applications;
    // Any result but Ok fails Open, including a time-out while the registry is still being
    // started; the destructor then closes the connection.
    if (connection->Applications(applications) != CallResult::Ok) {
        why = "the accessibility registry does not answer";
        return nullptr;
    }
    return connection;
}

bool AtspiConnection::Connected() const {
    return dbus_connection_get_is_connected(connection_);
}

// Sends one call built from (type, pointer) pairs ended by DBUS_TYPE_INVALID, as
// dbus_message_append_args takes them, and blocks up to timeoutMs_. The reply belongs to the
// caller. result stays Failed when the message cannot be built, becomes the classified error when
// no reply comes, and is Ok otherwise.
DBusMessage *AtspiConnection::Call(const ObjectRef &object, const char *interfaceName, const char *method,
                                   CallResult &result, int firstArgType, ...) {
    result = CallResult::Failed;
    DBusMessage *call =
        dbus_message_new_method_call(object.bus.c_str(), object.path.c_str(), interfaceName, method);
    if (!call)
        return nullptr;
    va_list args;
    va_start(args, firstArgType);
    bool appended = dbus_message_append_args_valist(call, firstArgType, args);
    va_end(args);
    if (!appended) {
        dbus_message_unref(call);
        return nullptr;
    }
    Error error;
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection_, call, timeoutMs_, &error.e);
    dbus_message_unref(call);
    if (!reply) {
        result = Classify(error);
        Trace("%s.%s: %s: %s", interfaceName, method, error.e.name, error.e.message);
        return nullptr;
    }
    result = CallResult::Ok;
    return reply;
}

// The registry's root object lists one child per registered application.
CallResult AtspiConnection::Applications(std::vector<ObjectRef> &out) {
    return Children(ObjectRef{kRegistry, kRootPath}, out);
}

// Asks the bus daemon itself, over this same connection, which process owns the bus name; pid is
// written only on Ok.
CallResult AtspiConnection::ProcessId(const std::string &bus, std::uint32_t &pid) {
    CallResult result;
    const char *name = bus.c_str();
    MessageOwner reply(Call(ObjectRef{DBUS_SERVICE_DBUS, DBUS_PATH_DBUS}, DBUS_INTERFACE_DBUS,
                            "GetConnectionUnixProcessID", result, DBUS_TYPE_STRING, &name,
                            DBUS_TYPE_INVALID));
    if (!reply.m)
        return result;
    dbus_uint32_t value = 0;
    if (!dbus_message_get_args(reply.m, nullptr, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID))
        return CallResult::Failed;
    pid = value;
    return CallResult::Ok;
}

// out is cleared first, so after a failure it is empty or holds the children read before a
// malformed entry.
CallResult AtspiConnection::Children(const ObjectRef &object, std::vector<ObjectRef> &out) {
    out.clear();
    CallResult result;
    MessageOwner reply(Call(object, kAccessible, "GetChildren", result, DBUS_TYPE_INVALID));
    if (!reply.m)
        return result;
    DBusMessageIter iter, array;
    if (!dbus_message_iter_init(reply.m, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
        return CallResult::Failed;
    dbus_message_iter_recurse(&iter, &array);
    // The loop ends where the array ends, since the argument type there is no longer a struct.
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
        ObjectRef child;
        if (!ReadRef(&array, child))
            return CallResult::Failed;
        out.push_back(std::move(child));
        dbus_message_iter_next(&array);
    }
    return CallResult::Ok;
}

// On success value points into the returned reply, so it may be read only while the caller still
// holds that message.
DBusMessage *AtspiConnection::GetProperty(const ObjectRef &object, const char *interfaceName,
                                          const char *property, CallResult &result, DBusMessageIter &value) {
    DBusMessage *reply = Call(object, DBUS_INTERFACE_PROPERTIES, "Get", result, DBUS_TYPE_STRING,
                              &interfaceName, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    if (!reply)
        return nullptr;
    DBusMessageIter iter;
    if (!dbus_message_iter_init(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT) {
        // A non-variant answer is released here and reported as Failed, so callers see a null
        // message for every failure.
        dbus_message_unref(reply);
        result = CallResult::Failed;
        return nullptr;
    }
    dbus_message_iter_recurse(&iter, &value);
    return reply;
}

CallResult AtspiConnection::Parent(const ObjectRef &object, ObjectRef &out) {
    CallResult result;
    DBusMessageIter value;
    MessageOwner reply(GetProperty(object, kAccessible, "Parent", result, value));
    if (!reply.m)
        return result;
    // Parent is an object reference inside the variant; any other content is Failed.
    return ReadRef(&value, out) ? CallResult::Ok : CallResult::Failed;
}

CallResult AtspiConnection::CharacterCount(const ObjectRef &object, int &out) {
    CallResult result;
    DBusMessageIter value;
    MessageOwner reply(GetProperty(object, kText, "CharacterCount", result, value));
    if (!reply.m)
        return result;
    return ReadInts(&value, &out, 1) ? CallResult::Ok : CallResult::Failed;
}

// out stays false on every failure; the interface names are compared exactly and the scan stops at
// the first match.
CallResult AtspiConnection::HasInterface(const ObjectRef &object, const char *interfaceName, bool &out) {
    out = false;
    CallResult result;
    MessageOwner reply(Call(object, kAccessible, "GetInterfaces", result, DBUS_TYPE_INVALID));
    if (!reply.m)
        return result;
    DBusMessageIter iter, array;
    if (!dbus_message_iter_init(reply.m, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
        return CallResult::Failed;
    dbus_message_iter_recurse(&iter, &array);
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRING) {
        const char *name = nullptr;
        dbus_message_iter_get_basic(&array, &name);
        if (std::strcmp(name, interfaceName) == 0) {
            out = true;
            break;
        }
        dbus_message_iter_next(&array);
    }
    return CallResult::Ok;
}

CallResult AtspiConnection::Extents(const ObjectRef &object, Rect &out) {
    CallResult result;
    dbus_uint32_t coordinates = kScreen;
    MessageOwner reply(
        Call(object, kComponent, "GetExtents", result, DBUS_TYPE_UINT32, &coordinates, DBUS_TYPE_INVALID));
    if (!reply.m)
        return result;
    // GetExtents answers with one struct of four int32; Rect takes them in that order.
    DBusMessageIter iter, s;
    if (!dbus_message_iter_init(reply.m, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT)
        return CallResult::Failed;
    dbus_message_iter_recurse(&iter, &s);
    int v[4];
    if (!ReadInts(&s, v, 4))
        return CallResult::Failed;
    out = Rect{v[0], v[1], v[2], v[3]};
    return CallResult::Ok;
}

// The reply is a single object reference for whatever the application reports at that screen
// point.
CallResult AtspiConnection::AccessibleAtPoint(const ObjectRef &object, int x, int y, ObjectRef &out) {
    CallResult result;
    dbus_int32_t px = x, py = y;
    dbus_uint32_t coordinates = kScreen;
    MessageOwner reply(Call(object, kComponent, "GetAccessibleAtPoint", result, DBUS_TYPE_INT32, &px,
                            DBUS_TYPE_INT32, &py, DBUS_TYPE_UINT32, &coordinates, DBUS_TYPE_INVALID));
    if (!reply.m)
        return result;
    DBusMessageIter iter;
    if (!dbus_message_iter_init(reply.m, &iter) || !ReadRef(&iter, out))
        return CallResult::Failed;
    return CallResult::Ok;
}

CallResult AtspiConnection::OffsetAtPoint(const ObjectRef &object, int x, int y, int &out) {
    CallResult result;
    dbus_int32_t px = x, py = y;
    dbus_uint32_t coordinates = kScreen;
    MessageOwner reply(Call(object, kText, "GetOffsetAtPoint", result, DBUS_TYPE_INT32, &px, DBUS_TYPE_INT32,
                            &py, DBUS_TYPE_UINT32, &coordinates, DBUS_TYPE_INVALID));
    if (!reply.m)
        return result;
    // The application's offset is passed on unchanged, negative values included.
    dbus_int32_t offset = -1;
    if (!dbus_message_get_args(reply.m, nullptr, DBUS_TYPE_INT32, &offset, DBUS_TYPE_INVALID))
        return CallResult::Failed;
    out = offset;
    return CallResult::Ok;
}

CallResult AtspiConnection::CharacterExtents(const ObjectRef &object, int offset, Rect &out) {
    CallResult result;
    dbus_int32_t at = offset;
    dbus_uint32_t coordinates = kScreen;
    MessageOwner reply(Call(object, kText, "GetCharacterExtents", result, DBUS_TYPE_INT32, &at,
                            DBUS_TYPE_UINT32, &coordinates, DBUS_TYPE_INVALID));
    if (!reply.m)
        return result;
    // Unlike GetExtents, this answer is four int32 at the top level rather than a struct, so
    // ReadInts starts on the reply iterator itself.
    DBusMessageIter iter;
    int v[4];
    if (!dbus_message_iter_init(reply.m, &iter) || !ReadInts(&iter, v, 4))
        return CallResult::Failed;
    out = Rect{v[0], v[1], v[2], v[3]};
    return CallResult::Ok;
}

// Fetches the line around offset as text with its start and end. It tries GetStringAtOffset with
// line granularity first, unless this bus name is remembered as lacking it. Otherwise, or when
// that call fails for any reason but a time-out or a vanished name, it falls back to
// GetTextAtOffset at line-start boundaries.
CallResult AtspiConnection::LineAt(const ObjectRef &object, int offset, TextRange &out) {
    CallResult result = CallResult::Unsupported;
    dbus_int32_t at = offset;
    const bool knownMissing =
        std::find(busesWithoutStringAtOffset_.begin(), busesWithoutStringAtOffset_.end(), object.bus) !=
        busesWithoutStringAtOffset_.end();
    DBusMessage *reply = nullptr;
    if (!knownMissing) {
        dbus_uint32_t granularity = ATSPI_TEXT_GRANULARITY_LINE;
        reply = Call(object, kText, "GetStringAtOffset", result, DBUS_TYPE_INT32, &at, DBUS_TYPE_UINT32,
                     &granularity, DBUS_TYPE_INVALID);
        // A time-out or a vanished application would fail the fallback as well, so the result is
        // returned at once.
        if (result == CallResult::TimedOut || result == CallResult::Gone)
            return result;
    }
    if (!reply) {
        // Qt answers the newer call with "no such object" rather than "no such method".
        dbus_uint32_t boundary = ATSPI_TEXT_BOUNDARY_LINE_START;
        reply = Call(object, kText, "GetTextAtOffset", result, DBUS_TYPE_INT32, &at, DBUS_TYPE_UINT32,
                     &boundary, DBUS_TYPE_INVALID);
        // A bus is remembered only once the fallback has answered after the newer call failed;
        // later lines from it go straight to GetTextAtOffset.
        if (reply && !knownMissing) {
            // Past 256 names the whole list is dropped, so it stays bounded; the forgotten buses
            // are simply probed again.
            if (busesWithoutStringAtOffset_.size() > 256)
                busesWithoutStringAtOffset_.clear();
            busesWithoutStringAtOffset_.push_back(object.bus);
        }
    }
    // The owner takes the reply whichever call produced it, so the early returns below release it.
    MessageOwner owner(reply);
    if (!reply)
        return result;
    const char *text = nullptr;
    dbus_int32_t start = 0, end = 0;
    // Both calls answer (string, int32 start, int32 end); the text is copied before the reply is
    // released.
    if (!dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INT32, &start,
                               DBUS_TYPE_INT32, &end, DBUS_TYPE_INVALID))
        return CallResult::Failed;
    out.text = text;
    out.start = start;
    out.end = end;
    return CallResult::Ok;
}

void AtspiConnection::DropUnsolicited() {
    // Reads what has arrived without waiting, then discards each queued message, such as signals,
    // that no blocking call took, so they do not pile up.
    dbus_connection_read_write(connection_, 0);
    while (DBusMessage *message = dbus_connection_pop_message(connection_))
        dbus_message_unref(message);
}

} // namespace lexora::capture
