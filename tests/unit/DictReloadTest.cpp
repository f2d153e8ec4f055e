// Reading the dictionary again in the background: the load in use answers until the new one is taken.

#include "RereadGate.h"
#include "StoreFixture.h"

#include "store/DictConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace lexora;
using namespace lexora::store;
using lexora::testing::ConnectionTo;
using lexora::testing::Entry;
using lexora::testing::ScratchDir;

namespace {

using lexora::testing::Gate;
using lexora::testing::kPatience;

// Counts the connection's "ready" calls, which come on the worker thread.
struct Ready {
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;

    void Call() {
        std::lock_guard lock(mutex);
        ++calls;
        called.notify_all();
    }
    bool WaitCalls(int n) {
        std::unique_lock lock(mutex);
        return called.wait_for(lock, kPatience, [&] { return calls >= n; });
    }
    int Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

std::vector<std::string> Abbreviations(const DictSnapshot &snapshot) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < snapshot.abbreviations->Size(); ++i)
        out.emplace_back(snapshot.abbreviations->Original(i));
    return out;
}

Entry Sense(const std::string &slc) {
    return {slc, {"Full name of " + slc, "中文", "计算机"}};
}

class Reload : public ::testing::Test {
  protected:
    void SetUp() override {
        file = dir / "slc.qrf";
        Replace({Sense("OLD")});
        connection = std::make_unique<DictConnection>(ConnectionTo(file));
        connection->Open();
        gate = std::make_shared<Gate>();
        ready = std::make_shared<Ready>();
        connection->SetRereadHook([g = gate] { g->Enter(); });
        connection->ReloadInBackground([r = ready] { r->Call(); });
    }
    void TearDown() override {
        if (gate)
            gate->Open();
        connection.reset();
    }
    // Another program puts a new file in place, as a copy tool does: written aside, then renamed.
    void Replace(const std::vector<Entry> &entries) {
        lexora::testing::WriteDictionary(dir / "next.qrf", entries);
        std::filesystem::rename(dir / "next.qrf", file);
    }
    // Lets every reading through and waits until the connection has nothing under way or waiting to
    // be taken but the outcome it reported.
    void Settle(int readyCalls) {
        gate->Open();
        ASSERT_TRUE(ready->WaitCalls(readyCalls));
    }

    ScratchDir dir;
    std::filesystem::path file;
    std::unique_ptr<DictConnection> connection;
    std::shared_ptr<Gate> gate;
    std::shared_ptr<Ready> ready;
};

TEST_F(Reload, TheLoadInUseAnswersUntilTheNewOneIsTaken) {
    const std::uint64_t generation = connection->Generation();
    auto unchanged = connection->Snapshot();
    // Nothing changed: a look at the file, no reading and nothing to take.
    while (connection->Reloading())
        std::this_thread::yield();
    EXPECT_EQ(gate->Entered(), 0);
    EXPECT_FALSE(connection->TakeReload());
    EXPECT_EQ(connection->Snapshot(), unchanged);

    Replace({Sense("NEW"), Sense("NEWER")});
    auto during = connection->Snapshot();
    ASSERT_TRUE(gate->WaitEntered(1));
    // The reading is held: every query meanwhile gets the old rows, at once.
    EXPECT_EQ(during, unchanged);
    EXPECT_EQ(Abbreviations(*connection->Snapshot()), std::vector<std::string>{"OLD"});
    EXPECT_TRUE(connection->Reloading());
    EXPECT_FALSE(connection->TakeReload());

    Settle(1);
    EXPECT_TRUE(connection->Reloading()); // the outcome waits until it is taken
    EXPECT_EQ(connection->Snapshot(), unchanged);
    ASSERT_TRUE(connection->TakeReload());
    EXPECT_EQ(connection->Generation(), generation + 1);
    EXPECT_EQ(connection->RowCount(), 2u);
    EXPECT_EQ(Abbreviations(*connection->Snapshot()), (std::vector<std::string>{"NEW", "NEWER"}));
    // A query that kept the old load still reads it.
    EXPECT_EQ(Abbreviations(*unchanged), std::vector<std::string>{"OLD"});
    while (connection->Reloading())
        std::this_thread::yield();
    EXPECT_EQ(gate->Entered(), 1);
    EXPECT_EQ(ready->Calls(), 1);
}

TEST_F(Reload, OneReadingAtATimeAndAFileChangedMeanwhileIsReadAgain) {
    Replace({Sense("SECOND")});
    connection->Snapshot();
    ASSERT_TRUE(gate->WaitEntered(1));
    // While the first reading is held the file changes again, and queries keep coming.
    Replace({Sense("THIRD")});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Abbreviations(*connection->Snapshot()), std::vector<std::string>{"OLD"});
    EXPECT_EQ(gate->Entered(), 1);
    Settle(1);
    // The file changed under the first reading: what it found was dropped and the file read again.
    EXPECT_EQ(gate->Entered(), 2);
    ASSERT_TRUE(connection->TakeReload());
    EXPECT_EQ(Abbreviations(*connection->Snapshot()), std::vector<std::string>{"THIRD"});
    EXPECT_FALSE(connection->TakeReload());
    while (connection->Reloading())
        std::this_thread::yield();
    EXPECT_EQ(gate->Entered(), 2);
    EXPECT_EQ(ready->Calls(), 1);
}

