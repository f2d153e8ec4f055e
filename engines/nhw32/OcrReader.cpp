/*
 * Reads the text under a point from a grayscale band of screen pixels. Read hashes the image and
 * looks it up in a cache of up to 16 recent results; on a miss, Recognise scales the image with
 * PrepareForRecognition, hands it to the recogniser module through the module's callback, and maps
 * each word's boxes back to band pixels. WordAt then picks the word under the point and joins the
 * rest of its line. Load binds the module once per process through LoadModule and creates this
 * reader's recogniser on first use. Every call into the module (create, recognise, destroy) takes
 * one process-wide mutex and first checks a flag that an exit handler sets, so none starts once
 * exit has begun.
 */
#include "OcrReader.h"

#include "CaptureText.h"
#include "Trace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace lexora::capture {
namespace {

constexpr const char *kDebianDataDirectory = "/usr/share/tesseract-ocr/5/tessdata";
constexpr const char *kModuleFile = "libnhw32_ocr.so";
constexpr const char *kLanguage = "eng";
constexpr std::size_t kCacheSize = 16;
// The screen's resolution as the recogniser should take it after scaling up.
constexpr int kScreenDpi = 96;

} // namespace

// The hit is the first word, in vector order, whose columns hold x, whose rows hold y, whose
// confidence reaches kMinWordConfidence, and whose text is not empty; its rows run from the higher
// top to the lower bottom of its own box and its line box, e.g. box y=10 h=8 and line y=8 h=12
// give rows 8 to 19.
LineAtPoint WordAt(const std::vector<OcrWord> &words, int x, int y) {
    const OcrWord *hit = nullptr;
    for (const OcrWord &word : words) {
        const int top = std::min(word.box.y, word.lineBox.y);
        const int bottom = std::max(word.box.y + word.box.height, word.lineBox.y + word.lineBox.height);
        if (x >= word.box.x && x < word.box.x + word.box.width && y >= top && y < bottom &&
            word.confidence >= kMinWordConfidence && !word.text.empty()) {
            hit = &word;
            break;
        }
    }
    if (!hit)
        return LineAtPoint{LineAtPoint::Status::NoText, {}, 0};
    // A second pass keeps the vector's order and joins every non-empty word with the hit's line
    // number; index counts the characters before the hit, so "ab" then a hit "cd" gives "ab cd"
    // with index 3.
    LineAtPoint found{LineAtPoint::Status::Found, {}, 0};
    for (const OcrWord &word : words) {
        if (word.line != hit->line || word.text.empty())
            continue;
        if (!found.line.empty())
            found.line.push_back(U' ');
        if (&word == hit)
            found.index = found.line.size();
        found.line += word.text;
    }
    return found;
}

// An empty image or a factor below 1 gives an empty image, which Recognise takes as nothing to
// read.
GrayImage PrepareForRecognition(const GrayImage &image, int factor) {
    GrayImage out;
    if (image.width <= 0 || image.height <= 0 || factor < 1)
        return out;
    std::uint64_t sum = 0;
    for (std::uint8_t v : image.pixels)
        sum += v;
    // Inverted when the mean is below 128, found without division by comparing the sum with 128
    // times the pixel count.
    const bool invert = sum < std::uint64_t(128) * image.pixels.size();
    out.width = image.width * factor;
    out.height = image.height * factor;
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    // Bilinear, in fixed point with 8 fraction bits; sample centres line up with the source's.
    auto source = [&](int o, int size, int &i0, int &i1, int &w1) {
        // With factor 3: output 0 gives -86, clamped to source 0; output 1 gives 0; output 2 gives
        // 85, so source 0 with a third of source 1; output 4 gives 256, exactly source 1.
        const int s = ((2 * o + 1) * 256) / (2 * factor) - 128; // (o + 0.5) / factor - 0.5, times 256
        // Clamping repeats the edge pixels, and i1 is capped, so the last column or row never
        // reads past the image.
        const int clamped = std::clamp(s, 0, (size - 1) * 256);
        i0 = clamped >> 8;
        i1 = std::min(i0 + 1, size - 1);
        w1 = clamped & 0xFF;
    };
    // Source columns and their weights depend only on the output column, so they are worked out
    // once and reused for every row.
    std::vector<int> x0(std::size_t(out.width)), x1(std::size_t(out.width)), wx(std::size_t(out.width));
    for (int ox = 0; ox < out.width; ++ox)
        source(ox, image.width, x0[std::size_t(ox)], x1[std::size_t(ox)], wx[std::size_t(ox)]);
    for (int oy = 0; oy < out.height; ++oy) {
        int y0, y1, wy;
        source(oy, image.height, y0, y1, wy);
        const std::uint8_t *r0 = image.pixels.data() + std::size_t(y0) * std::size_t(image.width);
        const std::uint8_t *r1 = image.pixels.data() + std::size_t(y1) * std::size_t(image.width);
        std::uint8_t *o = out.pixels.data() + std::size_t(oy) * std::size_t(out.width);
        for (int ox = 0; ox < out.width; ++ox) {
            const std::size_t a = std::size_t(x0[std::size_t(ox)]), b = std::size_t(x1[std::size_t(ox)]);
            const int w = wx[std::size_t(ox)];
            const int top = r0[a] * (256 - w) + r0[b] * w;
            const int bottom = r1[a] * (256 - w) + r1[b] * w;
            // Each row blend carries 8 fraction bits and the vertical blend 8 more; adding 1 << 15
            // rounds to nearest before dropping all 16. The largest sum, 255 × 65536, fits an int.
            int v = (top * (256 - wy) + bottom * wy + (1 << 15)) >> 16;
            if (invert)
                v = 255 - v;
            o[ox] = static_cast<std::uint8_t>(v);
        }
    }
    return out;
}

