// A dictionary whose rows cannot all be read is damaged, and says so with its name: cut files, crafted
// files whose long values share pages, byte mutations, and files that are not regular files at all.

#include "StoreFixture.h"

#include "store/DictConnection.h"
#include "store/MdbRowReader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lexora;
using namespace lexora::store;
using lexora::testing::ConnectionTo;
using lexora::testing::ScratchDir;

namespace {

constexpr std::size_t kPage = 4096;

std::string ReadAll(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path &p, const std::string &bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

using Table = std::vector<std::vector<std::string>>; // the column names first, then the rows

// Opens the file as the program does: "" and the table, or the error message.
std::string OpenTable(const std::filesystem::path &file, Table &table) {
    table.clear();
    DictConnection c(ConnectionTo(file));
    try {
        c.Open();
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(c.Database(), "SELECT * FROM slcb ORDER BY rowid", -1, &s, nullptr) !=
            SQLITE_OK)
            return "cannot query";
        table.emplace_back();
        for (int i = 0; i < sqlite3_column_count(s); ++i)
            table.back().push_back(sqlite3_column_name(s, i));
        while (sqlite3_step(s) == SQLITE_ROW) {
            table.emplace_back();
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
                table.back().push_back(t ? t : "");
            }
        }
        sqlite3_finalize(s);
        return "";
    } catch (const StoreError &e) {
        return e.what();
    }
}

// A fixture with a few data pages, in-row and chained long values, and a long-value page of single rows.
std::vector<std::vector<jet4::Cell>> FixtureRows() {
    std::vector<std::vector<jet4::Cell>> rows;
    for (int i = 0; i < 120; ++i) {
        std::vector<jet4::Cell> row{"A" + std::to_string(i), "sense " + std::to_string(i),
                                    "义" + std::to_string(i)};
        if (i % 17 == 3)
            row.push_back(std::string(3000 + 40 * i, static_cast<char>('a' + i % 26))); // out of the row
        if (i % 29 == 5)
            row.push_back(std::string(9000, 'z')); // a chain of long-value rows
        rows.push_back(row);
    }
    return rows;
}

bool IsRssMeaningful() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

} // namespace

TEST(StoreDamage, CutAtEveryPageBoundaryFailsLoudly) {
    ScratchDir dir;
    lexora::testing::WriteRawDictionary(dir / "good.qrf", FixtureRows(), DictionaryPassword());
    const std::string good = ReadAll(dir / "good.qrf");
    ASSERT_EQ(good.size() % kPage, 0u);
    ASSERT_GE(good.size() / kPage, 8u);
    Table table;
    ASSERT_EQ(OpenTable(dir / "good.qrf", table), "");
    ASSERT_EQ(table.size(), 121u);
    const auto bad = dir / "cut.qrf";
    for (std::size_t pages = 1; pages < good.size() / kPage; ++pages) {
        WriteAll(bad, good.substr(0, pages * kPage));
        std::string message = OpenTable(bad, table);
        ASSERT_NE(message, "") << "cut to " << pages << " pages opened with " << table.size() - 1 << " rows";
        EXPECT_NE(message.find("'" + bad.string() + "'"), std::string::npos) << message;
        if (pages >= 5) { // past the header, catalog and table definition: the rows are what is missing
            EXPECT_NE(message.find("is damaged"), std::string::npos) << pages << ": " << message;
        }
    }
}

TEST(StoreDamage, LongValuesSharingOnePageChainAreRefusedCheaply) {
    // Row 0 holds a long value chained over many pages; every other value of every other row is made to
    // point at that same chain. Read as it claims, the file would yield hundreds of megabytes of text.
    ScratchDir dir;
    std::vector<std::vector<jet4::Cell>> rows;
    rows.push_back({std::string("BIG"), std::string(30000, 'x')});
    for (int i = 1; i < 600; ++i) {
        std::vector<jet4::Cell> row{"R" + std::to_string(i)};
        row.resize(28, std::string("qqq"));
        rows.push_back(row);
    }
    lexora::testing::WriteRawDictionary(dir / "shared.qrf", rows, DictionaryPassword());
    std::string bytes = ReadAll(dir / "shared.qrf");
    // The chained value's header: its length (60,000 bytes of UTF-16, no flag), then its first row.
    const std::string chainLength("\x60\xEA\x00\x00", 4);
    std::size_t at = bytes.find(chainLength);
    ASSERT_NE(at, std::string::npos);
    const std::string chainHeader = bytes.substr(at, 8);
    // An in-row value "qqq": length 5 with the in-row flag, no pointer, then FF FE and the letters.
    const std::string inlineQ("\x05\x00\x00\x80\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xFEqqq", 17);
    std::size_t patched = 0;
    for (std::size_t pos = bytes.find(inlineQ); pos != std::string::npos;
         pos = bytes.find(inlineQ, pos + inlineQ.size())) {
        bytes.replace(pos, 8, chainHeader);
        ++patched;
    }
    ASSERT_GT(patched, 599u * 27 - 10);
    WriteAll(dir / "shared.qrf", bytes);
    std::cout << "crafted file: " << bytes.size() << " bytes, " << patched
              << " values pointing at one chain of " << 60000 << " bytes\n";

    // Opened in a child of the test, so that its peak memory is its own.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        Table table;
        std::string message = OpenTable(dir / "shared.qrf", table);
        rusage self{}, children{};
        ::getrusage(RUSAGE_SELF, &self);
        ::getrusage(RUSAGE_CHILDREN, &children);
        std::string report =
            std::to_string(self.ru_maxrss) + " " + std::to_string(children.ru_maxrss) + " " + message;
        [[maybe_unused]] auto w = ::write(fds[1], report.data(), report.size());
        _exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    long selfKb = 0, readerKb = 0;
    int used = 0;
    ASSERT_EQ(std::sscanf(report.c_str(), "%ld %ld %n", &selfKb, &readerKb, &used), 2) << report;
    std::string message = report.substr(static_cast<std::size_t>(used));
    EXPECT_NE(message.find("'" + (dir / "shared.qrf").string() + "' is damaged"), std::string::npos)
        << message;
    EXPECT_NE(message.find("share"), std::string::npos) << message;
    std::cout << "peak resident memory: opening process " << selfKb / 1024 << " MB, its reader "
              << readerKb / 1024 << " MB\n";
    if (IsRssMeaningful()) {
        EXPECT_LT(selfKb, 50 * 1024);
        EXPECT_LT(readerKb, 50 * 1024);
    }
}

