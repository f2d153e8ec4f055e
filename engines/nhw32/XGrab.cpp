/*
 * Reads a band of the screen from the X server's root window and turns it into 8-bit grey for
 * recognition. Open connects, learns the screen's size and pixel layout from the setup and the
 * root visual, and tries to attach a System V shared memory segment sized for the largest band.
 * Grab runs ReadPixels, GrayFromPixels and OwnWindowsOver in that order. Pixels come through
 * shared memory until one shared read fails, and through plain GetImage requests after that. Every
 * part of the band covered by this process's own windows is then set to 0xFF.
 */
#include "XGrab.h"

#include "Trace.h"
#include "XcbReply.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace lexora::capture {
namespace {

// The largest band, in bytes at 32 bits a pixel.
constexpr std::size_t kBandBytes = std::size_t(kBandLeft + kBandRight) * (2 * kBandHalfHeight) * 4;

// The shift that brings an 8-bit mask down to bit 0; -1 when the mask is not 8 bits in a row.
int ShiftOf(std::uint32_t mask) {
    // Only whole bytes at bit 0, 8, 16 or 24 match. A mask of 0x00FF0000 gives 16, while a 5-bit
    // mask such as 0xF800, or an empty mask, gives -1.
    for (int shift = 0; shift <= 24; shift += 8)
        if (mask == (0xFFu << shift))
            return shift;
    return -1;
}

} // namespace

// Overlap of two boxes, with the right and bottom edges exclusive. For example, {0,0,10,10} and
// {5,5,10,10} give {5,5,5,5}, and boxes that only touch give an empty Box.
Box Intersect(const Box &a, const Box &b) {
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width),
              bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top)
        return Box{};
    return Box{left, top, right - left, bottom - top};
}

// The pointer must lie inside within, or the band is empty. With kBandLeft 200, kBandRight 280 and
// kBandHalfHeight 30, a pointer at (100,50) on a 1920x1080 screen asks for {-100,20,480,60}, which
// the cut turns into {0,20,380,60}.
Box BandAround(int x, int y, const Box &within) {
    if (!within.Contains(x, y))
        return Box{};
    Box band = Intersect(Box{x - kBandLeft, y - kBandHalfHeight, kBandLeft + kBandRight, 2 * kBandHalfHeight},
                         within);
    // A band cut to fewer than 8 pixels in either direction is returned as empty.
    if (band.width < kBandMinWidth || band.height < kBandMinHeight)
        return Box{};
    return band;
}

std::optional<GrayImage> GrayFromPixels(const std::uint8_t *data, int width, int height, int stride,
                                        const PixelFormat &format, std::string &why) {
    // Only depths 24 and 32 pass. Each also needs 32 bits a pixel and masks of whole bytes,
    // because the loop below steps 4 bytes a pixel and shifts by ShiftOf.
    if (format.depth != 24 && format.depth != 32) {
        why = "screen depth " + std::to_string(format.depth) + " is not read (24 or 32 only)";
        return std::nullopt;
    }
    const int red = ShiftOf(format.redMask), green = ShiftOf(format.greenMask),
              blue = ShiftOf(format.blueMask);
    if (format.bitsPerPixel != 32 || red < 0 || green < 0 || blue < 0) {
        why = "pixel layout of depth " + std::to_string(format.depth) + " at " +
              std::to_string(format.bitsPerPixel) + " bits is not read";
        return std::nullopt;
    }
    // stride must cover width pixels of 4 bytes each. Any padding a plain image request adds
    // beyond that is skipped by the row step.
    if (width <= 0 || height <= 0 || stride < width * 4) {
        why = "malformed image";
        return std::nullopt;
    }
    GrayImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(std::size_t(width) * std::size_t(height));
    for (int row = 0; row < height; ++row) {
        const std::uint8_t *p = data + std::size_t(row) * std::size_t(stride);
        std::uint8_t *o = out.pixels.data() + std::size_t(row) * std::size_t(width);
        for (int col = 0; col < width; ++col, p += 4) {
            // The 4 bytes are assembled into one 32-bit word in the image's byte order, so the
            // mask shifts apply whatever order the server sends. LSB-first bytes B,G,R,X become
            // X<<24|R<<16|G<<8|B, and a red mask of 0x00FF0000 then picks R.
            const std::uint32_t v = format.msbFirst
                                        ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                              (std::uint32_t(p[2]) << 8) | p[3]
                                        : (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) |
                                              (std::uint32_t(p[1]) << 8) | p[0];
            const std::uint32_t r = (v >> red) & 0xFF, g = (v >> green) & 0xFF, b = (v >> blue) & 0xFF;
            // Luminance uses integer weights 77, 150 and 29, which sum to 256, so the shift by 8
            // keeps the result in 0..255. White gives 255, and pure red at 255 gives 76.
            o[col] = static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
        }
    }
    return out;
}

