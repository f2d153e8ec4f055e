// Timings of the capture engine and the mouse hook on a real X desktop; run it under
// tests/harness/with-desktop.sh (see README.md beside this file).
//
//   engine: BL_SetFlag32(NHW32_CAPTURE) to the NHW32_SIGNAL_ATOM signal, pointer on a word of a GTK 3 text
//           view and of a Qt text edit; 200 captures at points that differ each time (the engine
//           remembers the last point), then 200 at one point (answered from memory).
//   hook:   XTest motion to the report of that position.

#include "E2eSupport.h"
#include "MHook_GetPos.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lexora::e2e::CharBox;
using lexora::e2e::EngineLibrary;
using lexora::e2e::TargetApp;
using lexora::e2e::XClient;

namespace {

constexpr int kRuns = 200;

const std::vector<std::string> kLines = {
    "Use e.g. TCP/IP over (NATO) links, R&D and Wi-Fi.",
    "The IEEE and ISO publish standards; ASAP means as soon as possible.",
    "NATO 北大西洋公约组织 and the UN",
};

struct Figures {
    double median = 0, p95 = 0, worst = 0;
    int misses = 0; // no signal, or no text where text was expected
};

// The UTF-8 character at a character index.
std::string CharacterAt(const std::string &line, int index) {
    std::size_t i = 0;
    for (int n = 0; n < index && i < line.size(); ++n)
        do
            ++i;
        while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80);
    std::size_t end = i + 1;
    while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
        ++end;
    return line.substr(i, end - i);
}

Figures Summarise(std::vector<double> ms, int misses) {
    const lexora::e2e::Timings t = lexora::e2e::Summarise(std::move(ms));
    return {t.median, t.p95, t.worst, misses};
}

void Print(const char *what, const Figures &f) {
    std::printf("%-44s median %7.3f ms   p95 %7.3f ms   max %7.3f ms   misses %d\n", what, f.median, f.p95,
                f.worst, f.misses);
}

class Bench {
  public:
    EngineLibrary engine{LEXORA_NHW32_PATH};
    XClient x;
    Atom signal = 0;

    bool Start() {
        if (!engine.Loaded() || !x.Ok()) {
            std::fprintf(stderr, "capture-bench: %s\n",
                         engine.Loaded() ? "no X display" : engine.Error().c_str());
            return false;
        }
        signal = x.Intern(NHW32_SIGNAL_ATOM);
        if (!engine.set()) {
            std::fprintf(stderr, "capture-bench: SetNHW32 failed (no accessibility bus?)\n");
            return false;
        }
        return true;
    }

    // Milliseconds from the capture call to the signal; negative when no signal or no text came.
    double Capture(int px, int py) {
        x.Drain();
        x.MovePointer(px, py);
        auto started = Clock::now();
        engine.setFlag(NHW32_CAPTURE, x.Target(), px, py);
        auto message = x.WaitMessage(signal, 2s);
        auto ended = Clock::now();
        engine.setFlag(NHW32_STOP, 0, 0, 0);
        char buffer[1025];
        if (!message || engine.getText(buffer, sizeof buffer, nullptr) == 0)
            return -1;
        return std::chrono::duration<double, std::milli>(ended - started).count();
    }

    void Target(const char *name, std::vector<std::string> command) {
        for (const std::string &line : kLines)
            command.push_back(line);
        TargetApp app(command, {"QT_QPA_PLATFORM=xcb"});
        if (!app.Ready()) {
            std::printf("%s: target did not start: %s\n", name, app.Error().c_str());
            return;
        }
        // Characters that are not blanks, visited in turn, a little further down each round.
        std::vector<CharBox> boxes;
        for (const CharBox &box : app.Boxes())
            if (CharacterAt(kLines[static_cast<std::size_t>(box.line)], box.index) != " " && box.height > 6)
                boxes.push_back(box);
        if (boxes.empty())
            return;
        // Wait until the application answers (it registers shortly after it shows).
        for (int i = 0; i < 50 && Capture(boxes[0].CenterX(), boxes[0].CenterY() + i % 2) < 0; ++i)
            std::this_thread::sleep_for(100ms);

        std::vector<double> fresh;
        int misses = 0;
        for (int i = 0; i < kRuns; ++i) {
            const CharBox &box = boxes[static_cast<std::size_t>(i) % boxes.size()];
            int round = i / static_cast<int>(boxes.size());
            const int py = box.y + 2 + (round * 3) % std::max(1, box.height - 4);
            double ms = Capture(box.CenterX(), py);
            if (ms >= 0) {
                fresh.push_back(ms);
                continue;
            }
            ++misses;
            std::fprintf(stderr, "%s: no text at (%d,%d), line %d character %d\n", name, box.CenterX(), py,
                         box.line, box.index);
        }
        std::vector<double> remembered;
        int rememberedMisses = 0;
        const CharBox &rest = boxes[boxes.size() / 2];
        for (int i = 0; i < kRuns; ++i) {
            double ms = Capture(rest.CenterX(), rest.CenterY());
            if (ms < 0)
                ++rememberedMisses;
            else
                remembered.push_back(ms);
        }
        Print((std::string("engine, ") + name + ", a new point each time").c_str(), Summarise(fresh, misses));
        Print((std::string("engine, ") + name + ", same point (from memory)").c_str(),
              Summarise(remembered, rememberedMisses));
    }

    void Hook() {
        installhook(x.Target(), 0);
        const Atom report = x.Intern(MHOOK_MESSAGE_ATOM);
        std::vector<double> delays;
        int misses = 0;
        for (int i = 0; i < kRuns; ++i) {
            const int px = 100 + (i * 37) % 800, py = 100 + (i * 53) % 500;
            x.Drain();
            auto started = Clock::now();
            x.MovePointer(px, py);
            bool seen = false;
            while (auto message = x.WaitMessage(report, 1s)) {
                if (message->data.l[1] == px && message->data.l[2] == py) {
                    seen = true;
                    break;
                }
            }
            if (!seen) {
                ++misses;
                continue;
            }
            delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        }
        uninstallhook();
        Print("hook, XTest motion to report", Summarise(delays, misses));
    }
};

} // namespace

int main() {
    Bench bench;
    if (!bench.Start())
        return 1;
    std::printf("%d captures each\n", kRuns);
    bench.Target("GTK 3 text view", {"/usr/bin/python3", LEXORA_GTK_TARGET, "--widget", "textview"});
#ifdef LEXORA_QT_TARGET
    bench.Target("Qt text edit", {LEXORA_QT_TARGET, "--widget", "textedit"});
#endif
    bench.Hook();
    bench.engine.reset();
    return 0;
}
