/*
 * Opens dictionary files through DictConnection and runs SQL over them with DictQuery, checking
 * both the success paths and the error text for every kind of bad file, query or connection
 * string. The Store fixture writes a small dictionary into a scratch directory, opens a connection
 * to it and binds a query to that connection. Run then sets the query's lines, opens it and
 * collects the abbreviation column. Most failures surface as StoreError from Open, and the message
 * must name the dictionary's full path. Connection-string tests check that values are quoted and
 * read back in a way that lets any path round-trip.
 */
#include "StoreFixture.h"

#include "store/DictConnection.h"
#include "store/DictQuery.h"
#include "store/FieldCipher.h"
#include "store/MdbRowReader.h"
#include "text/GbkText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <unistd.h>

using namespace lexora;
using namespace lexora::store;
using lexora::testing::ConnectionTo;
using lexora::testing::Entry;
using lexora::testing::ScratchDir;

namespace {

// Build-time location of files made by other programs; tests that need them skip when the folder
// is absent.
const std::string kSamples = LEXORA_SAMPLES_DIR;

// Gives the StoreError message from Open, or "opened" on success. Only StoreError is caught, so
// any other exception fails the calling test.
std::string OpenError(const std::string &connectionString) {
    DictConnection c(connectionString);
    try {
        c.Open();
    } catch (const StoreError &e) {
        return e.what();
    }
    return "opened";
}

// Reads the whole file in binary so that byte-for-byte comparisons see any write to it.
std::string ReadAll(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each entry covers one case: PC has two senses, ab and AB differ only in case, USA and USAF share
// a prefix, and O'K, TCP/IP and R&D hold a quote, a slash and an ampersand for the escaping tests.
// Its size is also the expected row count.
std::vector<Entry> SmallDictionary() {
    return {
        {"PC", {"Personal Computer", "个人计算机", "计算机", "Politically Correct", "政治正确", "政治"}},
        {"USA", {"United States of America", "美国", "政治"}},
        {"USAF", {"United States Air Force", "美国空军", "军事"}},
        {"eg", {"exempli gratia", "例如", "书面语"}},
        {"ab", {"able-bodied seaman", "一级水手", "交通"}},
        {"AB", {"Alberta", "艾伯塔省（加拿大）", "地理"}},
        {"TCP/IP", {"Transmission Control Protocol/Internet Protocol", "传输控制协议/网际协议", "网络"}},
        {"O'K", {"", "测试用的引号", ""}},
        {"R&D", {"Research and Development", "研究与开发", "商务"}},
    };
}

// Members are destroyed in reverse order: the query first, then the connection it was built on,
// and the scratch directory last, after nothing holds the file.
class Store : public ::testing::Test {
  protected:
    void SetUp() override {
        file = dir / "slc.qrf";
        lexora::testing::WriteDictionary(file, SmallDictionary());
        connection = std::make_unique<DictConnection>(ConnectionTo(file));
        connection->Open();
        query = std::make_unique<DictQuery>(*connection);
    }
    // CommandText shows the lines joined, each followed by CRLF. Rows come back in result order,
    // read by index through RecordCount and Value.
    std::vector<std::string> Run(std::vector<std::string> lines) {
        query->SetSql(std::move(lines));
        query->Open();
        std::vector<std::string> found;
        for (int i = 0; i < query->RecordCount(); ++i)
            found.push_back(query->Value(i, query->FieldIndex("slc")));
        return found;
    }
    ScratchDir dir;
    std::filesystem::path file;
    std::unique_ptr<DictConnection> connection;
    std::unique_ptr<DictQuery> query;
};

} // namespace

// The default connection string names a relative data source. The error gives it resolved against
// the working directory at Open time. The old directory is restored before checking.
TEST(StoreOpen, MissingFileNamesTheFullPath) {
    ScratchDir dir;
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    std::string message = OpenError(std::string(kDictionaryConnectionString));
    std::filesystem::current_path(cwd);
    EXPECT_EQ(message, "Could not find file '" + (dir / "slc.qrf").string() + "'.");
}

// FilePath still holds the absolute path after the working directory is put back, so the path is
// resolved once, during Open.
TEST(StoreOpen, RelativeDataSourceIsLookedForInTheWorkingDirectory) {
    ScratchDir dir;
    lexora::testing::WriteDictionary(dir / "slc.qrf", SmallDictionary());
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    DictConnection c;
    c.Open();
    std::filesystem::current_path(cwd);
    EXPECT_EQ(c.FilePath(), (dir / "slc.qrf").string());
    EXPECT_EQ(c.RowCount(), SmallDictionary().size());
}

// Each row has all 28 cells, but only the abbreviation is set.
TEST(StoreOpen, ATableOurReaderGivesUpOnAfterSomeRowsIsLoadedWholeFromTheStart) {
    ScratchDir dir;
    std::vector<std::vector<jet4::Cell>> rows;
    for (const char *slc : {"ABC", "CPU", "DNA", "TCP/IP"}) {
        rows.push_back(std::vector<jet4::Cell>(28));
        rows.back()[0] = slc;
    }
    // A character U+0000 in the last abbreviation: our reader leaves the table to libmdb only there.
    rows.push_back(std::vector<jet4::Cell>(28));
    // The explicit length keeps the embedded NUL; a C-string constructor would stop at it.
    rows.back()[0] = std::string("Z\0Z", 3);
    lexora::testing::WriteRawDictionary(dir / "late.qrf", rows, DictionaryPassword());
    DictConnection c(ConnectionTo(dir / "late.qrf"));
    c.Open();
    // Both counts equal five, so restarting the read from the start neither lost nor duplicated
    // any row.
    EXPECT_EQ(c.RowCount(), rows.size());
    DictQuery q(c);
    q.SetSql({"select count(*), count(distinct slc) from slcb"});
    q.Open();
    EXPECT_EQ(q.Value(0, 0), std::to_string(rows.size()));
    EXPECT_EQ(q.Value(0, 1), std::to_string(rows.size()));
}

// A text file and an empty file fail the format check; a directory fails earlier, as not being a
// file.
TEST(StoreOpen, FilesThatAreNotDictionaries) {
    ScratchDir dir;
    std::ofstream(dir / "text.qrf") << "hello, this is not a database\n";
    std::ofstream(dir / "empty.qrf");
    std::filesystem::create_directory(dir / "folder.qrf");
    for (auto name : {"text.qrf", "empty.qrf"})
        EXPECT_EQ(OpenError(ConnectionTo(dir / name)),
                  "Unrecognized database format '" + (dir / name).string() + "'.");
    EXPECT_EQ(OpenError(ConnectionTo(dir / "folder.qrf")),
              "The dictionary '" + (dir / "folder.qrf").string() + "' is not a file.");
}

TEST(StoreOpen, PasswordIsChecked) {
    ScratchDir dir;
    lexora::testing::WriteDictionary(dir / "other.qrf", SmallDictionary(), "another");
    std::string wrong = OpenError(ConnectionTo(dir / "other.qrf"));
    // rfind at position 0 is a prefix test. The message goes on to name the file, as the next
    // check requires.
    EXPECT_EQ(wrong.rfind("Not a valid password.", 0), 0u) << wrong;
    EXPECT_NE(wrong.find((dir / "other.qrf").string()), std::string::npos);
    EXPECT_EQ(OpenError(ConnectionTo(dir / "other.qrf", "another")), "opened");
    // A database without a password opens whatever password is given.
    lexora::testing::WriteRawDictionary(dir / "open.qrf", {{std::string("X")}}, "");
    EXPECT_EQ(OpenError(ConnectionTo(dir / "open.qrf", "anything")), "opened");
}

// Each sample is a valid database without the dictionary table. The password-protected one only
// reaches the table check once its password is right, so the password is checked first.
TEST(StoreOpen, FilesOfOtherProgramsWithoutTheTable) {
    if (!std::filesystem::exists(kSamples))
        GTEST_SKIP() << "sample files not found at " << kSamples;
    for (auto name :
         {"emptyJet4.mdb", "adox_jet4.mdb", "test2V2000.mdb", "testUnicodeCompV2003.mdb", "db-enc.mdb"}) {
        std::string path = kSamples + "/" + name;
        EXPECT_EQ(OpenError(ConnectionTo(path)), "The dictionary '" + path + "' has no table 'slcb'.");
    }
    std::string secret = kSamples + "/password-Secr3t.mdb";
    EXPECT_EQ(OpenError(ConnectionTo(secret)).rfind("Not a valid password.", 0), 0u);
    EXPECT_EQ(OpenError(ConnectionTo(secret, "Secr3t")),
              "The dictionary '" + secret + "' has no table 'slcb'.");
}

// The row count from our isolated reader must match the count that the external mdb-count tool
// prints. The test skips when the tool is not installed.
TEST(StoreOpen, ReadsEveryRowOfTablesOfOtherPrograms) {
    if (!std::filesystem::exists(kSamples))
        GTEST_SKIP() << "sample files not found at " << kSamples;
    if (::access("/usr/bin/mdb-count", X_OK) != 0)
        GTEST_SKIP() << "mdb-count not available (package mdbtools)";
    struct Case {
        const char *file, *table;
    } cases[] = {
        {"testUnicodeCompV2003.mdb", "Table"}, {"db-enc.mdb", "Table1"}, {"test2V2000.mdb", "MSP_PROJECTS"}};
    for (const auto &c : cases) {
        std::string path = kSamples + "/" + c.file;
        std::size_t rows = 0;
        std::vector<std::string> columns;
        // The first callback receives the column names once; the second is called per row, and
        // here only counts rows.
        ReadTableIsolated(
            path, c.table, [&](const std::vector<std::string> &names) { columns = names; },
            [&](std::vector<std::string> &) { ++rows; });
        // Arguments are single-quoted for the shell. None of the sample names or table names
        // contains a quote.
        std::string command = "/usr/bin/mdb-count '" + path + "' '" + c.table + "'";
        FILE *p = ::popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::size_t expected = 0;
        ASSERT_EQ(std::fscanf(p, "%zu", &expected), 1);
        ::pclose(p);
        EXPECT_EQ(rows, expected) << c.file;
        EXPECT_FALSE(columns.empty()) << c.file;
    }
}

// 400 entries make the file at least four 4096-byte pages, which the assertion ensures. The fixed
// seed makes every damaged variant the same on each run.
TEST(StoreOpen, DamagedFilesGiveAnErrorNeverACrash) {
    ScratchDir dir;
    std::vector<Entry> entries;
    for (int i = 0; i < 400; ++i)
        entries.push_back({"W" + std::to_string(i), {"Word number " + std::to_string(i), "词", "计算机"}});
    lexora::testing::WriteDictionary(dir / "good.qrf", entries);
    const std::string good = ReadAll(dir / "good.qrf");
    ASSERT_GE(good.size(), 4u * 4096);
    std::mt19937 random(12345);
    int failures = 0, opened = 0;
    auto attempt = [&](const std::string &bytes) {
        std::ofstream(dir / "bad.qrf", std::ios::binary | std::ios::trunc) << bytes;
        std::string message = OpenError(ConnectionTo(dir / "bad.qrf"));
        if (message == "opened") {
            ++opened;
        } else {
            ++failures;
            EXPECT_NE(message.find((dir / "bad.qrf").string()), std::string::npos) << message;
        }
    };
    // Cut at page boundaries and in the middle of pages.
    for (std::size_t cut = 1; cut < good.size(); cut += good.size() / 23)
        attempt(good.substr(0, cut));
    // Cuts exactly at each page boundary after the first page, never at 0 or at the full size.
    for (std::size_t page = 1; page * 4096 < good.size(); ++page)
        attempt(good.substr(0, page * 4096));
    // Whole pages overwritten with noise, and scattered bytes flipped.
    for (int i = 0; i < 40; ++i) {
        std::string bytes = good;
        // Picks a page from 1 up to size/4096−1, so page 0 is never overwritten and the page lies
        // fully inside the file. With 20,480 bytes, that is pages 1 to 4.
        std::size_t page = 1 + random() % (bytes.size() / 4096 - 1);
        for (std::size_t k = 0; k < 4096; ++k)
            bytes[page * 4096 + k] = static_cast<char>(random());
        attempt(bytes);
    }
    for (int i = 0; i < 40; ++i) {
        std::string bytes = good;
        for (int k = 0; k < 20; ++k)
            bytes[4096 + random() % (bytes.size() - 4096)] = static_cast<char>(random());
        attempt(bytes);
    }
    // Some damage may hit unused bytes and still open. The test only demands that at least one
    // variant fails and that every failure names the file.
    EXPECT_GT(failures, 0);
    SUCCEED() << opened << " damaged files still opened, " << failures << " gave an error";
}

// Comparisons ignore case, so 'usa' finds USA. A doubled quote stands for one quote, and [&]
// matches a literal ampersand.
TEST_F(Store, ExactAndFuzzyQueriesRunAsWritten) {
    EXPECT_EQ(Run({"select * from slcb ", " where slc = 'usa'", " order by slc"}),
              std::vector<std::string>{"USA"});
    EXPECT_EQ(Run({"select * from slcb ", " where slc like '%usa%'", " order by slc"}),
              (std::vector<std::string>{"USA", "USAF"}));
    EXPECT_EQ(query->CommandText(), "select * from slcb \r\n where slc like '%usa%'\r\n order by slc\r\n");
    EXPECT_EQ(Run({"select * from slcb ", " where slc = 'O''K'", " order by slc"}),
              std::vector<std::string>{"O'K"});
    EXPECT_EQ(Run({"select * from slcb ", " where slc like '%/%'", " order by slc"}),
              std::vector<std::string>{"TCP/IP"});
    EXPECT_EQ(Run({"select * from slcb ", " where slc like '%[&]%'", " order by slc"}),
              std::vector<std::string>{"R&D"});
    auto all = Run({"select * from slcb ", " order by slc"});
    EXPECT_EQ(all.size(), SmallDictionary().size());
    // Whether ab or AB comes first is not fixed, so only its lowercase form is compared.
    EXPECT_EQ(text::AsciiLower(all.front()), "ab"); // ab and AB sort together, before eg
    // Both rows whose abbreviation differs only in case come back for an exact search.
    EXPECT_EQ(Run({"select * from slcb ", " where slc = 'AB'", " order by slc"}).size(), 2u);
}

// The four matches sort as ab, AB, USA, USAF.
TEST_F(Store, CursorMovesLocatesAndReadsFields) {
    Run({"select * from slcb ", " where slc like '%a%'", " order by slc"});
    ASSERT_EQ(query->RecordCount(), 4); // ab, AB, USA, USAF
    EXPECT_EQ(query->RecNo(), 0);
    EXPECT_TRUE(query->Bof());
    EXPECT_FALSE(query->Eof());
    query->Last();
    EXPECT_EQ(query->FieldAsString("slc"), "USAF");
    // Eof is already true on the last record; Next there leaves RecNo at 3.
    EXPECT_TRUE(query->Eof());
    query->Next();
    EXPECT_EQ(query->RecNo(), 3);
    query->Prior();
    EXPECT_EQ(query->FieldAsString("SLC"), "USA"); // field names compare without regard to case
    query->First();
    EXPECT_TRUE(query->Bof());
    // Locate prefers the exact spelling, then one that differs only in case; a miss keeps the row.
    ASSERT_TRUE(query->Locate("slc", "AB"));
    EXPECT_EQ(query->FieldAsString("slc"), "AB");
    ASSERT_TRUE(query->Locate("slc", "ab"));
    EXPECT_EQ(query->FieldAsString("slc"), "ab");
    ASSERT_TRUE(query->Locate("slc", "usaf"));
    EXPECT_EQ(query->RecNo(), 3);
    EXPECT_FALSE(query->Locate("slc", "US"));
    EXPECT_EQ(query->RecNo(), 3);
    // Stored values come back as stored; absent ones read as empty.
    EXPECT_EQ(DecipherField(query->FieldAsString("qc1"), kDictionaryKey), "United States Air Force");
    EXPECT_EQ(text::Utf8FromGbk(DecipherField(query->FieldAsString("zw1"), kDictionaryKey)), "美国空军");
    EXPECT_EQ(query->FieldAsString("qc2"), "");
    EXPECT_THROW(query->FieldAsString("nope"), StoreError);
}

// With no rows, RecNo is −1 and Bof and Eof are both true; reading a field throws. After Close,
// navigation throws too.
TEST_F(Store, EmptyResultAndClosedQuery) {
    EXPECT_TRUE(Run({"select * from slcb ", " where slc = 'nothing'", " order by slc"}).empty());
    EXPECT_EQ(query->RecNo(), -1);
    EXPECT_TRUE(query->Bof() && query->Eof());
    EXPECT_THROW(query->FieldAsString("slc"), StoreError);
    query->Close();
    EXPECT_FALSE(query->Active());
    EXPECT_THROW(query->FieldAsString("slc"), StoreError);
    EXPECT_THROW(query->First(), StoreError);
}

// Each text fails in Open with the message listed, and the query stays inactive. Every statement
// that would change or extend the store gets the same read-only message.
TEST_F(Store, RejectedQueryTextsGiveTheEngineText) {
    struct Case {
        const char *sql, *message;
    } cases[] = {
        {"select * from slcbx", "no such table: slcbx"},
        {"select * from slcb where slc like '%[ab%'", "Invalid pattern string."},
        {"delete from slcb", "The dictionary is opened read-only: only queries that read it can run."},
        {"attach database '/nonexistent/x.db' as x",
         "The dictionary is opened read-only: only queries that read it can run."},
        {"pragma writable_schema = 1",
         "The dictionary is opened read-only: only queries that read it can run."},
        {"select load_extension('libc.so.6')",
         "The dictionary is opened read-only: only queries that read it can run."},
        {"select * from slcb; delete from slcb", "Characters found after end of SQL statement."},
        {"", "The query text is empty."},
    };
    for (const auto &c : cases) {
        query->SetSql({c.sql});
        try {
            query->Open();
            ADD_FAILURE() << c.sql << " opened";
        } catch (const StoreError &e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.sql;
        }
        EXPECT_FALSE(query->Active());
    }
    // The full count after the delete attempt shows the store was left untouched.
    EXPECT_EQ(Run({"select * from slcb"}).size(), SmallDictionary().size()); // nothing was deleted
}

TEST_F(Store, GbkCommandTextAndValues) {
    std::vector<Entry> entries = {{"中文缩写", {"Chinese", "中文", "书面语"}},
                                  {"ASCII", {"x", "y", "计算机"}}};
    // The file is rewritten after the fixture opened it, so the query reads the changed file. Both
    // the command text and the returned values are GBK bytes.
    lexora::testing::WriteDictionary(file, entries);
    auto found = Run({text::GbkFromUtf8("select * from slcb where slc = '中文缩写'")});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], text::GbkFromUtf8("中文缩写"));
    EXPECT_TRUE(query->Locate("slc", text::GbkFromUtf8("中文缩写")));
}

