#include "OcrReader.h"

#include "CaptureText.h"
#include "Trace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>

namespace lexora::capture {
namespace {

constexpr const char *kDebianDataDirectory = "/usr/share/tesseract-ocr/5/tessdata";
constexpr const char *kLanguage = "eng";
constexpr std::size_t kCacheSize = 16;
// The screen's resolution as the recogniser should take it after scaling up.
constexpr int kScreenDpi = 96;

} // namespace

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

GrayImage PrepareForRecognition(const GrayImage &image, int factor) {
    GrayImage out;
    if (image.width <= 0 || image.height <= 0 || factor < 1)
        return out;
    std::uint64_t sum = 0;
    for (std::uint8_t v : image.pixels)
        sum += v;
    const bool invert = sum < std::uint64_t(128) * image.pixels.size();
    out.width = image.width * factor;
    out.height = image.height * factor;
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    // Bilinear, in fixed point with 8 fraction bits; sample centres line up with the source's.
    auto source = [&](int o, int size, int &i0, int &i1, int &w1) {
        const int s = ((2 * o + 1) * 256) / (2 * factor) - 128; // (o + 0.5) / factor - 0.5, times 256
        const int clamped = std::clamp(s, 0, (size - 1) * 256);
        i0 = clamped >> 8;
        i1 = std::min(i0 + 1, size - 1);
        w1 = clamped & 0xFF;
    };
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
            int v = (top * (256 - wy) + bottom * wy + (1 << 15)) >> 16;
            if (invert)
                v = 255 - v;
            o[ox] = static_cast<std::uint8_t>(v);
        }
    }
    return out;
}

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

std::string OcrReader::DataDirectory() {
    const char *prefix = std::getenv("TESSDATA_PREFIX");
    return prefix && *prefix ? std::string(prefix) : std::string(kDebianDataDirectory);
}

std::unique_ptr<OcrReader> OcrReader::Create(std::string &why) {
    std::string directory = DataDirectory();
    const std::string data = directory + "/" + kLanguage + ".traineddata";
    if (access(data.c_str(), R_OK) != 0) {
        why = "no " + std::string(kLanguage) + ".traineddata in " + directory +
              " (Debian package tesseract-ocr-eng)";
        return nullptr;
    }
    return std::unique_ptr<OcrReader>(new OcrReader(std::move(directory)));
}

OcrReader::OcrReader(std::string directory)
    : directory_(std::move(directory)), api_(std::make_unique<tesseract::TessBaseAPI>()) {}

OcrReader::~OcrReader() {
    if (loaded_)
        api_->End();
}

bool OcrReader::Load() {
    if (loadTried_)
        return loaded_;
    loadTried_ = true;
    // The recogniser spreads its work over a thread team; on a busy machine waiting for the team
    // costs far more than it saves on a band this small, so it runs on the calling thread alone.
    // (The setting is the process's; nothing else in the program uses OpenMP.)
    omp_set_max_active_levels(0);
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> names = {"debug_file"}, values = {"/dev/null"};
    loaded_ = api_->Init(directory_.c_str(), kLanguage, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                         false) == 0;
    if (loaded_) {
        api_->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        api_->SetVariable("tessedit_do_invert", "0"); // PrepareForRecognition does it once, cheaper
    } else {
        std::fprintf(stderr,
                     "nhw32: text recognition could not load its data from %s; capture reads accessible "
                     "text only\n",
                     directory_.c_str());
    }
    Trace("ocr: recogniser %s in %.0f ms", loaded_ ? "loaded" : "failed to load",
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    return loaded_;
}

namespace {

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

std::vector<OcrWord> OcrReader::Recognise(const GrayImage &image) {
    std::vector<OcrWord> words;
    const auto started = std::chrono::steady_clock::now();
    const double cpuStarted = ThreadCpuMs();
    const GrayImage scaled = PrepareForRecognition(image, kOcrScale);
    if (scaled.pixels.empty())
        return words;
    api_->SetImage(scaled.pixels.data(), scaled.width, scaled.height, 1, scaled.width);
    api_->SetSourceResolution(kScreenDpi * kOcrScale);
    ++recognitions_;
    if (api_->Recognize(nullptr) != 0) {
        api_->Clear();
        return words;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    int line = -1;
    Box lineBox;
    auto scaledDown = [](int left, int top, int right, int bottom) {
        return Box{left / kOcrScale, top / kOcrScale, (right + kOcrScale - 1) / kOcrScale - left / kOcrScale,
                   (bottom + kOcrScale - 1) / kOcrScale - top / kOcrScale};
    };
    if (it) {
        do {
            int left, top, right, bottom;
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                ++line;
                if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                    lineBox = scaledDown(left, top, right, bottom);
                else
                    lineBox = Box{};
            }
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            if (!text || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                continue;
            OcrWord word;
            word.text = Utf32FromUtf8(text.get());
            word.box = scaledDown(left, top, right, bottom);
            word.lineBox = lineBox;
            word.line = line;
            word.confidence = static_cast<int>(it->Confidence(tesseract::RIL_WORD));
            words.push_back(std::move(word));
        } while (it->Next(tesseract::RIL_WORD));
    }
    api_->Clear();
    Trace("ocr #%llu: %dx%d, %zu words in %.1f ms (%.1f ms of processor time)",
          static_cast<unsigned long long>(recognitions_), image.width, image.height, words.size(),
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(),
          ThreadCpuMs() - cpuStarted);
    return words;
}

LineAtPoint OcrReader::Read(const GrayImage &image, int x, int y) {
    if (!Load())
        return LineAtPoint{LineAtPoint::Status::Failed, {}, 0};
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
    if (TraceOn() && found.status == LineAtPoint::Status::Found)
        Trace("ocr: at %d,%d of the band: \"%s\"", x, y, Utf8FromUtf32(found.line).c_str());
    return found;
}

} // namespace lexora::capture
