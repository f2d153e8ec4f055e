#pragma once
// Owning xcb replies (xcb allocates them with malloc) and a wait that drops the error.

#include <cstdlib>
#include <xcb/xcb.h>

namespace lexora::capture {

template <typename T> struct Reply final {
    T *p = nullptr;
    explicit Reply(T *reply) : p(reply) {}
    ~Reply() { std::free(p); }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Waits for a reply and drops the error, if any: the callers treat both the same way.
template <typename T, typename Cookie, typename Fn>
Reply<T> Wait(xcb_connection_t *c, Cookie cookie, Fn replyFn) {
    xcb_generic_error_t *error = nullptr;
    T *reply = replyFn(c, cookie, &error);
    std::free(error);
    return Reply<T>(reply);
}

} // namespace lexora::capture
