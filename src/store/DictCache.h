#pragma once
// A copy of a loaded dictionary's rows (RowArena.h, in its image format) kept in the user's cache folder,
// so that a large dictionary opens without being decoded again. An entry is used only for a file with the
// same identity (device, inode, size, change time) and the same bytes (a hash of the whole file, taken at
// every open); the entry's own bytes are checked against the hash written with it. Anything that does not
// check is ignored and rewritten: the cache never decides what the dictionary holds, and the dictionary
// itself is never written.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace lexora::store {

class RowArena;

struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    long long mtimeNs = 0;
    std::uint64_t hashLow = 0, hashHigh = 0; // of every byte of the file
};

class DictCache final {
  public:
    // No folder: nothing is kept.
    explicit DictCache(std::filesystem::path folder = {}) : folder_(std::move(folder)) {}

    // $XDG_CACHE_HOME/lexora, else ~/.cache/lexora; empty when neither is known.
    static std::filesystem::path DefaultFolder();

    bool Enabled() const { return !folder_.empty(); }
    const std::filesystem::path &Folder() const { return folder_; }

    // The identity of the open file `fd`; none when it cannot be read whole.
    static std::optional<FileIdentity> Identify(int fd, const struct stat &st);

    // The kept rows of the dictionary at `path` when its entry matches `id` and checks in every part: the
    // image mapped read-only (the arena holds the mapping). nullptr otherwise.
    std::shared_ptr<const RowArena> Load(const std::string &path, const FileIdentity &id) const;

    // Keeps a copy of `rows`, loaded from the file of `id`. Failures leave no entry and are not reported.
    // An entry of an earlier format for the same file is removed.
    void Store(const std::string &path, const FileIdentity &id, const RowArena &rows) const;

    // The entry's two files (the rows' image and its description), for tests.
    std::filesystem::path ImagePath(const std::string &path) const;
    std::filesystem::path MetaPath(const std::string &path) const;

  private:
    std::filesystem::path folder_;
};

} // namespace lexora::store
