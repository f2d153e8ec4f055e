// The recogniser module's C entry points (nhw32_ocr.h) over Tesseract. Each one catches everything:
// no exception may cross into the engine.

#include "nhw32_ocr.h"

#include <cstdio>
#include <memory>
#include <new>
#include <omp.h>
#include <string>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <vector>

// Wraps the recogniser behind an opaque handle for C callers. nhw32_ocr_create makes it and only
// nhw32_ocr_destroy frees it.
struct Nhw32Ocr {
    tesseract::TessBaseAPI api;
};

#define NHW32_OCR_API extern "C" __attribute__((visibility("default")))

namespace {

// snprintf cuts the message to fit size bytes, NUL included.
void Say(char *why, size_t size, const std::string &text) {
    if (why && size > 0)
        std::snprintf(why, size, "%s", text.c_str());
}

} // namespace

// Returns the interface number from nhw32_ocr.h that this module was built with.
NHW32_OCR_API int32_t nhw32_ocr_interface(void) {
    return NHW32_OCR_INTERFACE;
}

NHW32_OCR_API Nhw32Ocr *nhw32_ocr_create(const char *dataDirectory, const char *language, char *why,
                                         size_t whySize) {
    try {
        if (!dataDirectory || !language) {
            Say(why, whySize, "no data folder or language given");
            return nullptr;
        }
        // The recogniser spreads its work over a thread team; on a busy machine waiting for the team
        // costs far more than it saves on a band this small, so it runs on the calling thread alone.
        // (The setting is the process's; nothing else in the program uses OpenMP.)
        omp_set_max_active_levels(0);
        auto ocr = std::make_unique<Nhw32Ocr>();
        // Passed to Init as settings applied at start, so the recogniser's debug output goes to
        // /dev/null.
        std::vector<std::string> names = {"debug_file"}, values = {"/dev/null"};
        if (ocr->api.Init(dataDirectory, language, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                          false) != 0) {
            Say(why, whySize,
                "the data of " + std::string(language) + " in " + dataDirectory + " did not load");
            return nullptr;
        }
        // The band is read as a single block of text, with no page layout analysis.
        ocr->api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        ocr->api.SetVariable("tessedit_do_invert", "0"); // the engine turns light on dark around itself
        return ocr.release();
    } catch (const std::bad_alloc &) {
        Say(why, whySize, "out of memory");
    } catch (...) {
        Say(why, whySize, "the recogniser failed to start");
    }
    return nullptr;
}

NHW32_OCR_API int32_t nhw32_ocr_recognise(Nhw32Ocr *ocr, const uint8_t *pixels, int32_t width, int32_t height,
                                          int32_t stride, int32_t dpi, Nhw32OcrWordSink sink, void *context) {
    // Images are one byte per pixel (see SetImage below), so each row needs at least width bytes.
    if (!ocr || !pixels || width <= 0 || height <= 0 || stride < width || !sink)
        return -1;
    try {
        tesseract::TessBaseAPI &api = ocr->api;
        api.SetImage(pixels, width, height, 1, stride);
        if (dpi > 0)
            api.SetSourceResolution(dpi);
        if (api.Recognize(nullptr) != 0) {
            api.Clear();
            return -1;
        }
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        Nhw32OcrWord line{};
        line.line = -1;
        if (it) {
            do {
                int left, top, right, bottom;
                if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                    ++line.line;
                    if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
                        line.lineLeft = left;
                        line.lineTop = top;
                        line.lineRight = right;
                        line.lineBottom = bottom;
                    } else {
                        // A line without a box reports zeros, but its words are still delivered.
                        line.lineLeft = line.lineTop = line.lineRight = line.lineBottom = 0;
                    }
                }
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
                // Words lacking text or a box are skipped. In a do-while, continue still evaluates
                // Next, so iteration goes on.
                if (!text || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                    continue;
                Nhw32OcrWord word = line;
                // The text belongs to a buffer freed when this iteration ends, so the sink must
                // copy it before it returns.
                word.text = text.get();
                word.left = left;
                word.top = top;
                word.right = right;
                word.bottom = bottom;
                // Confidence is a float; the cast truncates it.
                word.confidence = static_cast<int32_t>(it->Confidence(tesseract::RIL_WORD));
                sink(context, &word);
            } while (it->Next(tesseract::RIL_WORD));
        }
        // Clear runs on every path (success, failed recognition, exception), so no image or
        // results carry over to the next call.
        api.Clear();
        return 0;
    } catch (...) {
        try {
            ocr->api.Clear();
        } catch (...) {
        }
        return -1;
    }
}

NHW32_OCR_API void nhw32_ocr_destroy(Nhw32Ocr *ocr) {
    if (!ocr)
        return;
    try {
        // End releases the recogniser's data before the handle is deleted; a null handle is
        // ignored above.
        ocr->api.End();
    } catch (...) {
    }
    delete ocr;
}
