// Speed of the dictionary store on synthetic dictionaries of 100,000 and 1,000,000 entries:
// opening against mdb-export of the same file, fuzzy and exact searches against a plain scan of the
// abbreviations. Peak memory after opening is measured in a child process per size (--peak).
// bench/run_all.sh runs it and prints the figures with their ratios.

#include "SyntheticDictionary.h"

#include "lookup/ReverseIndex.h"
#include "lookup/ReverseLookup.h"
#include "lookup/Search.h"
#include "store/DictConnection.h"
#include "store/DictQuery.h"
#include "store/DictSource.h"
#include "store/MdbRowReader.h"
#include "store/RegularFile.h"
#include "store/TableReader.h"
#include "text/GbkText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

using namespace lexora;

std::string g_folder = "bench-data";

std::string DictionaryFor(std::size_t entries) {
    std::filesystem::create_directories(g_folder);
    std::string path = g_folder + "/synthetic-" + std::to_string(entries) + ".qrf";
    if (!std::filesystem::exists(path)) {
        std::cerr << "writing " << path << " ...\n";
        bench::WriteSyntheticDictionary(path, entries);
    }
    return path;
}

std::string Connection(const std::string &path) {
    return store::DictionaryConnectionString(std::filesystem::absolute(path).string());
}

// The benchmark's own cache folder, never the user's.
std::filesystem::path CacheFolder() {
    return std::filesystem::absolute(g_folder) / "cache";
}

// One open connection per size, shared by the query benchmarks.
store::DictConnection &OpenConnection(std::size_t entries) {
    static std::map<std::size_t, std::unique_ptr<store::DictConnection>> open;
    auto &c = open[entries];
    if (!c) {
        c = std::make_unique<store::DictConnection>(Connection(DictionaryFor(entries)));
        c->SetCache(CacheFolder(), 0);
        c->Open();
    }
    return *c;
}

// The file decoded (by our reader, else libmdb in a child), without the cache.
void BM_Open(benchmark::State &state) {
    std::string cs = Connection(DictionaryFor(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        store::DictConnection c(cs);
        c.SetCache({}, 0);
        c.Open();
        benchmark::DoNotOptimize(c.RowCount());
    }
}

// The first open of a file: decoded, then kept in an empty cache folder.
void BM_OpenFirst(benchmark::State &state) {
    std::string cs = Connection(DictionaryFor(static_cast<std::size_t>(state.range(0))));
    const auto folder = CacheFolder() / "first";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
        store::DictConnection c(cs);
        c.SetCache(folder, 0);
        c.Open();
        if (c.LoadedFromCache())
            state.SkipWithError("came from the cache");
    }
    std::filesystem::remove_all(folder);
}

// Every later open of the same file: hashed, then read from the cache.
void BM_OpenCached(benchmark::State &state) {
    std::string cs = Connection(DictionaryFor(static_cast<std::size_t>(state.range(0))));
    {
        store::DictConnection c(cs);
        c.SetCache(CacheFolder(), 0);
        c.Open();
    }
    for (auto _ : state) {
        store::DictConnection c(cs);
        c.SetCache(CacheFolder(), 0);
        c.Open();
        if (!c.LoadedFromCache())
            state.SkipWithError("not from the cache");
    }
}

// The rows alone, read and dropped (nothing kept): our reader in this process (as an open uses it), then
// the libmdb reader in its child; both after the same checks of the file.
void ReadRows(benchmark::State &state, bool ours) {
    std::string path = DictionaryFor(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        store::RegularFile file(path);
        std::size_t rows = 0, bytes = 0;
        auto onColumns = [](const std::vector<std::string> &) {};
        auto onRow = [&](std::vector<std::string> &row) {
            ++rows;
            for (const auto &v : row)
                bytes += v.size();
        };
        if (ours) {
            // In one pass, as the open reads: rows given before a late refusal would be dropped.
            store::ReadTable(file.Fd(), "slcb", onColumns, onRow, {}, [&] { rows = bytes = 0; });
            if (store::LastTableReader() != store::TableReaderUsed::Ours)
                state.SkipWithError("our reader declined the file");
        } else {
            store::ReadTableIsolated(file.Fd(), "slcb", onColumns, onRow);
        }
        benchmark::DoNotOptimize(bytes);
    }
}
void BM_ReadRowsOurs(benchmark::State &state) {
    ReadRows(state, true);
}
void BM_ReadRowsLibmdb(benchmark::State &state) {
    ReadRows(state, false);
}