// Queries never modify the file: its bytes are the same before and after a search.
TEST_F(Store, TheFileIsReadAgainWhenItChangesAndNeverWritten) {
    const std::string before = ReadAll(file);
    EXPECT_EQ(Run({"select * from slcb where slc = 'PC'"}).size(), 1u);
    EXPECT_EQ(ReadAll(file), before);
    // Another process replaces the dictionary between two searches.
    lexora::testing::WriteDictionary(dir / "next.qrf", {{"NEW", {"New entry", "新词", "书面语"}}});
    std::filesystem::rename(dir / "next.qrf", file);
    EXPECT_EQ(Run({"select * from slcb"}), std::vector<std::string>{"NEW"});
    // A damaged replacement is an error for that search; a good one later reads again.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "garbage";
    query->SetSql({"select * from slcb"});
    // A damaged replacement fails only this Open; the connection stays usable, and the next good
    // file is read.
    EXPECT_THROW(query->Open(), StoreError);
    lexora::testing::WriteDictionary(dir / "again.qrf", SmallDictionary());
    std::filesystem::rename(dir / "again.qrf", file);
    EXPECT_EQ(Run({"select * from slcb"}).size(), SmallDictionary().size());
}

TEST_F(Store, MalformedStoredValuesFailWhereTheyAreDeciphered) {
    // The raw writer stores "ZZ12" as is, without enciphering, and stores qc2 as "1".
    lexora::testing::WriteRawDictionary(file, {{std::string("BAD"), std::string("ZZ12"), std::string("1")}},
                                        DictionaryPassword());
    Run({"select * from slcb"});
    std::string stored = query->FieldAsString("qc1");
    EXPECT_EQ(stored, "ZZ12");
    try {
        DecipherField(stored, kDictionaryKey);
        FAIL();
    } catch (const ConvertError &e) {
        // The error names the first two stored characters behind a '$', so deciphering fails on
        // reading them as an integer.
        EXPECT_STREQ(e.what(), "'$ZZ' is not a valid integer value");
    }
}