TEST(StoreDamage, ByteMutationsGiveAnErrorOrTheSameTable) {
    // One changed byte may change one stored value (a letter of a text); it must never silently drop,
    // add or scramble rows. Deterministic: a fixed seed and a fixed number of mutants.
    // For longer runs: LEXORA_MUTANTS=N, LEXORA_MUTANT_BYTES=K (1 to K bytes each),
    // LEXORA_MUTANT_SOURCE=FILE.
    auto setting = [](const char *name, int fallback) {
        const char *v = std::getenv(name);
        return v && *v ? std::atoi(v) : fallback;
    };
    const int kMutants = setting("LEXORA_MUTANTS", 300), kMostBytes = setting("LEXORA_MUTANT_BYTES", 1);
    ScratchDir dir;
    if (const char *source = std::getenv("LEXORA_MUTANT_SOURCE"); source && *source)
        std::filesystem::copy_file(source, dir / "good.qrf");
    else
        lexora::testing::WriteRawDictionary(dir / "good.qrf", FixtureRows(), DictionaryPassword());
    const std::string good = ReadAll(dir / "good.qrf");
    Table original;
    ASSERT_EQ(OpenTable(dir / "good.qrf", original), "");
    std::mt19937 random(20261212);
    const auto bad = dir / "mutant.qrf";
    int errors = 0, same = 0, oneValue = 0, silent = 0;
    for (int m = 0; m < kMutants; ++m) {
        std::string bytes = good;
        const std::size_t flips = 1 + random() % kMostBytes;
        std::size_t offset = 0;
        char value = 0;
        for (std::size_t f = 0; f < flips; ++f) {
            // Page 0 (the header) is left to the password tests.
            offset = kPage + random() % (bytes.size() - kPage);
            value = static_cast<char>(random());
            if (value == bytes[offset])
                value = static_cast<char>(~value);
            bytes[offset] = value;
        }
        WriteAll(bad, bytes);
        Table table;
        std::string message = OpenTable(bad, table);
        if (!message.empty()) {
            ++errors;
            EXPECT_NE(message.find("'" + bad.string() + "'"), std::string::npos) << message;
            continue;
        }
        std::size_t differing = 0;
        if (table.size() == original.size())
            for (std::size_t r = 0; r < table.size(); ++r)
                differing += table[r] != original[r];
        if (table.size() != original.size() || differing > flips) {
            ++silent;
            ADD_FAILURE() << "mutant " << m << ", " << flips << " bytes, the last " << offset << " (page "
                          << offset / kPage << ", at " << offset % kPage << ") set to "
                          << (static_cast<unsigned>(value) & 0xFF) << ": " << table.size() - 1 << " rows, "
                          << differing << " differing";
        } else {
            ++(differing ? oneValue : same);
        }
    }
    std::cout << kMutants << " mutants of 1 to " << kMostBytes << " bytes: " << errors
              << " refused as damaged, " << same << " read the same, " << oneValue
              << " with one value changed, " << silent << " silently different\n";
    EXPECT_EQ(silent, 0);
}

TEST(StoreDamage, SpecialFilesAreRefusedWithoutBlocking) {
    ScratchDir dir;
    const auto file = dir / "slc.qrf";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // A FIFO at start-up: an ordinary open would wait for a writer for ever.
    Table table;
    EXPECT_EQ(OpenTable(file, table), "The dictionary '" + file.string() + "' is not a file.");
    std::string message;
    try {
        ReadTableIsolated(
            file.string(), "slcb", [](const auto &) {}, [](auto &) {});
    } catch (const TableReadError &e) {
        message = e.what();
    }
    EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;

    // Swapped in under a connection that is open: the next query finds it changed, and refuses it.
    ASSERT_EQ(::unlink(file.c_str()), 0);
    lexora::testing::WriteRawDictionary(file, FixtureRows(), DictionaryPassword());
    DictConnection c(ConnectionTo(file));
    c.Open();
    ASSERT_EQ(c.RowCount(), 120u);
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::rename(fifo, file);
    message.clear();
    try {
        c.Database();
    } catch (const StoreError &e) {
        message = e.what();
    }
    EXPECT_EQ(message, "The dictionary '" + file.string() + "' is not a file.");
    // A character device in its place.
    std::filesystem::remove(file);
    std::filesystem::create_symlink("/dev/zero", file);
    message.clear();
    try {
        c.Database();
    } catch (const StoreError &e) {
        message = e.what();
    }
    EXPECT_EQ(message, "The dictionary '" + file.string() + "' is not a file.");
}
