// Timings and accuracy of the capture engine's text recognition on a real X desktop; run it under
// tests/harness/with-desktop.sh with the pictures of render-abbreviations.py (see README.md here).
//
//   Each picture (50 abbreviations in lines of running text, one font and size) is shown full-size
//   in ImageMagick's viewer, which exposes no text, so every capture goes to the pixels. Per
//   picture: each abbreviation captured once at its middle (accuracy: the token delivered is the
//   abbreviation exactly), then twice more a pixel or two to the right, then ten bands seen before.
//   The engine's trace (NHW32_TRACE, kept in a file) tells for each capture whether the band was
//   recognised or answered from the engine's cache of recognised bands; the two are timed apart.

#include "E2eSupport.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lexora::e2e::EngineLibrary;
using lexora::e2e::FindByName;
using lexora::e2e::IgnoreXErrors;
using lexora::e2e::Program;
using lexora::e2e::Summarise;
using lexora::e2e::Timings;
using lexora::e2e::TraceFile;
using lexora::e2e::XClient;

namespace {

const char *const kPictures[] = {"DejaVu-Sans-11",  "DejaVu-Sans-16",      "DejaVu-Serif-11",
                                 "DejaVu-Serif-16", "DejaVu-Sans-Mono-11", "DejaVu-Sans-Mono-16"};

struct Probe {
    int x, y;
    std::string token;
};

class Bench {
  public:
    TraceFile trace{"ocr-bench"};
    EngineLibrary engine{LEXORA_NHW32_PATH};
    XClient x;
    Atom signal = 0;
    std::vector<double> allFresh, allCpu;
    int allExact = 0, allProbes = 0;

    bool Start() {
        setenv("NHW32_TRACE", "1", 1);
        if (!engine.Loaded() || !x.Ok()) {
            std::fprintf(stderr, "ocr-bench: %s\n",
                         engine.Loaded() ? "no X display" : engine.Error().c_str());
            return false;
        }
        signal = x.Intern(NHW32_SIGNAL_ATOM);
        XSetErrorHandler(IgnoreXErrors);
        if (!engine.set()) {
            std::fprintf(stderr, "ocr-bench: SetNHW32 failed\n");
            return false;
        }
        // From the first capture asked for, the engine loads the recogniser while idle.
        engine.setFlag(NHW32_CAPTURE, x.Target(), 1, 1);
        engine.setFlag(NHW32_STOP, 0, 0, 0);
        std::this_thread::sleep_for(1500ms);
        // What that took: a capture that needs pixels before it is done waits for it.
        const std::string loading = trace.Text();
        for (const char *step :
             {"ocr: recogniser module", "ocr: recogniser loaded", "ocr: recogniser failed"}) {
            const std::size_t at = loading.find(step);
            if (at != std::string::npos)
                std::printf("%s\n", loading.substr(at, loading.find('\n', at) - at).c_str());
        }
        return true;
    }

    // Milliseconds from NHW32_CAPTURE to the signal, and the token delivered; recognised tells whether the
    // engine recognised a band for it.
    double Capture(int px, int py, std::string &token, bool *recognised = nullptr) {
        const std::size_t mark = recognised ? trace.Mark() : 0;
        double ms = Timed(px, py, token);
        if (recognised)
            *recognised = TraceFile::Recognitions(trace.Since(mark)) > 0;
        return ms;
    }

    double Timed(int px, int py, std::string &token) {
        x.Drain();
        x.MovePointer(px, py);
        auto started = Clock::now();
        engine.setFlag(NHW32_CAPTURE, x.Target(), px, py);
        auto message = x.WaitMessage(signal, 5s);
        auto ended = Clock::now();
        engine.setFlag(NHW32_STOP, 0, 0, 0);
        char buffer[1025] = {};
        token.clear();
        if (!message)
            return -1;
        engine.getText(buffer, sizeof buffer, nullptr);
        token = buffer;
        token = token.substr(0, token.find(' '));
        return std::chrono::duration<double, std::milli>(ended - started).count();
    }

