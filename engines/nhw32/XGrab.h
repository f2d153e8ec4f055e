#pragma once
// Pixels from the X server for text recognition: a band around the pointer, read from the root
// window (through shared memory where the server offers it) and turned into 8-bit grey. The
// program's own windows are never read: where one lies in the band, the band is blanked there.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace lexora::capture {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct GrayImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // row after row, no padding
};

// The band read around a pointer at (x, y): kBandLeft pixels to its left, kBandRight to its right
// and kBandHalfHeight above and below, cut to `within` (the screen, or the window under the
// pointer). Empty when the pointer is outside `within` or what is left is too small to hold a word.
inline constexpr int kBandLeft = 200, kBandRight = 280, kBandHalfHeight = 30;
inline constexpr int kBandMinWidth = 8, kBandMinHeight = 8;
Box BandAround(int x, int y, const Box &within);
Box Intersect(const Box &a, const Box &b);

// How a ZPixmap image of the screen lays out its pixels.
struct PixelFormat {
    int depth = 0;
    int bitsPerPixel = 0;
    bool msbFirst = false; // the image's byte order
    std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

// Grey (luminance) from the server's pixels. Depths 24 and 32 at 32 bits a pixel with 8-bit red,
// green and blue masks are read; any other layout gives nothing, and why.
std::optional<GrayImage> GrayFromPixels(const std::uint8_t *data, int width, int height, int stride,
                                        const PixelFormat &format, std::string &why);

class XGrab final {
  public:
    // Its own connection to $DISPLAY. Null (and why) without a display.
    static std::unique_ptr<XGrab> Open(std::string &why);
    ~XGrab();
    XGrab(const XGrab &) = delete;
    XGrab &operator=(const XGrab &) = delete;

    Box Screen() const { return Box{0, 0, screenWidth_, screenHeight_}; }
    bool UsesSharedMemory() const { return shmSegment_ != 0; }

    // The band's pixels in grey, with the program's own windows above `topLevel` blanked out.
    // Nothing (and why) when the server refuses or the screen's depth is not one we read.
    std::optional<GrayImage> Grab(const Box &band, std::uint32_t topLevel, std::string &why);

  private:
    XGrab(xcb_connection_t *connection, std::uint32_t root);
    bool ReadPixels(const Box &band, std::vector<std::uint8_t> &raw, int &stride, std::string &why);
    // The parts of `band` covered by our own process's windows stacked above `topLevel`.
    std::vector<Box> OwnWindowsOver(const Box &band, std::uint32_t topLevel);
    std::uint32_t PidOf(std::uint32_t window);
    void SetUpSharedMemory();

    xcb_connection_t *connection_ = nullptr;
    std::uint32_t root_ = 0;
    int screenWidth_ = 0, screenHeight_ = 0;
    PixelFormat format_;
    std::uint32_t pidAtom_ = 0;
    // Shared memory segment for the band (System V), attached on both sides.
    std::uint32_t shmSegment_ = 0;
    int shmId_ = -1;
    std::uint8_t *shmData_ = nullptr;
    std::size_t shmSize_ = 0;
};

} // namespace lexora::capture
