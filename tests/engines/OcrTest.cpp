// Reading text from pixels, without a display: the band around the pointer, the screen's pixel
// layouts, the recogniser's input, the word at a point, and the recogniser on the rendered images
// of tests/engines/images (made by render.py there).

#include "CaptureText.h"
#include "OcrReader.h"
#include "XGrab.h"

#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace lexora::capture;

namespace {

using Box = lexora::capture::Box; // leptonica has a Box of its own

// Each row gives the band expected around the pointer after cutting to the screen or window, or an
// empty band.
TEST(OcrBandTest, StaysInsideTheScreenOrWindow) {
    const Box screen{0, 0, 1024, 768};
    struct Case {
        const char *name;
        int x, y;
        Box within, expected;
    } cases[] = {
        {"middle of the screen",
         500,
         400,
         screen,
         {500 - kBandLeft, 400 - kBandHalfHeight, kBandLeft + kBandRight, 2 * kBandHalfHeight}},
        {"left edge", 0, 400, screen, {0, 400 - kBandHalfHeight, kBandRight, 2 * kBandHalfHeight}},
        {"bottom right corner",
         1023,
         767,
         screen,
         {1023 - kBandLeft, 767 - kBandHalfHeight, kBandLeft + 1, kBandHalfHeight + 1}},
        {"top edge", 300, 2, screen, {300 - kBandLeft, 0, kBandLeft + kBandRight, kBandHalfHeight + 2}},
        {"narrow window",
         105,
         200,
         {100, 150, 20, 100},
         {100, 200 - kBandHalfHeight, 20, 2 * kBandHalfHeight}},
        {"1-pixel-wide window", 100, 200, {100, 150, 1, 100}, {}},
        {"2-pixel-high window", 100, 200, {0, 199, 400, 2}, {}},
        {"pointer outside", 2000, 400, screen, {}},
        {"pointer just off the window", 120, 200, {100, 150, 20, 100}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // As the rows show, the band reaches kBandLeft left of x and kBandRight right,
        // kBandHalfHeight above and below y, then is cut to within: at 1023,767 on a 1024x768
        // screen only one column and kBandHalfHeight + 1 rows remain right of and below the
        // pointer.
        const Box band = BandAround(c.x, c.y, c.within);
        EXPECT_EQ(band.x, c.expected.x);
        EXPECT_EQ(band.y, c.expected.y);
        EXPECT_EQ(band.width, c.expected.width);
        EXPECT_EQ(band.height, c.expected.height);
        // Containment and staying inside the bounds are checked only for a band that is not empty.
        if (!band.Empty()) {
            EXPECT_TRUE(band.Contains(c.x, c.y));
            // Cutting the band to its bounds again changing nothing shows it lay inside them.
            EXPECT_EQ(Intersect(band, c.within).width, band.width) << "band leaves its bounds";
        }
    }
}

TEST(OcrPixelsTest, ReadsDepths24And32AndRefusesOthers) {
    // Two pixels, white and pure red, as a little-endian server stores them (blue byte first).
    const std::uint8_t lsb[] = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, /* padding */ 0xAA, 0xAA};
    // The same two pixels, white and red, stored most significant byte first; the last two bytes
    // of each array are row padding, as the stride of 10 covers 8 bytes of pixels.
    const std::uint8_t msb[] = {0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xAA, 0xAA};
    // The second field is the storage size of a pixel in bits: the refused {24, 24} row is a
    // packed three-byte layout.
    PixelFormat format{24, 32, false, 0xFF0000, 0x00FF00, 0x0000FF};
    std::string why;
    for (int depth : {24, 32}) {
        format.depth = depth;
        for (bool msbFirst : {false, true}) {
            format.msbFirst = msbFirst;
            auto gray = GrayFromPixels(msbFirst ? msb : lsb, 2, 1, 10, format, why);
            ASSERT_TRUE(gray) << why;
            EXPECT_EQ(gray->width, 2);
            // 76 is about 0.30 of 255, the red share of a luma weighting.
            EXPECT_EQ(gray->pixels, (std::vector<std::uint8_t>{255, 76}))
                << "depth " << depth << " msb " << msbFirst;
        }
    }
    // Red and blue swapped (a BGR visual): the same pixels read differently, but still read.
    PixelFormat bgr{24, 32, false, 0x0000FF, 0x00FF00, 0xFF0000};
    // With the masks swapped the stored red byte is read as blue, so the second pixel comes out 28
    // instead of 76.
    auto swapped = GrayFromPixels(lsb, 2, 1, 10, bgr, why);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->pixels[1], 28);