// Width and height are mixed as four low-first bytes each, so equal pixels in another shape hash
// differently; Read takes an equal hash as the same image.
std::uint64_t HashOf(const GrayImage &image) {
    // FNV-1a over the size and the pixels.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint8_t byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    for (int v : {image.width, image.height})
        for (int shift = 0; shift < 32; shift += 8)
            mix(static_cast<std::uint8_t>(v >> shift));
    for (std::uint8_t v : image.pixels)
        mix(v);
    return h;
}

// An empty TESSDATA_PREFIX counts as unset.
std::string OcrReader::DataDirectory() {
    const char *prefix = std::getenv("TESSDATA_PREFIX");
    return prefix && *prefix ? std::string(prefix) : std::string(kDebianDataDirectory);
}

// The pointer types come from the header's declarations, so a binding of a different signature
// does not compile.
struct OcrReader::Module {
    decltype(&nhw32_ocr_create) create = nullptr;
    decltype(&nhw32_ocr_recognise) recognise = nullptr;
    decltype(&nhw32_ocr_destroy) destroy = nullptr;
};

namespace {

// Where this code lies: dladdr of one of its own functions names the file mapped there.
void Anchor() {}

// At the process's exit the module's objects, and Tesseract's, go before the engine's: they were
// made later, when the module was bound. A handler registered just after binding it (so that it runs
// before theirs) waits for a call into the module under way and lets none begin after it; an engine
// still running then never calls the recogniser again, and its recogniser is left to the exit.
std::mutex gCallMutex;
// Read and written only under gCallMutex.
bool gExiting = false;

void ExitBegins() {
    std::lock_guard lock(gCallMutex);
    gExiting = true;
}

// The recogniser module at `path`, loaded once a process: once bound, it stays (Tesseract's and
// OpenMP's process-wide state is not made to be unloaded). Null (and why) when it is missing, not a
// regular file, does not load or is of another build; the next engine start tries again.
const OcrReader::Module *LoadModule(const std::string &path, std::string &why) {
    // Entries are never erased, and std::map keeps element addresses across later insertions, so a
    // returned Module stays valid for the process.
    static std::mutex mutex;
    static std::map<std::string, OcrReader::Module> loaded;
    std::lock_guard lock(mutex);
    if (auto known = loaded.find(path); known != loaded.end())
        return &known->second;
    // A FIFO or a device in the module's place would keep dlopen waiting for ever: only a regular
    // file is loaded.
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) {
        why = errno == ENOENT ? "no recogniser module " + path
                              : "the recogniser module " + path + " cannot be read: " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(file.st_mode)) {
        why = "the recogniser module " + path + " is not a regular file";
        return nullptr;
    }
    // RTLD_NOW resolves every symbol now, so an unresolved dependency fails here and not midway
    // through a call; RTLD_LOCAL keeps the module's symbols out of later lookups.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        why = "the recogniser module did not load: " + std::string(error ? error : path);
        return nullptr;
    }
    OcrReader::Module module;
    // Only the first missing name is reported, because a message is written only while why is
    // empty; clearing why first keeps a caller's leftover text from hiding it and from skipping
    // the interface check.
    auto bind = [&](const char *name, auto &slot) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
        if (!slot && why.empty())
            why = "the recogniser module " + path + " lacks " + name;
    };
    decltype(&nhw32_ocr_interface) interfaceOf = nullptr;
    why.clear();
    bind("nhw32_ocr_interface", interfaceOf);
    bind("nhw32_ocr_create", module.create);
    bind("nhw32_ocr_recognise", module.recognise);
    bind("nhw32_ocr_destroy", module.destroy);
    // The interface is only asked for once all four symbols are bound.
    if (why.empty() && interfaceOf() != NHW32_OCR_INTERFACE)
        why = "the recogniser module " + path + " is of another build (interface " +
              std::to_string(interfaceOf()) + ", the engine's is " + std::to_string(NHW32_OCR_INTERFACE) +
              ")";
    if (!why.empty()) {
        dlclose(handle);
        return nullptr;
    }
    // Registered after dlopen, so it runs before the handlers the module and its libraries
    // registered while loading. The static keeps the first outcome, so one failed registration
    // fails every later load.
    static const bool exitHandled = std::atexit(ExitBegins) == 0;
    if (!exitHandled) {
        why = "no exit handler could be registered for the recogniser module";
        return nullptr; // left bound, never called
    }
    return &loaded.emplace(path, module).first->second;
}

} // namespace

