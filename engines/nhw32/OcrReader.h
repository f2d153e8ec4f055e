#pragma once
// Text from pixels, for applications that expose none to the accessibility bus: the band around
// the pointer (XGrab) is scaled up, recognised by the recogniser module (nhw32_ocr.h, loaded on first
// use), and the word whose box holds the pointer is found together with the rest of its line. Worker
// thread only.

#include "ScreenTextReader.h"
#include "XGrab.h"
#include "nhw32_ocr.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lexora::capture {

struct OcrWord {
    std::u32string text;
    Box box;     // the word's own box
    Box lineBox; // the box of its text line
    int line = 0;
    int confidence = 0; // 0-100
};

// Words below this confidence are taken for noise (a cut-off line at the band's edge, a picture).
inline constexpr int kMinWordConfidence = 40;

// The line and the index of the word at (x, y): a word holds the point when the point lies within
// the word's columns and its line's rows. Its line is its words joined by single spaces.
LineAtPoint WordAt(const std::vector<OcrWord> &words, int x, int y);

// Screen text is small for the recogniser, which wants letters of 20 pixels and more.
inline constexpr int kOcrScale = 3;
// The image scaled up `factor` times (bilinear), turned dark on light when it was light on dark.
GrayImage PrepareForRecognition(const GrayImage &image, int factor);
std::uint64_t HashOf(const GrayImage &image);

class OcrReader final {
  public:
    // Where the recogniser's data is looked for: $TESSDATA_PREFIX when set, else Debian's folder.
    static std::string DataDirectory();
    // The recogniser module beside the library (or the program) this code is part of.
    static std::string ModuleBesideUs();
    // Null (and why) when the English data is not there. The recogniser module (`module`; empty:
    // the one beside us) and the data are loaded by Load, or by the first Read.
    static std::unique_ptr<OcrReader> Create(std::string &why, std::string module = {});
    ~OcrReader();
    OcrReader(const OcrReader &) = delete;
    OcrReader &operator=(const OcrReader &) = delete;

    // Loads the recogniser module, once a process, and the recogniser's data (a few hundred
    // milliseconds) unless that was tried already. False when either could not be loaded; a
    // message says why on standard error, once.
    bool Load();
    // Loading was tried and failed: no recognition until the engine starts again.
    bool Off() const { return loadTried_ && !loaded_; }
    // The line and word at (x, y) of the image (band coordinates). Failed when the recogniser
    // could not be loaded.
    LineAtPoint Read(const GrayImage &image, int x, int y);
    // How many images were recognised (not answered from the cache).
    std::uint64_t Recognitions() const { return recognitions_; }

    struct Module; // the recogniser module's entry points

  private:
    OcrReader(std::string directory, std::string module);
    std::vector<OcrWord> Recognise(const GrayImage &image);

    std::string directory_;
    std::string modulePath_;
    const Module *module_ = nullptr;
    Nhw32Ocr *recogniser_ = nullptr;
    bool loadTried_ = false;
    bool loaded_ = false;
    std::uint64_t recognitions_ = 0;
    // The last images recognised, newest first, by the hash of their pixels.
    std::list<std::pair<std::uint64_t, std::vector<OcrWord>>> cache_;
};

} // namespace lexora::capture
