// Without an X display the engine refuses to start and leaves nothing running; every entry point
// stays safe to call. The hook likewise does nothing. Loading the engine binds none of the text
// recogniser's libraries: they come with its module, on first use.

#include "MHook_GetPos.h"
#include "nhw32.h"

#include <gtest/gtest.h>

#include "ThreadCount.h"

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>

namespace {

TEST(WithoutDesktopTest, EngineRefusesToStartAndStaysSafe) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    void *library = dlopen(LEXORA_NHW32_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    auto set = reinterpret_cast<decltype(&SetNHW32)>(dlsym(library, "SetNHW32"));
    auto setFlag = reinterpret_cast<decltype(&BL_SetFlag32)>(dlsym(library, "BL_SetFlag32"));
    auto getText = reinterpret_cast<decltype(&BL_GetText32)>(dlsym(library, "BL_GetText32"));
    auto reset = reinterpret_cast<decltype(&ResetNHW32)>(dlsym(library, "ResetNHW32"));
    ASSERT_TRUE(set && setFlag && getText && reset);

    const int threads = ThreadCount();
    EXPECT_FALSE(set());
    EXPECT_EQ(ThreadCount(), threads) << "a thread was left running";
    setFlag(NHW32_CAPTURE, 42, 10, 10);
    setFlag(NHW32_STOP, 0, 0, 0);
    char buffer[8] = "junk";
    EXPECT_EQ(getText(buffer, sizeof buffer, nullptr), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(getText(nullptr, 100, nullptr), 0);
    reset();
    reset();
    EXPECT_FALSE(set()) << "still no display";
    dlclose(library);
}

TEST(WithoutDesktopTest, HookDoesNothing) {
    unsetenv("DISPLAY");
    const int threads = ThreadCount();
    uninstallhook();
    installhook(42, 0);
    EXPECT_EQ(ThreadCount(), threads);
    uninstallhook();
}

// The files of every object loaded into this process.
std::vector<std::string> LoadedObjects() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            static_cast<std::vector<std::string> *>(data)->push_back(info->dlpi_name ? info->dlpi_name : "");
            return 0;
        },
        &names);
    return names;
}

TEST(WithoutDesktopTest, LoadingTheEngineBindsNoRecogniserLibrary) {
    void *library = dlopen(LEXORA_NHW32_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    const std::vector<std::string> loaded = LoadedObjects();
    bool engine = false;
    for (const std::string &name : loaded) {
        engine = engine || name.find("libnhw32.so") != std::string::npos;
        for (const char *recogniser : {"libtesseract", "liblept", "libgomp", "libnhw32_ocr"})
            EXPECT_EQ(name.find(recogniser), std::string::npos) << name << " was bound with the engine";
    }
    EXPECT_TRUE(engine) << "the engine is not among the " << loaded.size() << " objects loaded";
    dlclose(library);
}

} // namespace
