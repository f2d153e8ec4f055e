/*
 * Keeps each dictionary's rows as two files in the cache folder, both named by a hash of the
 * dictionary's path. One is the raw image written by RowArena::WriteImage. The other is a text
 * description of the source file's identity, the row count and the image's size and 128-bit hash,
 * ending in a check line over the rest. Store removes the old description first, writes both under
 * per-process part names, and renames image before description, so an interrupted store leaves no
 * description. Load accepts an entry only when the description rebuilds to identical text for the
 * given identity, the image has the recorded size and hash, and RowArena::FromImage yields the
 * recorded row count.
 */
#include "store/DictCache.h"

#include "store/RowArena.h"

#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace lexora::store {
namespace {

// Entries of another format (the first kept an SQL database image) are ignored and rewritten.
constexpr const char *kMagic = "lexora dictionary cache 2";
// Hashing reads the file 1 MiB at a time.
constexpr std::size_t kChunk = 1 << 20;

// Closes the descriptor on every return path; a negative fd, from a failed open, is skipped.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Hashes `size` bytes of `fd` from offset 0; false on a short read.
bool HashFile(int fd, std::uint64_t size, XXH128_hash_t &out, void *into = nullptr) {
    std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t *)> state(XXH3_createState(),
                                                                           XXH3_freeState);
    if (!state || XXH3_128bits_reset(state.get()) != XXH_OK)
        return false;
    // With `into`, bytes go straight into the caller's buffer at their own offset, so it must hold
    // `size` bytes; otherwise one 1 MiB buffer is reused.
    std::vector<char> buffer(into ? 0 : kChunk);
    std::uint64_t done = 0;
    while (done < size) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - done));
        char *to = into ? static_cast<char *>(into) + done : buffer.data();
        // pread at an explicit offset neither uses nor moves the descriptor's file position.
        ssize_t got = ::pread(fd, to, want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes means the file is shorter than `size`, for example truncated after the stat,
        // so no hash is given.
        if (got <= 0)
            return false;
        XXH3_128bits_update(state.get(), to, static_cast<std::size_t>(got));
        done += static_cast<std::uint64_t>(got);
    }
    out = XXH3_128bits_digest(state.get());
    return true;
}

std::string Hex(std::uint64_t v) {
    char b[17];
    // Zero padding gives exactly 16 digits, for example 1 becomes 0000000000000001, so two of them
    // form the 32-digit hash that Load splits at 16.
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

struct Meta {
    FileIdentity id;
    std::uint64_t rows = 0, imageSize = 0, imageLow = 0, imageHigh = 0;
};

std::string MetaText(const Meta &m) {
    std::ostringstream out;
    out << kMagic << "\n"
        << "device " << m.id.device << "\ninode " << m.id.inode << "\nsize " << m.id.size << "\nmtime "
        << m.id.mtimeNs << "\ncontent " << Hex(m.id.hashHigh) << Hex(m.id.hashLow) << "\nrows " << m.rows
        << "\nimage-size " << m.imageSize << "\nimage " << Hex(m.imageHigh) << Hex(m.imageLow) << "\n";
    // The description checks itself too: the row count is taken from it.
    const std::string body = out.str();
    // The check hashes everything before it, so any changed value, including the row count that
    // Load copies back, changes the text.
    return body + "check " + Hex(XXH3_64bits(body.data(), body.size())) + "\n";
}

} // namespace

