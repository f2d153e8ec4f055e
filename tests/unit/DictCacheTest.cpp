// A loaded dictionary kept in the cache folder opens the next time without being decoded, but only for
// the very same bytes: a changed file, a damaged or foreign entry, a wrong password are never served from it.

#include "StoreFixture.h"

#include "store/DictCache.h"
#include "store/DictConnection.h"
#include "store/DictQuery.h"
#include "store/RowArena.h"

#include <gtest/gtest.h>
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <random>
#include <sys/stat.h>

using namespace lexora;
using namespace lexora::store;
using lexora::testing::ConnectionTo;
using lexora::testing::Entry;
using lexora::testing::ScratchDir;

namespace {

std::string ReadAll(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<Entry> Entries(const std::string &tag) {
    return {{"PC", {"Personal Computer", "个人计算机", "计算机"}},
            {"USA", {"United States of America", "美国", tag}},
            {"ab", {"able-bodied seaman", "一级水手", "交通"}}};
}

class Cache : public ::testing::Test {
  protected:
    void SetUp() override {
        file = dir / "slc.qrf";
        lexora::testing::WriteDictionary(file, Entries("政治"));
    }
    // Opens with the cache in dir/cache for files of any size; the rows (all columns, table order) and
    // whether they came from the cache.
    std::vector<std::string> Open(bool &fromCache, const std::string &password = "") {
        DictConnection c(ConnectionTo(file, password));
        c.SetCache(dir / "cache", 0);
        c.Open();
        fromCache = c.LoadedFromCache();
        DictQuery q(c);
        q.SetSql({"select * from slcb order by rowid"});
        q.Open();
        std::vector<std::string> rows;
        for (int r = 0; r < q.RecordCount(); ++r)
            for (int col = 0; col < static_cast<int>(q.FieldNames().size()); ++col)
                rows.push_back(q.FieldNames()[static_cast<std::size_t>(col)] + "=" + q.Value(r, col));
        q.SetSql({"select * from slcb where slc like '%a%' order by slc"}); // the sorted abbreviations too
        q.Open();
        for (int r = 0; r < q.RecordCount(); ++r)
            rows.push_back("like " + q.Value(r, 0));
        return rows;
    }
    ScratchDir dir;
    std::filesystem::path file;
};

} // namespace

TEST_F(Cache, SecondOpenComesFromTheCacheWithTheSameRows) {
    const std::string bytes = ReadAll(file);
    bool fromCache = true;
    const auto first = Open(fromCache);
    EXPECT_FALSE(fromCache);
    ASSERT_EQ(first.size(), 3u * 28u + 2u);
    const auto second = Open(fromCache);
    EXPECT_TRUE(fromCache);
    EXPECT_EQ(second, first);
    EXPECT_EQ(ReadAll(file), bytes); // the dictionary is only read

    // Nothing is kept below the size limit, nor without a folder.
    ScratchDir other;
    DictConnection c(ConnectionTo(file));
    c.SetCache(other / "cache", 1u << 30);
    c.Open();
    DictConnection none(ConnectionTo(file));
    none.SetCache({}, 0);
    none.Open();
    EXPECT_FALSE(std::filesystem::exists(other / "cache"));
    EXPECT_FALSE(none.LoadedFromCache());
}

TEST_F(Cache, ChangedBytesAreNeverServedFromIt) {
    bool fromCache = false;
    const auto before = Open(fromCache);
    // The same size, the same modification time, one value changed: only the hash of the bytes tells.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    ScratchDir other;
    lexora::testing::WriteDictionary(other / "x.qrf", Entries("军事"));
    std::string bytes = ReadAll(other / "x.qrf");
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(st.st_size));
    {
        std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const auto after = Open(fromCache);
    EXPECT_FALSE(fromCache);
    EXPECT_NE(after, before);
    // The entry now describes the new bytes.
    EXPECT_EQ(Open(fromCache), after);
    EXPECT_TRUE(fromCache);
}

TEST_F(Cache, DamagedOrForeignEntriesAreIgnoredAndRewritten) {
    bool fromCache = false;
    const auto good = Open(fromCache);
    DictCache cache(dir / "cache");
    const std::string path = std::filesystem::absolute(file).lexically_normal().string();
    const auto image = cache.ImagePath(path), meta = cache.MetaPath(path);
    ASSERT_TRUE(std::filesystem::exists(image));
    ASSERT_TRUE(std::filesystem::exists(meta));
    const std::string imageBytes = ReadAll(image), metaBytes = ReadAll(meta);

    auto flip = [](const std::filesystem::path &p, std::size_t at) {
        std::string b = ReadAll(p);
        b[at % b.size()] ^= 0x10;
        std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
    };
    struct Case {
        const char *what;
        std::function<void()> spoil;
        bool legacy = false; // also: nothing of the first format may be left after the open
    } cases[] = {
        {"a byte of the image", [&] { flip(image, imageBytes.size() / 2); }},
        {"the image's header", [&] { flip(image, 20); }},
        {"a digit of the description", [&] { flip(meta, metaBytes.size() - 3); }},
        {"the image cut short", [&] { std::filesystem::resize_file(image, imageBytes.size() / 2); }},
        {"no image", [&] { std::filesystem::remove(image); }},
        {"an empty description", [&] { std::ofstream(meta, std::ios::trunc); }},
        {"the image a folder",
         [&] {
             std::filesystem::remove(image);
             std::filesystem::create_directory(image);
         }},
        {"an entry for these bytes holding no table",
         [&] {
             int fd = ::open(file.c_str(), O_RDONLY);
             struct stat st {};
             ::fstat(fd, &st);
             auto id = DictCache::Identify(fd, st);
             ::close(fd);
             ASSERT_TRUE(id);
             RowArena::Builder nothing;
             cache.Store(path, *id, *nothing.Finish());
         }},
        {"an entry of the first format (an SQL database image)",
         [&] {
             // The description as the first format wrote it: only its first line and its check differ.
             std::string text = metaBytes;
             text.replace(0, text.find('\n'), "lexora dictionary cache 1");
             text.erase(text.rfind("check "));
             char check[17];
             std::snprintf(check, sizeof check, "%016llx",
                           static_cast<unsigned long long>(XXH3_64bits(text.data(), text.size())));
             std::ofstream(meta, std::ios::binary | std::ios::trunc) << text << "check " << check << "\n";
             std::ofstream(std::filesystem::path(image).replace_extension(".sqlite"), std::ios::binary)
                 << "SQLite format 3";
         },
         true},
    };
    for (const auto &c : cases) {
        c.spoil();
        const auto rows = Open(fromCache);
        EXPECT_FALSE(fromCache) << c.what;
        EXPECT_EQ(rows, good) << c.what;
        if (c.legacy) {
            // Rewritten in the current format, and nothing of the first format left.
            EXPECT_EQ(ReadAll(meta).substr(0, 26), "lexora dictionary cache 2\n");
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(image).replace_extension(".sqlite")));
        }
        std::error_code ec;
        std::filesystem::remove_all(image, ec);
        std::ofstream(image, std::ios::binary) << imageBytes;
        std::ofstream(meta, std::ios::binary | std::ios::trunc) << metaBytes;
        Open(fromCache);
        EXPECT_TRUE(fromCache) << "restored after " << c.what;
    }
}