    void Picture(const std::string &folder, const std::string &name) {
        std::vector<Probe> probes;
        std::ifstream in(folder + "/" + name + ".words");
        Probe p;
        while (in >> p.x >> p.y >> p.token)
            probes.push_back(p);
        if (probes.empty()) {
            std::printf("%s: no probes (run render-abbreviations.py %s)\n", name.c_str(), folder.c_str());
            return;
        }
        const std::string title = "ocr-bench-" + name;
        std::vector<std::string> argv = {"display",   "-title", title,
                                         "-geometry", "+40+40", folder + "/" + name + ".png"};
        const Program viewer(argv);
        if (viewer.Pid() < 0) {
            std::printf("%s: cannot start display\n", name.c_str());
            return;
        }
        int ox = 0, oy = 0;
        std::string token;
        // Until it is on the screen, in its place (the viewer may move its window once shown), and drawn.
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_for(100ms);
            XSync(x.Dpy(), False);
            Window window = FindByName(x.Dpy(), DefaultRootWindow(x.Dpy()), title);
            Window child = 0;
            if (!window ||
                !XTranslateCoordinates(x.Dpy(), window, DefaultRootWindow(x.Dpy()), 0, 0, &ox, &oy, &child))
                continue;
            Capture(ox + probes[0].x + i % 2, oy + probes[0].y, token);
            if (token == probes[0].token)
                break;
        }

        const std::size_t pictureMark = trace.Mark();
        std::vector<double> fresh, cached;
        auto keep = [&](double ms, bool recognised) {
            if (ms >= 0)
                (recognised ? fresh : cached).push_back(ms);
        };
        int exact = 0;
        std::string wrong;
        bool recognised = false;
        for (const Probe &probe : probes) {
            double ms = Capture(ox + probe.x, oy + probe.y, token, &recognised);
            keep(ms, recognised);
            if (token == probe.token)
                ++exact;
            else
                wrong += " " + probe.token + "→\"" + token + "\"";
            for (int dx : {1, 2}) {
                ms = Capture(ox + probe.x + dx, oy + probe.y, token, &recognised);
                keep(ms, recognised);
            }
        }
        for (std::size_t i = 0; i + 1 < probes.size() && i < 20; i += 2) {
            // Back to a band recognised a moment ago (the engine's point memory is for one point only).
            const Probe &a = probes[i], &b = probes[i + 1];
            Capture(ox + a.x + 3, oy + a.y, token);
            Capture(ox + b.x + 3, oy + b.y, token);
            double ms = Capture(ox + a.x + 3, oy + a.y, token, &recognised);
            keep(ms, recognised);
        }
        const std::vector<double> cpuMs = TraceFile::ProcessorTimes(trace.Since(pictureMark));
        const Timings f = Summarise(fresh), c = Summarise(cached), cpu = Summarise(cpuMs);
        std::printf(
            "%-20s recognised: median %6.1f ms  p95 %6.1f ms  max %6.1f ms (%zu; processor median %5.1f ms"
            "  p95 %5.1f ms)   from cache: median %5.2f ms (%zu)   exact %d/%zu%s\n",
            name.c_str(), f.median, f.p95, f.worst, fresh.size(), cpu.median, cpu.p95, c.median,
            cached.size(), exact, probes.size(), wrong.empty() ? "" : ("  wrong:" + wrong).c_str());
        allCpu.insert(allCpu.end(), cpuMs.begin(), cpuMs.end());
        std::fflush(stdout);
        allFresh.insert(allFresh.end(), fresh.begin(), fresh.end());
        allExact += exact;
        allProbes += static_cast<int>(probes.size());
    }
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ocr-bench PICTURES_FOLDER (made by render-abbreviations.py)\n");
        return 2;
    }
    Bench bench;
    if (!bench.Start())
        return 1;
    for (const char *name : kPictures)
        bench.Picture(argv[1], name);
    const Timings all = Summarise(bench.allFresh), cpu = Summarise(bench.allCpu);
    std::printf("all pictures: processor time per recognition median %.1f ms, p95 %.1f ms\n", cpu.median,
                cpu.p95);
    std::printf(
        "all pictures: recognised median %.1f ms, p95 %.1f ms over %zu captures; exact %d/%d (%.0f%%)\n",
        all.median, all.p95, bench.allFresh.size(), bench.allExact, bench.allProbes,
        bench.allProbes ? 100.0 * bench.allExact / bench.allProbes : 0.0);
    bench.engine.reset();
    return 0;
}