TEST(ConnectionString, KeysAndReplacement) {
    // Key lookup ignores case: "data source" finds the key written as "Data Source".
    EXPECT_EQ(ConnectionStringValue(kDictionaryConnectionString, "data source"), "slc.qrf");
    EXPECT_EQ(DictionaryPassword(), "marlowe19970412");
    std::string moved = WithConnectionValue(kDictionaryConnectionString, "Data Source", "/tmp/x.qrf");
    // Replacing the data source leaves the other keys, such as the password, unchanged.
    EXPECT_EQ(ConnectionStringValue(moved, "Data Source"), "/tmp/x.qrf");
    EXPECT_EQ(ConnectionStringValue(moved, "Jet OLEDB:Database Password"), "marlowe19970412");
}

// Values may be in double or single quotes. A doubled quote inside stands for one quote, spaces
// around an unquoted value are trimmed, and an unclosed quote runs to the end of the string.
TEST(ConnectionString, QuotedValuesReadBackAsWritten) {
    struct Case {
        const char *text, *value;
    } read[] = {
        {"Data Source=\"a;b.qrf\";X=1", "a;b.qrf"},
        {"Data Source='it''s.qrf' ;X=1", "it's.qrf"},
        {"Data Source=\"say \"\"hi\"\"\"", "say \"hi\""},
        {"Data Source = plain.qrf ;X=1", "plain.qrf"},
        {"Data Source=\"=;'\"", "=;'"},
        {"Data Source=\"unclosed;X=1", "unclosed;X=1"},
    };
    for (const auto &c : read)
        EXPECT_EQ(ConnectionStringValue(c.text, "data source"), c.value) << c.text;
    // Whatever a path holds, it comes back whole and adds no key.
    for (std::string path : {"/tmp/a;b/slc.qrf", "/tmp/x;Jet OLEDB:Database Password=;y.qrf",
                             "/tmp/it's \"q\".qrf", " /tmp/blank ", "/tmp/=.qrf", "/tmp/\"\";;''.qrf"}) {
        std::string cs = DictionaryConnectionString(path);
        EXPECT_EQ(ConnectionStringValue(cs, "Data Source"), path) << cs;
        EXPECT_EQ(ConnectionStringValue(cs, "Jet OLEDB:Database Password"), DictionaryPassword()) << cs;
        EXPECT_EQ(
            ConnectionStringValue(DictionaryConnectionString(path, "p;w"), "Jet OLEDB:Database Password"),
            "p;w");
    }
}

