// The test engines behave as fake_engine.h says: the binding's tests rely on that.

// gtest first: Xlib's macros (None, Bool) clash with names in its headers.
#include <gtest/gtest.h>

#include "E2eSupport.h"
#include "fake_engine.h"

#include <dlfcn.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using lexora::e2e::Gbk;
using lexora::e2e::XClient;

namespace {

// Opens one build of the fake engine per behaviour, each from its own shared object. RTLD_LOCAL
// keeps its symbols out of the global namespace, so several such libraries in one process never
// resolve each other's entry points. A failed open leaves handle null, which the tests check
// before any Get.
struct Library {
    explicit Library(const std::string &behaviour) {
        std::string path = std::string(LEXORA_FAKE_ENGINE_DIR) + "/libfake_nhw32_" + behaviour + ".so";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~Library() {
        if (handle)
            dlclose(handle);
    }
    // dlsym yields null for an absent symbol, so a missing entry point comes back as a null
    // function pointer; MissingEntryPointsAndFailingSet relies on this.
    template <typename F> F Get(const char *name) const { return reinterpret_cast<F>(dlsym(handle, name)); }
    // Reads the engine's log of the calls made so far, each as a name (with arguments) followed by
    // ';'. The 512-byte buffer bounds what is returned.
    std::string Calls() const {
        char buffer[512];
        Get<FakeCallsFn>("fake_calls")(buffer, sizeof buffer);
        return buffer;
    }
    void *handle = nullptr;
};

struct Behaviour {
    const char *name;
    int signals;      // within the wait below
    long value;       // data.l[0]
    std::string text; // GBK, as fetched with 1025 bytes
};

// Builds the text in UTF-8 and converts it to GBK. With the expectations below, 510 characters fit
// a 1025-byte buffer with its terminator, and 509 make 1022 bytes.
std::string LongText(std::size_t characters) {
    std::string utf8 = FAKE_LONG_PREFIX;
    for (std::size_t i = 0; i < characters; ++i)
        utf8 += "\xe7\xbc\xa9";
    return Gbk(utf8);
}

TEST(FakeEngineTest, EachBehavesAsDescribed) {
    XClient x;
    ASSERT_TRUE(x.Ok());
    const Atom signal = x.Intern(NHW32_SIGNAL_ATOM);
    const std::vector<Behaviour> behaviours = {
        {"once", 1, 0, Gbk(FAKE_TEXT)},     {"missing_reset", 1, 0, Gbk(FAKE_TEXT)},
        {"silent", 0, 0, Gbk(FAKE_TEXT)},   {"twice", 2, 0, Gbk(FAKE_TEXT)},
        {"late", 1, 0, Gbk(FAKE_TEXT)},     {"nonzero", 1, FAKE_NONZERO_VALUE, Gbk(FAKE_TEXT)},
        {"long_text", 1, 0, LongText(510)}, {"non_gbk", 1, 0, FAKE_NON_GBK_AS_GBK},
    };
    for (const Behaviour &b : behaviours) {
        SCOPED_TRACE(b.name);
        Library library(b.name);
        ASSERT_TRUE(library.handle) << dlerror();
        auto set = library.Get<decltype(&SetNHW32)>("SetNHW32");
        auto setFlag = library.Get<decltype(&BL_SetFlag32)>("BL_SetFlag32");
        auto getText = library.Get<decltype(&BL_GetText32)>("BL_GetText32");
        ASSERT_TRUE(set && setFlag && getText);
        ASSERT_TRUE(set());
        // Drops messages left from the previous behaviour so they are not counted as this one's
        // signals.
        x.Drain();
        auto started = std::chrono::steady_clock::now();
        setFlag(NHW32_CAPTURE, x.Target(), 12, 34);
        // Stop follows capture at once, yet signals that still arrive are counted, late ones
        // included: the loop ends only after 500 ms pass with no message.
        setFlag(NHW32_STOP, 0, 0, 0);
        int signals = 0;
        while (auto message = x.WaitMessage(signal, 500ms)) {
            EXPECT_EQ(message->data.l[0], b.value);
            if (std::string(b.name) == "late") {
                EXPECT_GE(std::chrono::steady_clock::now() - started,
                          std::chrono::milliseconds(FAKE_LATE_MS));
            }
            ++signals;
        }
        EXPECT_EQ(signals, b.signals);
        // Four guard bytes of '#' lie beyond the 1025 granted; byte 1025 still being '#' shows
        // that getText wrote no further than its size.
        std::vector<char> buffer(1025 + 4, '#');
        std::int32_t delivered = getText(buffer.data(), 1025, nullptr);
        EXPECT_EQ(std::string(buffer.data()), b.text);
        EXPECT_EQ(delivered, static_cast<std::int32_t>(b.text.size()));
        EXPECT_EQ(buffer[1025], '#');
        // The log must list exactly these four calls in this order, with the capture's target and
        // point and the size given to getText.
        std::string expectedCalls = "SetNHW32;BL_SetFlag32(" + std::to_string(NHW32_CAPTURE) + "," +
                                    std::to_string(x.Target()) + ",12,34);BL_SetFlag32(" +
                                    std::to_string(NHW32_STOP) + ",0,0,0);BL_GetText32(1025);";
        EXPECT_EQ(library.Calls(), expectedCalls);
    }
}

TEST(FakeEngineTest, LongTextIsCutBetweenCharacters) {
    Library library("long_text");
    ASSERT_TRUE(library.handle);
    auto getText = library.Get<std::int32_t (*)(char *, std::int32_t, void *)>("BL_GetText32");
    char buffer[1024];
    // With 1024 bytes, 1023 could hold text before the terminator, yet 1022 are expected, the
    // length of LongText(509). The text stops at the last whole character instead of splitting
    // one.
    EXPECT_EQ(getText(buffer, sizeof buffer, nullptr), 1022);
    EXPECT_EQ(std::string(buffer), LongText(509));
}

TEST(FakeEngineTest, MissingEntryPointsAndFailingSet) {
    const std::vector<std::pair<const char *, const char *>> missing = {
        {"missing_setflag", "BL_SetFlag32"},
        {"missing_gettext", "BL_GetText32"},
        {"missing_set", "SetNHW32"},
        {"missing_reset", "ResetNHW32"},
    };
    // Each missing_* build lacks exactly its named entry point and exports the other three.
    for (const auto &[behaviour, entry] : missing) {
        Library library(behaviour);
        ASSERT_TRUE(library.handle) << behaviour;
        for (const char *name : {"BL_SetFlag32", "BL_GetText32", "SetNHW32", "ResetNHW32"})
            EXPECT_EQ(library.Get<void *>(name) == nullptr, std::string(name) == entry)
                << behaviour << ": " << name;
    }
    Library failing("set_fails");
    ASSERT_TRUE(failing.handle);
    // A failing SetNHW32 is still logged, and ResetNHW32 may follow it; fake_clear_calls then
    // empties the log.
    EXPECT_FALSE(failing.Get<bool (*)()>("SetNHW32")());
    failing.Get<void (*)()>("ResetNHW32")();
    EXPECT_EQ(failing.Calls(), "SetNHW32;ResetNHW32;");
    failing.Get<void (*)()>("fake_clear_calls")();
    EXPECT_EQ(failing.Calls(), "");
}

} // namespace