void BM_MdbExport(benchmark::State &state) {
    std::string path = DictionaryFor(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        pid_t pid;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const char *argv[] = {"mdb-export", path.c_str(), "slcb", nullptr};
        if (posix_spawnp(&pid, "mdb-export", &actions, nullptr, const_cast<char **>(argv), environ) != 0) {
            state.SkipWithError("mdb-export cannot be started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
    }
}

void RunQuery(benchmark::State &state, const std::vector<std::string> &lines) {
    store::DictConnection &c = OpenConnection(static_cast<std::size_t>(state.range(0)));
    store::DictQuery q(c);
    int records = 0;
    for (auto _ : state) {
        q.SetSql(lines);
        q.Open();
        records = q.RecordCount();
    }
    state.counters["records"] = records;
}

void BM_Fuzzy(benchmark::State &state) {
    RunQuery(state, {"select * from slcb ", " where slc like '%ab%'", " order by slc"});
}

// Enter to entry shown, at the store's level: the window's search for two letters, its cursor placed, and
// every sense column of the current row read.
void BM_FuzzyShown(benchmark::State &state) {
    store::DictConnection &c = OpenConnection(static_cast<std::size_t>(state.range(0)));
    store::DictQuery q(c);
    std::vector<std::string> columns = store::DictionaryColumns();
    int records = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        records = lookup::OpenSearchQuery(q, "ab", true);
        lookup::PlaceSearchCursor(q, "ab", true);
        for (const auto &column : columns)
            bytes += q.FieldAsString(column).size();
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["records"] = records;
}

void BM_Exact(benchmark::State &state) {
    RunQuery(state, {"select * from slcb ", " where slc = 'ABC'", " order by slc"});
}

// The reference: a plain scan of the abbreviations held in memory, without regard to case.
void BM_PlainScan(benchmark::State &state) {
    store::DictConnection &c = OpenConnection(static_cast<std::size_t>(state.range(0)));
    store::DictQuery q(c);
    q.SetSql({"select slc from slcb"});
    q.Open();
    std::vector<std::string> all;
    for (int i = 0; i < q.RecordCount(); ++i)
        all.push_back(text::AsciiLower(q.Value(i, 0)));
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const auto &s : all)
            hits += s.find("ab") != std::string::npos;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["records"] = static_cast<double>(hits);
}

// Lookup by meaning: building the index from the store's rows (read, deciphered, indexed), done once on
// the first search by meaning, and the searches themselves, alone and with the result query opened on
// the rows found (what the window waits for).
void BM_ReverseIndexBuild(benchmark::State &state) {
    store::DictConnection &c = OpenConnection(static_cast<std::size_t>(state.range(0)));
    std::size_t entries = 0;
    for (auto _ : state) {
        lookup::ReverseIndex index = lookup::BuildReverseIndex(c);
        entries = index.EntryCount();
    }
    state.counters["entries"] = static_cast<double>(entries);
}

void RunReverse(benchmark::State &state, const char *utf8, bool openQuery) {
    store::DictConnection &c = OpenConnection(static_cast<std::size_t>(state.range(0)));
    static std::map<std::size_t, std::unique_ptr<lookup::ReverseLookup>> built;
    auto &reverse = built[static_cast<std::size_t>(state.range(0))];
    if (!reverse)
        reverse = std::make_unique<lookup::ReverseLookup>(c);
    const std::string typed = text::GbkFromUtf8(utf8);
    reverse->FindRows(typed); // the index is built outside the timing
    store::DictQuery q(c);
    std::size_t found = 0;
    for (auto _ : state) {
        auto rows = reverse->FindRows(typed);
        found = rows.size();
        if (openQuery)
            lookup::OpenRowsQuery(q, rows);
    }
    state.counters["records"] = static_cast<double>(found);
}

void BM_ReverseChineseCommon(benchmark::State &state) {
    RunReverse(state, "的", false);
}
void BM_ReverseChineseTwo(benchmark::State &state) {
    RunReverse(state, "系统", false);
}
void BM_ReverseEnglish(benchmark::State &state) {
    RunReverse(state, "network protocol", false);
}
void BM_ReverseChineseCommonShown(benchmark::State &state) {
    RunReverse(state, "的", true);
}
void BM_ReverseEnglishShown(benchmark::State &state) {
    RunReverse(state, "network protocol", true);
}

// The first query after the file changed, timed on the calling thread (the window's): reading in place
// waits for the whole re-read; reading in the background answers at once from the load in use. The
// counter reread_ms is the time until the new load was in use (background only; untimed above).
void BM_QueryAfterChange(benchmark::State &state) {
    const std::string path = DictionaryFor(static_cast<std::size_t>(state.range(0)));
    const bool background = state.range(1) != 0;
    store::DictConnection c(Connection(path));
    c.SetCache({}, 0); // a changed file is never in the cache
    c.Open();
    std::mutex mutex;
    std::condition_variable called;
    bool ready = false;
    if (background)
        c.ReloadInBackground([&] {
            std::lock_guard lock(mutex);
            ready = true;
            called.notify_all();
        });
    double rereadMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::last_write_time(path,
                                         std::filesystem::last_write_time(path) + std::chrono::seconds(1));
        const auto changed = std::chrono::steady_clock::now();
        state.ResumeTiming();
        benchmark::DoNotOptimize(c.Snapshot());
        if (!background)
            continue;
        state.PauseTiming();
        {
            std::unique_lock lock(mutex);
            called.wait(lock, [&] { return ready; });
            ready = false;
        }
        if (!c.TakeReload())
            state.SkipWithError("no new load");
        rereadMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - changed).count();
        state.ResumeTiming();
    }
    if (background)
        state.counters["reread_ms"] = rereadMs / static_cast<double>(state.iterations());
}

