// In-process timings of the real windows under the offscreen platform, on synthetic dictionaries:
// from Enter to the entry shown (search, display, column fit), fuzzy and exact, against a plain scan of
// the abbreviations; and from a finished capture to the floating window shown with its lines.

#include "SyntheticDictionary.h"

#include "FlyingForm/TFForm.h"
#include "GetWord/GetWord.h"
#include "MainUnit/TMainForm.h"
#include "capture/CaptureController.h"
#include "skin/SkinButton.h"
#include "store/DictConnection.h"
#include "store/DictQuery.h"
#include "text/GbkText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>

namespace {

using namespace lexora;

std::string g_folder = "bench-data";

std::string DictionaryPath(std::size_t entries) {
    return std::filesystem::absolute(g_folder + "/synthetic-" + std::to_string(entries) + ".qrf").string();
}

struct Setup {
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TFForm> floating;
    std::vector<std::string> words; // abbreviations of the dictionary, to look up
};

Setup &FormFor(std::size_t entries) {
    static std::map<std::size_t, Setup> setups;
    Setup &s = setups[entries];
    if (s.form)
        return s;
    std::filesystem::create_directories(g_folder);
    const std::string path = DictionaryPath(entries);
    if (!std::filesystem::exists(path))
        bench::WriteSyntheticDictionary(path, entries);
    getword::SetEngineLibraryPath("/nonexistent/engine.so"); // capture is driven directly below
    getword::SetMessageReporter([](const QString &, const QString &) {});
    s.form = std::make_unique<TMainForm>(store::DictionaryConnectionString(path));
    s.form->ShowMessage = [](TMainForm::MessageKind, const QString &, const QString &) {};
    s.form->FormCreate();
    s.form->show();
    s.floating = std::make_unique<TFForm>();
    s.form->setFloatingForm(s.floating.get());
    for (const auto &e : bench::SyntheticEntries(std::min<std::size_t>(entries, 5000)))
        s.words.push_back(e.slc);
    return s;
}

void SetMode(TMainForm &form, bool fuzzy) {
    if (form.findChild<QCheckBox *>("chkmh")->isChecked() != fuzzy)
        form.IsChkmhBtnClick(form.findChild<skin::SkinButton *>("IsChkmhBtn"));
}

void EnterToEntry(benchmark::State &state, bool fuzzy) {
    Setup &s = FormFor(static_cast<std::size_t>(state.range(0)));
    SetMode(*s.form, fuzzy);
    std::size_t i = 0;
    for (auto _ : state) {
        // Two-letter pieces of real abbreviations for fuzzy search, whole ones for exact search.
        const std::string &w = s.words[i++ % s.words.size()];
        s.form->findChild<QComboBox *>("Input_CmBox")
            ->setEditText(QString::fromStdString(fuzzy ? w.substr(0, 2) : w));
        s.form->Input_CmBoxKeyDown(s.form->findChild<QComboBox *>("Input_CmBox"), Qt::Key_Return);
    }
    state.counters["records"] = s.form->explainsQuery().RecordCount();
}

void BM_EnterFuzzy(benchmark::State &state) {
    EnterToEntry(state, true);
}
void BM_EnterExact(benchmark::State &state) {
    EnterToEntry(state, false);
}

// The reference: a plain scan of the abbreviations in memory for a two-letter piece.
void BM_PlainScan(benchmark::State &state) {
    Setup &s = FormFor(static_cast<std::size_t>(state.range(0)));
    std::vector<std::string> all;
    {
        // The same file through a connection of its own: the window's result query stays as it is.
        store::DictConnection connection(
            store::DictionaryConnectionString(DictionaryPath(static_cast<std::size_t>(state.range(0)))));
        connection.Open();
        store::DictQuery query(connection);
        query.SetSql({"select slc from slcb"});
        query.Open();
        for (int r = 0; r < query.RecordCount(); ++r)
            all.push_back(text::AsciiLower(query.Value(r, 0)));
    }
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        std::string piece = text::AsciiLower(s.words[i++ % s.words.size()].substr(0, 2));
        hits = 0;
        for (const auto &a : all)
            hits += a.find(piece) != std::string::npos;
        benchmark::DoNotOptimize(hits);
    }
}

// A finished capture: the engine hands over a word, the window searches, composes and shows its lines.
std::string g_captured;
std::int32_t CapturedText(char *buffer, std::int32_t size, void *) {
    std::strncpy(buffer, g_captured.c_str(), static_cast<std::size_t>(size - 1));
    return 1;
}

void BM_CaptureToFloatingWindow(benchmark::State &state) {
    Setup &s = FormFor(static_cast<std::size_t>(state.range(0)));
    SetMode(*s.form, true);
    s.form->findChild<capture::CaptureController *>("capture")->setOn(true);
    getword::SetEntryPoints({.BL_GetText32 = &CapturedText});
    std::size_t i = 0;
    for (auto _ : state) {
        g_captured = s.words[i++ % s.words.size()] + " and more words";
        s.form->GetWordFromBuffer();
        QApplication::processEvents();
    }
    getword::SetEntryPoints({});
    state.counters["lines"] = static_cast<double>(s.floating->Lines().size());
}

BENCHMARK(BM_EnterFuzzy)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnterExact)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScan)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureToFloatingWindow)
    ->Arg(100000)
    ->Iterations(200)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--data" && i + 1 < argc) {
            g_folder = argv[++i];
            continue;
        }
        rest.push_back(argv[i]);
    }
    int n = static_cast<int>(rest.size());
    QApplication app(n, rest.data());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