TEST_F(Reload, AFailedReadingIsReportedAndTriedAgainByTheNextQuery) {
    const std::string quoted = "'" + std::filesystem::absolute(file).lexically_normal().string() + "'";
    struct Case {
        const char *name;
        std::function<void()> spoil;
        std::string message;
    } cases[] = {
        {"damaged", [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a dictionary"; },
         "Unrecognized database format " + quoted + "."},
        {"missing", [&] { std::filesystem::remove(file); }, "Could not find file " + quoted + "."},
        {"fifo",
         [&] {
             ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
             std::filesystem::rename(dir / "fifo", file);
         },
         "The dictionary " + quoted + " is not a file."},
    };
    gate->Open();
    int calls = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto inUse = connection->Snapshot();
        c.spoil();
        // Reported once per query that finds the file changed, as often as it is asked.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(connection->Snapshot(), inUse);
            ASSERT_TRUE(ready->WaitCalls(++calls));
            try {
                connection->TakeReload();
                ADD_FAILURE() << "no error";
            } catch (const StoreError &e) {
                EXPECT_EQ(e.what(), c.message);
            }
            EXPECT_FALSE(connection->TakeReload()); // reported once
            EXPECT_EQ(Abbreviations(*inUse), std::vector<std::string>{"OLD"});
        }
        Replace({Sense("OLD")});
        connection->Snapshot();
        ASSERT_TRUE(ready->WaitCalls(++calls));
        ASSERT_TRUE(connection->TakeReload());
    }
}

TEST_F(Reload, ClosingWhileAReadingIsStuckNeitherWaitsForItNorHearsFromIt) {
    // What the stuck worker holds shows when it has finished.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> worker = token;
    connection->SetRereadHook([g = gate, token] { g->Enter(); });
    token.reset();
    Replace({Sense("NEW")});
    connection->Snapshot();
    ASSERT_TRUE(gate->WaitEntered(1));
    connection.reset(); // waits a moment for the worker, then leaves it
    gate->Open();
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!worker.expired() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_TRUE(worker.expired());
    EXPECT_EQ(ready->Calls(), 0);
}

TEST_F(Reload, WithoutTheModeAQueryReadsTheChangedFileItself) {
    connection->StopReloading();
    Replace({Sense("NEW")});
    EXPECT_EQ(Abbreviations(*connection->Snapshot()), std::vector<std::string>{"NEW"});
    EXPECT_EQ(gate->Entered(), 0);
    EXPECT_FALSE(connection->Reloading());
    EXPECT_FALSE(connection->TakeReload());
}

} // namespace

TEST(LoadAhead, TheNextOpenOfTheSameFileTakesItOverAndNoOtherOpenDoes) {
    ScratchDir dir;
    const auto file = dir / "slc.qrf", other = dir / "other.qrf";
    lexora::testing::WriteDictionary(file, {Sense("OLD")});
    lexora::testing::WriteDictionary(other, {Sense("OTHER"), Sense("MORE")});

    DictConnection::LoadAhead(ConnectionTo(file));
    // Another file, or the same file loaded another way, is loaded by its own connection.
    DictConnection elsewhere(ConnectionTo(other));
    elsewhere.Open();
    EXPECT_EQ(Abbreviations(*elsewhere.Snapshot()), (std::vector<std::string>{"MORE", "OTHER"}));
    DictConnection uncached(ConnectionTo(file));
    uncached.SetCache({}, 0);
    uncached.Open();
    EXPECT_EQ(Abbreviations(*uncached.Snapshot()), std::vector<std::string>{"OLD"});

    DictConnection first(ConnectionTo(file));
    first.Open();
    EXPECT_EQ(Abbreviations(*first.Snapshot()), std::vector<std::string>{"OLD"});
    // Taken once: a later open reads the file as it is now.
    lexora::testing::WriteDictionary(dir / "next.qrf", {Sense("NEW")});
    std::filesystem::rename(dir / "next.qrf", file);
    DictConnection second(ConnectionTo(file));
    second.Open();
    EXPECT_EQ(Abbreviations(*second.Snapshot()), std::vector<std::string>{"NEW"});
    // The connection that took the load over still sees the file change.
    EXPECT_EQ(Abbreviations(*first.Snapshot()), std::vector<std::string>{"NEW"});
}

TEST(LoadAhead, ASecondLoadAheadReplacesOneNobodyTook) {
    ScratchDir dir;
    const auto file = dir / "slc.qrf";
    lexora::testing::WriteDictionary(file, {Sense("SMALL")});
    // The bundled dictionary takes some milliseconds to read: the second call comes while it is read.
    DictConnection::LoadAhead(ConnectionTo(LEXORA_BUNDLED_DICTIONARY));
    DictConnection::LoadAhead(ConnectionTo(file));
    DictConnection bundled(ConnectionTo(LEXORA_BUNDLED_DICTIONARY));
    bundled.Open();
    EXPECT_GT(bundled.RowCount(), 7000u);
    DictConnection taking(ConnectionTo(file));
    taking.Open();
    EXPECT_EQ(Abbreviations(*taking.Snapshot()), std::vector<std::string>{"SMALL"});
}

TEST(LoadAhead, ItsErrorIsThrownByTheOpenThatTakesItOver) {
    ScratchDir dir;
    const auto file = dir / "missing.qrf";
    std::string alone;
    try {
        DictConnection(ConnectionTo(file)).Open();
    } catch (const StoreError &e) {
        alone = e.what();
    }
    ASSERT_FALSE(alone.empty());
    DictConnection::LoadAhead(ConnectionTo(file));
    DictConnection taking(ConnectionTo(file));
    try {
        taking.Open();
        ADD_FAILURE() << "a missing dictionary opened";
    } catch (const StoreError &e) {
        EXPECT_EQ(std::string(e.what()), alone);
    }
    EXPECT_FALSE(taking.Connected());
}