    // 16-bit, 8-bit, 30-bit and packed 24-bit layouts are all refused.
    const PixelFormat refused[] = {
        {16, 16, false, 0xF800, 0x07E0, 0x001F},
        {8, 8, false, 0, 0, 0},
        {30, 32, false, 0x3FF00000, 0x000FFC00, 0x000003FF},
        {24, 24, false, 0xFF0000, 0x00FF00, 0x0000FF}, // packed 3 bytes a pixel
    };
    for (const PixelFormat &f : refused) {
        why.clear();
        EXPECT_FALSE(GrayFromPixels(lsb, 2, 1, 10, f, why)) << "depth " << f.depth;
        // The reason must name the depth that was refused.
        EXPECT_NE(why.find("depth " + std::to_string(f.depth)), std::string::npos) << why;
    }
    // Three pixels of 4 bytes need 12 bytes a row, more than the stride of 10.
    EXPECT_FALSE(GrayFromPixels(lsb, 3, 1, 10, format, why)) << "stride shorter than a row";
}

TEST(OcrPrepareTest, ScalesUpAndTurnsLightOnDarkAround) {
    GrayImage dark{2, 2, {0, 0, 0, 255}}; // mostly dark: text light on dark
    // A factor of 3 turns the 2x2 image into 6x6.
    GrayImage scaled = PrepareForRecognition(dark, 3);
    ASSERT_EQ(scaled.width, 6);
    ASSERT_EQ(scaled.height, 6);
    // Three of four pixels are dark, so the picture is inverted: pixel 0 comes from a black source
    // pixel, pixel 35 from the white one.
    EXPECT_EQ(scaled.pixels[0], 255) << "dark background turns light";
    EXPECT_EQ(scaled.pixels[35], 0) << "light text turns dark";

    GrayImage light{3, 1, {255, 255, 0}}; // mostly light: as it is
    scaled = PrepareForRecognition(light, 2);
    // 3x1 scaled by 2 gives 6x2, 12 pixels.
    ASSERT_EQ(scaled.pixels.size(), 12u); // 6 x 2
    EXPECT_EQ(scaled.pixels[0], 255);
    EXPECT_EQ(scaled.pixels[5], 0);
    // Pixels 3 and 4 fall between the white and black source pixels, so scaling blends rather than
    // repeats them.
    EXPECT_GT(scaled.pixels[3], scaled.pixels[4]) << "in between, from light to dark";
    EXPECT_LT(scaled.pixels[3], 255);
    EXPECT_GT(scaled.pixels[4], 0);

    // An empty image stays empty.
    EXPECT_TRUE(PrepareForRecognition(GrayImage{}, 3).pixels.empty());
    // The hash takes the dimensions as well as the bytes: the same two bytes as 2x1 and as 1x2
    // differ.
    EXPECT_NE(HashOf(GrayImage{2, 1, {1, 2}}), HashOf(GrayImage{1, 2, {1, 2}})) << "the size counts";
    EXPECT_NE(HashOf(GrayImage{2, 1, {1, 2}}), HashOf(GrayImage{2, 1, {1, 3}}));
}

TEST(OcrWordAtTest, FindsTheWordByItsColumnsAndItsLinesRows) {
    // Two lines: "over (NATO) links," at y 10-24 and "e.g. R&D" at y 40-54.
    auto word = [](const char *text, int x, int width, int line, int confidence = 90) {
        // Each word box starts 4 pixels into its line's 14-pixel-high box and is 8 high, so y 11
        // lies in the line box but above the word.
        const int top = line == 0 ? 10 : 40;
        // Fields in order: text, word box, line box, line number, confidence.
        return OcrWord{Utf32FromUtf8(text), Box{x, top + 4, width, 8}, Box{0, top, 300, 14}, line,
                       confidence};
    };
    const std::vector<OcrWord> words = {
        word("over", 0, 30, 0), word("(NATO)", 40, 50, 0), word("links,", 100, 40, 0),
        word("e.g.", 0, 30, 1), word("R&D", 40, 30, 1),    word("~~", 80, 20, 1, 12),
    };
    struct Case {
        const char *name;
        int x, y;
        const char *expected; // through the capture token rule; nullptr: nothing
    } cases[] = {
        {"inside a word", 60, 18, "NATO links,"},
        {"above the word's box, within its line", 60, 11, "NATO links,"},
        {"first word of a line", 5, 45, "e.g. R&D ~~"},
        {"last word of a line", 139, 20, "links"},
        {"between two words", 35, 18, nullptr},
        {"between the lines", 60, 30, nullptr},
        {"right of every word", 250, 18, nullptr},
        {"a word of low confidence", 85, 45, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineAtPoint found = WordAt(words, c.x, c.y);
        if (!c.expected) {
            EXPECT_EQ(found.status, LineAtPoint::Status::NoText);
            continue;
        }
        ASSERT_EQ(found.status, LineAtPoint::Status::Found);
        // found.line and found.index go through CaptureAt, so the expected strings follow the
        // token rule, e.g. "links," at the line's end gives "links".
        EXPECT_EQ(Utf8FromUtf32(CaptureAt(found.line, found.index)), c.expected);
    }
}

// A PNG as 8-bit grey.
GrayImage Load(const std::string &path) {
    // Any failure returns an image of width 0, which the tests check for.
    GrayImage out;
    PIX *pix = pixRead(path.c_str());
    if (!pix)
        return out;
    // The picture is converted to 8-bit grey before reading pixels; the original is no longer
    // needed after that.
    PIX *gray = pixConvertTo8(pix, 0);
    pixDestroy(&pix);
    if (!gray)
        return out;
    out.width = static_cast<int>(pixGetWidth(gray));
    out.height = static_cast<int>(pixGetHeight(gray));
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            l_uint32 v = 0;
            pixGetPixel(gray, x, y, &v);
            out.pixels[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] =
                static_cast<std::uint8_t>(v);
        }
    pixDestroy(&gray);
    return out;
}