// The folder name holds a semicolon, text shaped like a password key and both quote kinds; the
// connection must still resolve it as one path.
TEST(ConnectionString, DictionaryInAFolderWithSemicolonsAndQuotesOpens) {
    ScratchDir dir;
    const auto folder = dir / "a;Jet OLEDB:Database Password=x;b\"c'd";
    std::filesystem::create_directory(folder);
    lexora::testing::WriteDictionary(folder / "slc.qrf", SmallDictionary());
    DictConnection c(DictionaryConnectionString((folder / "slc.qrf").string()));
    c.Open();
    EXPECT_EQ(c.FilePath(), (folder / "slc.qrf").string());
    EXPECT_EQ(c.RowCount(), SmallDictionary().size());
}

TEST_F(Store, LongStoredValuesComeBackWhole) {
    // A plain text of 15,000 bytes is stored as 30,002 hex digits, on chained long-value pages.
    std::string plain(15000, 'x');
    std::string stored = EncipherField(plain, kDictionaryKey);
    lexora::testing::WriteRawDictionary(file, {{std::string("LONG"), stored}}, DictionaryPassword());
    Run({"select * from slcb"});
    // Equal lengths show that no chained page was dropped or cut short before the deciphered text
    // is compared.
    EXPECT_EQ(query->FieldAsString("qc1").size(), stored.size());
    EXPECT_EQ(DecipherField(query->FieldAsString("qc1"), kDictionaryKey), plain);
}
