#include "store/DictCache.h"

#include <sqlite3.h>
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace lexora::store {
namespace {

constexpr const char *kMagic = "lexora dictionary cache 1";
constexpr std::size_t kChunk = 1 << 20;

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
    std::vector<char> buffer(into ? 0 : kChunk);
    std::uint64_t done = 0;
    while (done < size) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - done));
        char *to = into ? static_cast<char *>(into) + done : buffer.data();
        ssize_t got = ::pread(fd, to, want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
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
    return body + "check " + Hex(XXH3_64bits(body.data(), body.size())) + "\n";
}

} // namespace

std::filesystem::path DictCache::DefaultFolder() {
    const char *xdg = std::getenv("XDG_CACHE_HOME");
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
    id.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    XXH128_hash_t h{};
    if (!HashFile(fd, id.size, h))
        return std::nullopt;
    id.hashLow = h.low64;
    id.hashHigh = h.high64;
    return id;
}

std::filesystem::path DictCache::ImagePath(const std::string &path) const {
    return folder_ / ("dictionary-" + Hex(XXH3_64bits(path.data(), path.size())) + ".sqlite");
}

std::filesystem::path DictCache::MetaPath(const std::string &path) const {
    return folder_ / ("dictionary-" + Hex(XXH3_64bits(path.data(), path.size())) + ".meta");
}

sqlite3 *DictCache::Load(const std::string &path, const FileIdentity &id, std::size_t &rows) const {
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
    want.rows = got.rows;
    want.imageSize = got.imageSize;
    want.imageLow = got.imageLow;
    want.imageHigh = got.imageHigh;
    if (MetaText(want) != text || got.imageSize == 0 || got.imageSize > (std::uint64_t{1} << 40))
        return nullptr;

    const std::string image_path = ImagePath(path).string();
    FdCloser fd{::open(image_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    struct stat st {};
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != got.imageSize)
        return nullptr;
    auto *buffer = static_cast<unsigned char *>(sqlite3_malloc64(got.imageSize));
    if (!buffer)
        return nullptr;
    XXH128_hash_t h{};
    if (!HashFile(fd.fd, got.imageSize, h, buffer) || h.low64 != got.imageLow || h.high64 != got.imageHigh) {
        sqlite3_free(buffer);
        return nullptr;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        sqlite3_free(buffer);
        return nullptr;
    }
    if (sqlite3_deserialize(db, "main", buffer, static_cast<sqlite3_int64>(got.imageSize),
                            static_cast<sqlite3_int64>(got.imageSize),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) {
        sqlite3_close(db); // the buffer is freed with it
        return nullptr;
    }
    rows = static_cast<std::size_t>(got.rows);
    return db;
}

void DictCache::Store(const std::string &path, const FileIdentity &id, sqlite3 *db, std::size_t rows) const {
    if (!Enabled())
        return;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec)
        return;
    ::chmod(folder_.c_str(), 0700);
    const std::filesystem::path image = ImagePath(path), meta = MetaPath(path);
    const std::string suffix = ".part-" + std::to_string(::getpid());
    const std::string imagePart = image.string() + suffix, metaPart = meta.string() + suffix;
    std::filesystem::remove(meta, ec); // an old description never names the new image
    auto discard = [&] {
        std::filesystem::remove(imagePart, ec);
        std::filesystem::remove(metaPart, ec);
    };
    {
        sqlite3 *out = nullptr;
        bool ok = sqlite3_open_v2(imagePart.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr) == SQLITE_OK &&
                  sqlite3_exec(out, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
                               nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_backup *copy = sqlite3_backup_init(out, "main", db, "main");
            ok = copy && sqlite3_backup_step(copy, -1) == SQLITE_DONE;
            ok = sqlite3_backup_finish(copy) == SQLITE_OK && ok;
        }
        ok = sqlite3_close(out) == SQLITE_OK && ok;
        if (!ok)
            return discard();
    }
    Meta m;
    m.id = id;
    m.rows = rows;
    {
        FdCloser fd{::open(imagePart.c_str(), O_RDONLY | O_CLOEXEC)};
        struct stat st {};
        XXH128_hash_t h{};
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 ||
            !HashFile(fd.fd, static_cast<std::uint64_t>(st.st_size), h))
            return discard();
        m.imageSize = static_cast<std::uint64_t>(st.st_size);
        m.imageLow = h.low64;
        m.imageHigh = h.high64;
    }
    {
        std::ofstream out(metaPart, std::ios::binary | std::ios::trunc);
        out << MetaText(m);
        out.close();
        if (!out)
            return discard();
    }
    std::filesystem::rename(imagePart, image, ec);
    if (ec)
        return discard();
    std::filesystem::rename(metaPart, meta, ec);
    if (ec)
        discard();
}

} // namespace lexora::store