// Every byte of the description changed in turn: never served from the cache, never different rows.
TEST_F(Cache, MutatedDescriptionsAreNeverTrusted) {
    bool fromCache = false;
    const auto good = Open(fromCache);
    const auto meta =
        DictCache(dir / "cache").MetaPath(std::filesystem::absolute(file).lexically_normal().string());
    const std::string bytes = ReadAll(meta);
    ASSERT_FALSE(bytes.empty());
    std::mt19937 r(7);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string mutant = bytes;
        mutant[at] = static_cast<char>(mutant[at] ^ (1 + r() % 255));
        std::ofstream(meta, std::ios::binary | std::ios::trunc) << mutant;
        const auto rows = Open(fromCache);
        ASSERT_FALSE(fromCache) << "byte " << at;
        ASSERT_EQ(rows, good) << "byte " << at;
    }
}

TEST_F(Cache, PasswordAndDamageAreCheckedAsWithoutIt) {
    bool fromCache = false;
    Open(fromCache);
    Open(fromCache);
    ASSERT_TRUE(fromCache);
    try {
        Open(fromCache, "wrong");
        FAIL() << "opened with a wrong password";
    } catch (const StoreError &e) {
        EXPECT_NE(std::string(e.what()).find("Not a valid password."), std::string::npos) << e.what();
    }
    // A damaged dictionary gives its error and leaves no entry.
    ScratchDir other;
    const auto damaged = other / "d.qrf";
    std::string bytes = ReadAll(file);
    bytes.resize(bytes.size() - 4096);
    std::ofstream(damaged, std::ios::binary) << bytes;
    DictConnection c(ConnectionTo(damaged));
    c.SetCache(other / "cache", 0);
    EXPECT_THROW(c.Open(), StoreError);
    EXPECT_TRUE(!std::filesystem::exists(other / "cache") || std::filesystem::is_empty(other / "cache"));
}