// The box must lie inside the image; rows are appended in order, so out is row-major with stride
// box.width.
GrayImage Crop(const GrayImage &image, const Box &box) {
    GrayImage out{box.width, box.height, {}};
    for (int y = box.y; y < box.y + box.height; ++y)
        out.pixels.insert(out.pixels.end(), image.pixels.begin() + std::ptrdiff_t(y) * image.width + box.x,
                          image.pixels.begin() + std::ptrdiff_t(y) * image.width + box.x + box.width);
    return out;
}

TEST(OcrReaderTest, ReadsTheWordAtThePointOfRenderedText) {
    std::string why;
    auto reader = OcrReader::Create(why, LEXORA_NHW32_OCR_MODULE);
    ASSERT_TRUE(reader) << why;
    ASSERT_TRUE(reader->Load());
    int probes = 0;
    for (const char *name : {"sans-14", "serif-12", "mono-16-dark"}) {
        const std::string base = std::string(LEXORA_TEST_IMAGES) + "/" + name;
        const GrayImage image = Load(base + ".png");
        ASSERT_GT(image.width, 0) << base;
        // Each line of the .words file holds a point and the first word expected there.
        std::ifstream words(base + ".words");
        std::string line;
        while (std::getline(words, line)) {
            std::istringstream in(line);
            int x = 0, y = 0;
            std::string token;
            ASSERT_TRUE(in >> x >> y >> token) << line;
            SCOPED_TRACE(std::string(name) + ": " + token);
            // As the engine does it: the band around the point, cut to the picture.
            const Box band = BandAround(x, y, Box{0, 0, image.width, image.height});
            ASSERT_FALSE(band.Empty());
            // The point is moved into the crop's coordinates.
            LineAtPoint found = reader->Read(Crop(image, band), x - band.x, y - band.y);
            ASSERT_EQ(found.status, LineAtPoint::Status::Found);
            const std::string captured = Utf8FromUtf32(CaptureAt(found.line, found.index));
            // Only the captured text up to its first space is compared with the expected word.
            EXPECT_EQ(captured.substr(0, captured.find(' ')), token) << captured;
            ++probes;
        }
    }
    // Without this count, missing .words files would give no probes and the test would pass having
    // read nothing.
    EXPECT_EQ(probes, 36);
}

TEST(OcrReaderTest, RecognisesABandOnceAndAnswersFromTheCacheAfter) {
    std::string why;
    auto reader = OcrReader::Create(why, LEXORA_NHW32_OCR_MODULE);
    ASSERT_TRUE(reader) << why;
    const GrayImage image = Load(std::string(LEXORA_TEST_IMAGES) + "/sans-14.png");
    ASSERT_GT(image.width, 0);
    LineAtPoint first = reader->Read(image, 99, 25);
    EXPECT_EQ(reader->Recognitions(), 1u);
    // The same pixels are recognised no more: the count stays 1.
    LineAtPoint again = reader->Read(image, 270, 25); // same pixels, another word
    EXPECT_EQ(reader->Recognitions(), 1u);
    ASSERT_EQ(first.status, LineAtPoint::Status::Found);
    ASSERT_EQ(again.status, LineAtPoint::Status::Found);
    EXPECT_EQ(Utf8FromUtf32(CaptureAt(again.line, again.index)).substr(0, 3), "R&D");
    GrayImage changed = image;
    // Flipping the low bit of one pixel changes the hash, forcing a new recognition.
    changed.pixels[0] ^= 1;
    reader->Read(changed, 99, 25);
    EXPECT_EQ(reader->Recognitions(), 2u) << "one pixel changed: recognised again";
    // A blank picture has no words.
    GrayImage blank{300, 40, std::vector<std::uint8_t>(300 * 40, 255)};
    EXPECT_EQ(reader->Read(blank, 100, 20).status, LineAtPoint::Status::NoText);
}