// dladdr names the file that holds Anchor; a name without a slash gives no folder, and then the
// executable's folder is used. If neither yields one, the bare file name is returned.
std::string OcrReader::ModuleBesideUs() {
    Dl_info info{};
    std::filesystem::path folder;
    if (dladdr(reinterpret_cast<void *>(&Anchor), &info) && info.dli_fname &&
        std::strchr(info.dli_fname, '/')) {
        std::error_code error;
        folder = std::filesystem::absolute(info.dli_fname, error).parent_path();
    }
    if (folder.empty()) { // not found through the loader: the program's own folder
        std::error_code error;
        folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    }
    return (folder / kModuleFile).string();
}

// Only the data file is checked here; a missing or mismatched module is reported by Load.
std::unique_ptr<OcrReader> OcrReader::Create(std::string &why, std::string module) {
    std::string directory = DataDirectory();
    const std::string data = directory + "/" + kLanguage + ".traineddata";
    if (access(data.c_str(), R_OK) != 0) {
        why = "no " + std::string(kLanguage) + ".traineddata in " + directory +
              " (Debian package tesseract-ocr-eng)";
        return nullptr;
    }
    if (module.empty())
        module = ModuleBesideUs();
    return std::unique_ptr<OcrReader>(new OcrReader(std::move(directory), std::move(module)));
}

OcrReader::OcrReader(std::string directory, std::string module)
    : directory_(std::move(directory)), modulePath_(std::move(module)) {}

// The recogniser is null when Load failed or never ran; once exit has begun it is left alone.
OcrReader::~OcrReader() {
    std::lock_guard lock(gCallMutex);
    if (recogniser_ && !gExiting)
        module_->destroy(recogniser_);
}

// One attempt per reader: later calls return the stored outcome, which Off also reports.
bool OcrReader::Load() {
    if (loadTried_)
        return loaded_;
    loadTried_ = true;
    const auto started = std::chrono::steady_clock::now();
    std::string why;
    module_ = LoadModule(modulePath_, why);
    if (!module_) {
        std::fprintf(stderr, "nhw32: text recognition off: %s; capture reads accessible text only\n",
                     why.c_str());
        Trace("ocr: no recogniser module after %.1f ms",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        return false;
    }
    const auto moduleLoaded = std::chrono::steady_clock::now();
    Trace("ocr: recogniser module %s bound in %.1f ms", modulePath_.c_str(),
          std::chrono::duration<double, std::milli>(moduleLoaded - started).count());
    // Zeroed so that nothing is printed after the colon when create writes no reason.
    char reason[512] = {};
    {
        std::lock_guard lock(gCallMutex);
        // Creation is skipped once exit has begun, which counts as a failed load.
        if (!gExiting)
            recogniser_ = module_->create(directory_.c_str(), kLanguage, reason, sizeof reason);
    }
    loaded_ = recogniser_ != nullptr;
    if (!loaded_)
        std::fprintf(stderr,
                     "nhw32: text recognition could not load its data from %s; capture reads accessible "
                     "text only\n",
                     directory_.c_str());
    Trace("ocr: recogniser %s in %.0f ms%s%s", loaded_ ? "loaded" : "failed to load",
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - moduleLoaded).count(),
          loaded_ ? "" : ": ", reason);
    return loaded_;
}

