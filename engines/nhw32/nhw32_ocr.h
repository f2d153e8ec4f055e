#pragma once
/* The text recogniser, libnhw32_ocr.so: a module of its own beside libnhw32.so, which the capture
 * engine loads with dlopen on its worker thread the first time it needs to read pixels. Everything
 * that links Tesseract (and the libraries it brings) lives here, so that neither the engine nor the
 * program's start has to bind them. All entry points are plain C and never throw.
 *
 * A recogniser reads 8-bit grey images (dark text on light) and reports each word it finds, with its
 * box and its line's box in the image's pixels, its line's number and its confidence.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever the entry points or Nhw32OcrWord change: the engine refuses a module of another. */
#define NHW32_OCR_INTERFACE 1

typedef struct Nhw32Ocr Nhw32Ocr;

typedef struct Nhw32OcrWord {
    const char *text;                                 /* UTF-8, NUL-terminated; valid during the call only */
    int32_t left, top, right, bottom;                 /* the word's box, right and bottom exclusive */
    int32_t lineLeft, lineTop, lineRight, lineBottom; /* its text line's box; all 0 when unknown */
    int32_t line;                                     /* the line's number, from 0 in reading order */
    int32_t confidence;                               /* 0-100 */
} Nhw32OcrWord;

typedef void (*Nhw32OcrWordSink)(void *context, const Nhw32OcrWord *word);

/* NHW32_OCR_INTERFACE as the module was built. */
int32_t nhw32_ocr_interface(void);
/* Loads the data of `language` from `dataDirectory` (a few hundred milliseconds). Null when it could
 * not be loaded; then `why` (at most whySize bytes with the NUL) says why. */
Nhw32Ocr *nhw32_ocr_create(const char *dataDirectory, const char *language, char *why, size_t whySize);
/* Recognises the image (`stride` bytes a row) taken at `dpi` dots per inch, and calls `sink` for each
 * word, in reading order. 0 when recognition ran (perhaps finding no word), -1 when it failed. */
int32_t nhw32_ocr_recognise(Nhw32Ocr *ocr, const uint8_t *pixels, int32_t width, int32_t height,
                            int32_t stride, int32_t dpi, Nhw32OcrWordSink sink, void *context);
void nhw32_ocr_destroy(Nhw32Ocr *ocr);

#ifdef __cplusplus
}
#endif