BENCHMARK(BM_Open)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenFirst)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenCached)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadRowsOurs)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadRowsLibmdb)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MdbExport)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Fuzzy)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FuzzyShown)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exact)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainScan)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverseIndexBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReverseChineseCommon)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverseChineseTwo)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverseEnglish)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverseChineseCommonShown)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverseEnglishShown)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryAfterChange)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"entries", "background"})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3);

// Opens one dictionary and prints the process's peak resident memory (then again after building the
// index for lookup by meaning, when asked).
int PeakAfterOpen(std::size_t entries, bool reverse) {
    std::string cs = Connection(DictionaryFor(entries));
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    store::DictConnection c(cs);
    c.SetCache(CacheFolder(), 0);
    c.Open();
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    std::cout << "peak memory after opening " << entries << " entries"
              << (c.LoadedFromCache() ? " (from the cache)" : "") << ": " << after.ru_maxrss / 1024 << " MB"
              << " (before opening: " << before.ru_maxrss / 1024 << " MB)\n";
    if (reverse) {
        lookup::ReverseLookup lookup(c);
        lookup.FindRows(text::GbkFromUtf8("的"));
        getrusage(RUSAGE_SELF, &after);
        std::cout << "peak memory after building the index for lookup by meaning: " << after.ru_maxrss / 1024
                  << " MB\n";
    }
    return 0;
}

// Opens a given dictionary file `runs` times without the cache, then `runs` times from a cache folder of its
// own (filled by one open first), and prints the median wall-clock time of each: for deciding whether a
// small dictionary is worth keeping in the cache.
int OpenFileTimes(const std::string &path, int runs) {
    const std::string cs = store::DictionaryConnectionString(std::filesystem::absolute(path).string());
    const std::filesystem::path folder = CacheFolder() / "open-file";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    auto time = [&](bool cached) {
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            store::DictConnection c(cs);
            c.SetCache(cached ? folder : std::filesystem::path(), 0);
            const auto start = std::chrono::steady_clock::now();
            c.Open();
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (c.LoadedFromCache() != cached)
                throw std::runtime_error("unexpected cache use");
        }
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    };
    const double decoded = time(false);
    {
        store::DictConnection c(cs);
        c.SetCache(folder, 0);
        c.Open();
    }
    const double cached = time(true);
    std::cout << path << ": open without the cache " << decoded << " ms, from the cache " << cached
              << " ms (median of " << runs << ")\n";
    std::filesystem::remove_all(folder, ec);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--data")
            g_folder = argv[i + 1];
        if (std::string(argv[i]) == "--peak")
            return PeakAfterOpen(std::stoul(argv[i + 1]), false);
        if (std::string(argv[i]) == "--peak-reverse")
            return PeakAfterOpen(std::stoul(argv[i + 1]), true);
        if (std::string(argv[i]) == "--open-file")
            return OpenFileTimes(argv[i + 1], 21);
    }
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--data") {
            ++i;
            continue;
        }
        rest.push_back(argv[i]);
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