namespace {

// Processor time of the calling thread, traced beside wall time to show time spent waiting.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A box of the scaled-up image, back in the band's pixels.
Box ScaledDown(int left, int top, int right, int bottom) {
    // Left and top round down and right and bottom round up, so the box covers every band pixel
    // the scaled box touches: with scale 3, left 4 and right 10 give x 1, width 3.
    return Box{left / kOcrScale, top / kOcrScale, (right + kOcrScale - 1) / kOcrScale - left / kOcrScale,
               (bottom + kOcrScale - 1) / kOcrScale - top / kOcrScale};
}

} // namespace

std::vector<OcrWord> OcrReader::Recognise(const GrayImage &image) {
    std::vector<OcrWord> words;
    const auto started = std::chrono::steady_clock::now();
    const double cpuStarted = ThreadCpuMs();
    const GrayImage scaled = PrepareForRecognition(image, kOcrScale);
    if (scaled.pixels.empty())
        return words;
    ++recognitions_;
    // complete is cleared when converting a word throws, so a partial list is never returned.
    struct Found {
        std::vector<OcrWord> *words;
        bool complete = true;
    } found{&words};
    // Called from the module: nothing may be thrown back through it.
    auto sink = [](void *context, const Nhw32OcrWord *word) noexcept {
        auto *into = static_cast<Found *>(context);
        try {
            OcrWord out;
            out.text = Utf32FromUtf8(word->text ? word->text : "");
            out.box = ScaledDown(word->left, word->top, word->right, word->bottom);
            // An empty line box from the module leaves lineBox at its default.
            if (word->lineRight > word->lineLeft && word->lineBottom > word->lineTop)
                out.lineBox = ScaledDown(word->lineLeft, word->lineTop, word->lineRight, word->lineBottom);
            out.line = word->line;
            out.confidence = word->confidence;
            into->words->push_back(std::move(out));
        } catch (...) {
            into->complete = false;
        }
    };
    // Held for the whole call, so the exit handler waits for it to end; released before tracing.
    std::unique_lock lock(gCallMutex);
    const bool recognised =
        !gExiting && module_->recognise(recogniser_, scaled.pixels.data(), scaled.width, scaled.height,
                                        scaled.width, kScreenDpi * kOcrScale, sink, &found) == 0;
    lock.unlock();
    // Failure and partial conversion both give an empty list, which Read still caches, so the same
    // image is not recognised again while its entry lasts.
    if (!recognised || !found.complete) {
        words.clear();
        return words;
    }
    Trace("ocr #%llu: %dx%d, %zu words in %.1f ms (%.1f ms of processor time)",
          static_cast<unsigned long long>(recognitions_), image.width, image.height, words.size(),
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(),
          ThreadCpuMs() - cpuStarted);
    return words;
}

LineAtPoint OcrReader::Read(const GrayImage &image, int x, int y) {
    if (!Load())
        return LineAtPoint{LineAtPoint::Status::Failed, {}, 0};
    // At most 16 entries are searched in turn. A hit is moved to the front by splice without
    // copying its words; a miss is added at the front and the oldest beyond 16 dropped. Either way
    // the front entry holds this image's words.
    const std::uint64_t key = HashOf(image);
    auto cached =
        std::find_if(cache_.begin(), cache_.end(), [key](const auto &entry) { return entry.first == key; });
    if (cached != cache_.end()) {
        cache_.splice(cache_.begin(), cache_, cached);
        Trace("ocr: band seen before");
    } else {
        cache_.emplace_front(key, Recognise(image));
        if (cache_.size() > kCacheSize)
            cache_.pop_back();
    }
    LineAtPoint found = WordAt(cache_.front().second, x, y);
    // The TraceOn check skips the UTF-8 conversion when nothing is traced.
    if (TraceOn() && found.status == LineAtPoint::Status::Found)
        Trace("ocr: at %d,%d of the band: \"%s\"", x, y, Utf8FromUtf32(found.line).c_str());
    return found;
}

} // namespace lexora::capture