TEST(OcrReaderTest, WithoutItsDataSaysWhatIsMissing) {
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "lexora-ocr-test-no-data";
    std::filesystem::create_directories(empty);
    // The old value is saved so it can be restored, or the variable removed, once the check is
    // done.
    const char *before = std::getenv("TESSDATA_PREFIX");
    const std::string saved = before ? before : "";
    setenv("TESSDATA_PREFIX", empty.c_str(), 1);
    std::string why;
    // No module path is given, so only the data lookup is exercised.
    auto reader = OcrReader::Create(why);
    EXPECT_FALSE(reader);
    // The message must name both the missing data file and the folder searched.
    EXPECT_NE(why.find("eng.traineddata"), std::string::npos) << why;
    EXPECT_NE(why.find(empty.string()), std::string::npos) << why;
    if (before)
        setenv("TESSDATA_PREFIX", saved.c_str(), 1);
    else
        unsetenv("TESSDATA_PREFIX");
    std::filesystem::remove(empty);
}

TEST(OcrReaderTest, WithoutItsModuleSaysWhyOnceAndRecognisesNothing) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "lexora-ocr-test-no-module";
    // Removing leftovers first lets mkfifo and create_directory succeed on a rerun.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const GrayImage image = Load(std::string(LEXORA_TEST_IMAGES) + "/sans-14.png");
    ASSERT_GT(image.width, 0);
    const struct {
        const char *name;
        std::function<bool(const std::string &)> make; // puts it at the path
        const char *said;
    } cases[] = {
        {"missing", [](const std::string &) { return true; }, "no recogniser module "},
        {"a FIFO", [](const std::string &path) { return mkfifo(path.c_str(), 0600) == 0; },
         "is not a regular file"},
        {"a folder", [](const std::string &path) { return std::filesystem::create_directory(path); },
         "is not a regular file"},
        {"not a shared object",
         [](const std::string &path) {
             // Begins with the ELF magic but holds nothing else, so the loader refuses it.
             std::ofstream(path) << std::string("\x7f") + "ELF but nothing more";
             return std::filesystem::is_regular_file(path);
         },
         "the recogniser module did not load: "},
        {"a shared object without the recogniser's entry points",
         [](const std::string &path) {
             std::filesystem::copy_file(LEXORA_NHW32_OCR_MODULE, path);
             // The same file under a name the loader has not bound yet, so that only the check of its
             // entry points can tell: the first one looked up is renamed in place.
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
             std::size_t at = bytes.find("nhw32_ocr_interface");
             if (at == std::string::npos)
                 return false;
             // Every occurrence of the name gets 'N' as its first byte, so the symbol lookup
             // cannot find it.
             while (at != std::string::npos) {
                 file.seekp(std::streamoff(at));
                 file.put('N');
                 at = bytes.find("nhw32_ocr_interface", at + 1);
             }
             return bool(file);
         },
         "lacks nhw32_ocr_interface"},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A numbered name per case, so no two cases share a path.
        const std::string path = (folder / ("libnhw32_ocr-" + std::to_string(index++) + ".so")).string();
        ASSERT_TRUE(c.make(path));
        std::string why;
        auto reader = OcrReader::Create(why, path);
        // Create succeeds even with a bad module; the failure shows only at Load.
        ASSERT_TRUE(reader) << why;
        // The messages go to stderr; capturing it lets the test count them.
        testing::internal::CaptureStderr();
        const bool loaded = reader->Load();
        const LineAtPoint found = reader->Read(image, 99, 25);
        // A second Load must fail again without repeating its message.
        const bool again = reader->Load();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(again);
        EXPECT_TRUE(reader->Off());
        EXPECT_EQ(found.status, LineAtPoint::Status::Failed);
        EXPECT_EQ(reader->Recognitions(), 0u);
        const std::string line = "nhw32: text recognition off: ";
        ASSERT_NE(said.find(line), std::string::npos) << said;
        // Searching again after the first match checks the message appeared only once.
        EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "said more than once: " << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("capture reads accessible text only\n"), std::string::npos) << said;
    }
    // And the module itself, after all that, still reads.
    std::string why;
    // A fresh reader of the real module shows the failed cases left nothing behind.
    auto reader = OcrReader::Create(why, LEXORA_NHW32_OCR_MODULE);
    ASSERT_TRUE(reader) << why;
    EXPECT_FALSE(reader->Off());
    EXPECT_EQ(reader->Read(image, 99, 25).status, LineAtPoint::Status::Found);
    EXPECT_EQ(reader->Recognitions(), 1u);
    std::filesystem::remove_all(folder);
}

} // namespace