std::unique_ptr<XGrab> XGrab::Open(std::string &why) {
    int screenNumber = 0;
    // With a null name xcb_connect uses $DISPLAY and reports the screen number to use. A
    // connection in error must still be freed with xcb_disconnect.
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        why = "cannot connect to the X display";
        return nullptr;
    }
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // Steps through the setup's list of screens to that number; running out first means the number
    // names no screen.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem == 0) {
        xcb_disconnect(c);
        why = "the X display has no such screen";
        return nullptr;
    }
    const xcb_screen_t *screen = it.data;
    std::unique_ptr<XGrab> grab(new XGrab(c, screen->root));
    grab->screenWidth_ = screen->width_in_pixels;
    grab->screenHeight_ = screen->height_in_pixels;
    PixelFormat &format = grab->format_;
    format.depth = screen->root_depth;
    format.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    // bitsPerPixel comes from the pixmap format for the root depth, and the masks come from the
    // root visual. When nothing matches they stay 0, and GrayFromPixels then refuses the layout.
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth)
            format.bitsPerPixel = f.data->bits_per_pixel;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) {
                format.redMask = v.data->red_mask;
                format.greenMask = v.data->green_mask;
                format.blueMask = v.data->blue_mask;
            }
    // Shared memory is optional. On any failure shmSegment_ stays 0, and ReadPixels uses plain
    // image requests instead.
    grab->SetUpSharedMemory();
    Trace("ocr: screen %dx%d, depth %d, %d bits a pixel, %s", grab->screenWidth_, grab->screenHeight_,
          format.depth, format.bitsPerPixel,
          grab->UsesSharedMemory() ? "shared memory" : "plain image requests");
    return grab;
}

// Interns _NET_WM_PID once, with a round trip, for PidOf. The atom is 0 when the server gives no
// reply.
XGrab::XGrab(xcb_connection_t *connection, std::uint32_t root) : connection_(connection), root_(root) {
    const char *name = "_NET_WM_PID";
    auto atom = Wait<xcb_intern_atom_reply_t>(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        xcb_intern_atom_reply);
    pidAtom_ = atom ? atom->atom : 0;
}

XGrab::~XGrab() {
    // The detach is sent to the server and flushed before the connection closes. The local mapping
    // is removed after it.
    if (shmSegment_)
        xcb_shm_detach(connection_, shmSegment_);
    xcb_flush(connection_);
    if (shmData_)
        shmdt(shmData_);
    xcb_disconnect(connection_);
}

void XGrab::SetUpSharedMemory() {
    auto version = Wait<xcb_shm_query_version_reply_t>(connection_, xcb_shm_query_version(connection_),
                                                       xcb_shm_query_version_reply);
    if (!version)
        return; // no MIT-SHM on this server
    // One segment of kBandBytes (480*60*4 = 115200 bytes), open to this user only. Any larger band
    // goes through plain requests in ReadPixels.
    int id = shmget(IPC_PRIVATE, kBandBytes, IPC_CREAT | 0600);
    if (id < 0)
        return;
    void *data = shmat(id, nullptr, 0);
    if (data == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return;
    }
    // The checked attach waits for the server's answer, so a refusal is known here and not on a
    // later request.
    std::uint32_t segment = xcb_generate_id(connection_);
    xcb_generic_error_t *error =
        xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment, id, 0));
    // Once both sides are attached, the segment goes with the last detach.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error); // a server on another machine, or in another IPC namespace
        shmdt(data);
        return;
    }
    shmSegment_ = segment;
    shmId_ = id;
    shmData_ = static_cast<std::uint8_t *>(data);
    shmSize_ = kBandBytes;
}

// Fills raw with the band's pixels and stride with the bytes in a row. wanted assumes 4 bytes a
// pixel, which is why the shared path needs 32 bits a pixel and a band no larger than the segment.
bool XGrab::ReadPixels(const Box &band, std::vector<std::uint8_t> &raw, int &stride, std::string &why) {
    const std::size_t wanted = std::size_t(band.width) * std::size_t(band.height) * 4;
    if (shmSegment_ && format_.bitsPerPixel == 32 && wanted <= shmSize_) {
        auto reply = Wait<xcb_shm_get_image_reply_t>(
            connection_,
            xcb_shm_get_image(connection_, root_, static_cast<std::int16_t>(band.x),
                              static_cast<std::int16_t>(band.y), static_cast<std::uint16_t>(band.width),
                              static_cast<std::uint16_t>(band.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              shmSegment_, 0),
            xcb_shm_get_image_reply);
        // A reply whose size falls short of the band counts as a failure, the same as no reply.
        if (reply && reply->size >= wanted) {
            raw.assign(shmData_, shmData_ + wanted);
            stride = band.width * 4;
            return true;
        }
        // After one failed shared read, the segment is detached on both sides and never tried
        // again for this XGrab. The same band is then requested by a plain request below.
        Trace("ocr: shared memory read failed; plain image requests from now on");
        xcb_shm_detach(connection_, shmSegment_);
        shmSegment_ = 0;
        shmdt(shmData_);
        shmData_ = nullptr;
    }
    auto reply = Wait<xcb_get_image_reply_t>(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(band.x),
                      static_cast<std::int16_t>(band.y), static_cast<std::uint16_t>(band.width),
                      static_cast<std::uint16_t>(band.height), ~0u),
        xcb_get_image_reply);
    if (!reply) {
        why = "the X server refused the image";
        return false;
    }
    // The row length is derived from the data the server returns. A 380x60 band at 32 bits gives
    // 91200 bytes and a stride of 1520. A length that does not divide evenly into rows is refused.
    const int length = xcb_get_image_data_length(reply.p);
    if (length <= 0 || length % band.height != 0) {
        why = "malformed image from the X server";
        return false;
    }
    const std::uint8_t *data = xcb_get_image_data(reply.p);
    raw.assign(data, data + length);
    stride = length / band.height;
    return true;
}