std::filesystem::path DictCache::DefaultFolder() {
    const char *xdg = std::getenv("XDG_CACHE_HOME");
    // Only absolute paths are taken; an empty or relative value falls through to the next choice.
    if (xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "lexora";
    const char *home = std::getenv("HOME");
    if (home && *home == '/')
        return std::filesystem::path(home) / ".cache" / "lexora";
    return {};
}

std::optional<FileIdentity> DictCache::Identify(int fd, const struct stat &st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<std::uint64_t>(st.st_size);
    // Example: 2 seconds and 5 nanoseconds give 2000000005.
    id.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    XXH128_hash_t h{};
    if (!HashFile(fd, id.size, h))
        return std::nullopt;
    id.hashLow = h.low64;
    id.hashHigh = h.high64;
    return id;
}

std::filesystem::path DictCache::ImagePath(const std::string &path) const {
    // The name hashes the path string as given, so two spellings of one file get separate entries.
    return folder_ / ("dictionary-" + Hex(XXH3_64bits(path.data(), path.size())) + ".rows");
}

std::filesystem::path DictCache::MetaPath(const std::string &path) const {
    return folder_ / ("dictionary-" + Hex(XXH3_64bits(path.data(), path.size())) + ".meta");
}

std::shared_ptr<const RowArena> DictCache::Load(const std::string &path, const FileIdentity &id) const {
    if (!Enabled())
        return nullptr;
    Meta want;
    want.id = id;
    std::string text;
    {
        std::ifstream in(MetaPath(path), std::ios::binary);
        if (!in)
            return nullptr;
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    // The description must be exactly what Store writes for this file, apart from the row count and
    // the image's size and hash, which are read back from it (and covered by its own check line).
    std::istringstream in(text);
    std::string line, key;
    Meta got;
    std::string content, image;
    std::getline(in, line);
    if (line != kMagic)
        return nullptr;
    in >> key >> got.id.device >> key >> got.id.inode >> key >> got.id.size >> key >> got.id.mtimeNs >> key >>
        content >> key >> got.rows >> key >> got.imageSize >> key >> image;
    // A content field shorter than 16 characters makes substr throw, which is caught below.
    if (!in || image.size() != 32)
        return nullptr;
    try {
        got.imageHigh = std::stoull(image.substr(0, 16), nullptr, 16);
        got.imageLow = std::stoull(image.substr(16), nullptr, 16);
        got.id.hashHigh = std::stoull(content.substr(0, 16), nullptr, 16);
        got.id.hashLow = std::stoull(content.substr(16), nullptr, 16);
    } catch (const std::exception &) {
        return nullptr;
    }
    // Only the fields read back are copied, so a mismatch in device, inode, size, mtime or content
    // hash makes the rebuilt text differ.
    want.rows = got.rows;
    want.imageSize = got.imageSize;
    want.imageLow = got.imageLow;
    want.imageHigh = got.imageHigh;
    // Images of zero bytes or over 2^40 bytes are refused.
    if (MetaText(want) != text || got.imageSize == 0 || got.imageSize > (std::uint64_t{1} << 40))
        return nullptr;

    const std::string image_path = ImagePath(path).string();
    // O_NOFOLLOW refuses a symlink in the image's place; O_NONBLOCK keeps a FIFO from stalling the
    // open, and S_ISREG then refuses it.
    FdCloser fd{::open(image_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    struct stat st {};
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != got.imageSize)
        return nullptr;
    // Where size_t is 32 bits, a larger recorded size cannot be mapped.
    if (got.imageSize > std::numeric_limits<std::size_t>::max())
        return nullptr;
    const auto size = static_cast<std::size_t>(got.imageSize);
    void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.fd, 0);
    if (map == MAP_FAILED)
        return nullptr;
    // The mapping is unmapped when its last owner goes, so every early return below releases it,
    // and the arena keeps it alive.
    std::shared_ptr<const void> mapping(map,
                                        [size](const void *p) { ::munmap(const_cast<void *>(p), size); });
    // The whole image is hashed before FromImage parses it, so the parser only sees bytes that
    // match the description.
    const XXH128_hash_t h = XXH3_128bits(map, size);
    if (h.low64 != got.imageLow || h.high64 != got.imageHigh)
        return nullptr;
    std::shared_ptr<const RowArena> rows = RowArena::FromImage(mapping, map, size);
    if (!rows || rows->Rows() != got.rows)
        return nullptr;
    return rows;
}

void DictCache::Store(const std::string &path, const FileIdentity &id, const RowArena &rows) const {
    if (!Enabled())
        return;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec)
        return;
    ::chmod(folder_.c_str(), 0700);
    const std::filesystem::path image = ImagePath(path), meta = MetaPath(path);
    // The pid suffix keeps two processes storing the same dictionary from writing into one part
    // file.
    const std::string suffix = ".part-" + std::to_string(::getpid());
    const std::string imagePart = image.string() + suffix, metaPart = meta.string() + suffix;
    std::filesystem::remove(meta, ec); // an old description never names the new image
    // The first format's image, under its own name.
    std::filesystem::path legacy = image;
    // replace_extension changes legacy in place, turning ".rows" into ".sqlite".
    std::filesystem::remove(legacy.replace_extension(".sqlite"), ec);
    // Removes only the part files; errors are ignored because failures are not reported.
    auto discard = [&] {
        std::filesystem::remove(imagePart, ec);
        std::filesystem::remove(metaPart, ec);
    };
    Meta m;
    m.id = id;
    m.rows = rows.Rows();
    {
        FdCloser fd{::open(imagePart.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)};
        std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t *)> state(XXH3_createState(),
                                                                               XXH3_freeState);
        if (fd.fd < 0 || !state || XXH3_128bits_reset(state.get()) != XXH_OK)
            return discard();
        // Size and hash accumulate over exactly the bytes handed to the callback, which returns
        // false when a write fails.
        const bool written = rows.WriteImage([&](const void *data, std::size_t size) {
            XXH3_128bits_update(state.get(), data, size);
            m.imageSize += size;
            const char *p = static_cast<const char *>(data);
            while (size > 0) {
                ssize_t n = ::write(fd.fd, p, size);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                p += n;
                size -= static_cast<std::size_t>(n);
            }
            return true;
        });
        if (!written)
            return discard();
        const XXH128_hash_t h = XXH3_128bits_digest(state.get());
        m.imageLow = h.low64;
        m.imageHigh = h.high64;
    }
    {
        std::ofstream out(metaPart, std::ios::binary | std::ios::trunc);
        out << MetaText(m);
        out.close();
        // Checked after close so that errors from the final flush count too.
        if (!out)
            return discard();
    }
    // The image is renamed first, so a description never appears without its image. If the
    // description's rename fails, the image stays but Load rejects it for lack of a description.
    std::filesystem::rename(imagePart, image, ec);
    if (ec)
        return discard();
    std::filesystem::rename(metaPart, meta, ec);
    if (ec)
        discard();
}

} // namespace lexora::store