// Reads _NET_WM_PID as one 32-bit CARDINAL. Returns 0 when the window lacks it, has another type
// or format, or gives fewer than 4 bytes.
std::uint32_t XGrab::PidOf(std::uint32_t window) {
    auto reply = Wait<xcb_get_property_reply_t>(
        connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
        xcb_get_property_reply);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.p) < 4)
        return 0;
    std::uint32_t pid = 0;
    std::memcpy(&pid, xcb_get_property_value(reply.p), sizeof pid);
    return pid;
}

std::vector<Box> XGrab::OwnWindowsOver(const Box &band, std::uint32_t topLevel) {
    std::vector<Box> covered;
    auto tree =
        Wait<xcb_query_tree_reply_t>(connection_, xcb_query_tree(connection_, root_), xcb_query_tree_reply);
    // Without a reply listing the root's children, nothing is blanked.
    if (!tree)
        return covered;
    const xcb_window_t *children = xcb_query_tree_children(tree.p);
    const int count = xcb_query_tree_children_length(tree.p);
    int first = 0; // children come bottom first: only those after the window under the pointer lie above it
    // When topLevel is not among the root's children, first stays 0 and every child is checked.
    for (int i = 0; i < count; ++i)
        if (children[i] == topLevel)
            first = i + 1;
    const std::uint32_t self = static_cast<std::uint32_t>(getpid());
    for (int i = first; i < count; ++i) {
        auto attributes = Wait<xcb_get_window_attributes_reply_t>(
            connection_, xcb_get_window_attributes(connection_, children[i]),
            xcb_get_window_attributes_reply);
        // Windows that are not viewable cover nothing, so they are skipped before their geometry
        // is asked for.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        auto geometry = Wait<xcb_get_geometry_reply_t>(
            connection_, xcb_get_geometry(connection_, children[i]), xcb_get_geometry_reply);
        if (!geometry)
            continue;
        // The reported width and height leave out the border, which lies on both sides. Adding it
        // twice gives the window's outer box on the root.
        const int border = geometry->border_width;
        Box over = Intersect(
            band, Box{geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border});
        if (over.Empty())
            continue;
        // Under a window manager the process id sits on the application's window inside the frame.
        bool ours = PidOf(children[i]) == self;
        // When the window itself does not carry this process's id, at most 8 of its children are
        // asked, with one round trip each.
        if (!ours) {
            auto inner = Wait<xcb_query_tree_reply_t>(connection_, xcb_query_tree(connection_, children[i]),
                                                      xcb_query_tree_reply);
            if (inner) {
                const xcb_window_t *windows = xcb_query_tree_children(inner.p);
                const int n = std::min(xcb_query_tree_children_length(inner.p), 8);
                for (int k = 0; k < n && !ours; ++k)
                    ours = PidOf(windows[k]) == self;
            }
        }
        if (ours)
            covered.push_back(over);
    }
    return covered;
}

// The steps run as read, convert, then blank. Blanking writes into the grey image, so it can only
// come after GrayFromPixels.
std::optional<GrayImage> XGrab::Grab(const Box &band, std::uint32_t topLevel, std::string &why) {
    if (band.Empty()) {
        why = "empty band";
        return std::nullopt;
    }
    std::vector<std::uint8_t> raw;
    int stride = 0;
    if (!ReadPixels(band, raw, stride, why))
        return std::nullopt;
    std::optional<GrayImage> gray = GrayFromPixels(raw.data(), band.width, band.height, stride, format_, why);
    if (!gray)
        return std::nullopt;
    // Each covered box is an intersection with the band, so its rows and columns, shifted by the
    // band's origin, stay inside the image. 0xFF is the lightest grey.
    for (const Box &own : OwnWindowsOver(band, topLevel)) {
        Trace("ocr: our own window covers %dx%d at %d,%d of the band", own.width, own.height, own.x, own.y);
        for (int row = own.y - band.y; row < own.y - band.y + own.height; ++row)
            std::memset(gray->pixels.data() + std::size_t(row) * std::size_t(gray->width) + (own.x - band.x),
                        0xFF, std::size_t(own.width));
    }
    return gray;
}

} // namespace lexora::capture
