// Parsing PPD files: PPD::fromFile (the file read in pieces and parsed)
// against libcups's ppdOpenFile + ppdClose, both from the same file on disk.
// The inputs are a fixed list of named PPDs, the largest that each driver
// source offers here, each made by its driver program as cupsd makes a
// queue's PPD:
//   - Ricoh Pro 8210S PS (openprinting-ppds; 473 KB, 5,349 UIConstraints),
//   - Lexmark CS920 Series (openprinting-ppds; 305 KB, 2,024 constraints),
//   - Epson SureColor P20000 (Gutenprint's driver program; 246 KB),
//   - HP Officejet 6800 (hpcups.drv, compiled by cups-driverd; 44 KB).
// A file whose driver is not installed is left out and said so; with none of
// them the program fails.
//
// Once per run, both readers must find the same options (keywords, choice
// keywords, defaults) and the same constraints in every file.
//
// Each file is then timed two ways, every measurement of one reader
// alternating with the other's:
//   - first: the first parse in a new process (FreshProcess.h), 15 processes
//     a side, against libcups and against a floor that only reads the file
//     into memory and counts its lines;
//   - warm: over and over in one process (Google Benchmark, repetitions
//     interleaved at random).
// The output gives, per file, the median ratios (ours / libcups first and
// warm, ours / floor first) and last "ratio: X", the largest ratio to libcups.
//
// The application never reads a PPD file: it parses the text cupsd sends,
// whole in memory (PPD(text)). Per file, one more line times that road,
// first and warm, as PPD(PPD::text(path)): the whole file read into memory,
// then parsed, the same work as ppdOpenFile. It is not in "ratio: X".
#include "BenchmarkRatio.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/Drivers/PPD.h"
#include "FreshProcess.h"
#include "PPDReading.h"
#include "RealPPDs.h"

#include <benchmark/benchmark.h>
#include <cups/ppd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// libcups marks its PPD functions deprecated; they are only the baseline here.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace fs = std::filesystem;

namespace {

constexpr RealPPDs::Source sources[]
    = { RealPPDs::ricohPro8210S, RealPPDs::lexmarkCS920, RealPPDs::epsonP20000, RealPPDs::hpOfficejet6800 };

struct Input {
    std::string label;
    std::string path;
    std::size_t size = 0;
};

struct Inputs {
    fs::path directory;
    std::vector<Input> files;

    ~Inputs()
    {
        std::error_code error;
        if (!directory.empty()) fs::remove_all(directory, error);
    }
};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "bench_ppd_parse: %s\n", message.c_str());
    std::printf("ratio: unavailable\n");
    std::exit(1);
}

const Inputs& inputs()
{
    static const Inputs made = [] {
        Inputs result;
        char pattern[] = "/tmp/tarnel-bench-ppd-XXXXXX";
        if (!mkdtemp(pattern)) fail("cannot make a temporary folder");
        result.directory = pattern;
        for (const RealPPDs::Source& source : sources) {
            const auto made = RealPPDs::make(source);
            if (!made) {
                std::fprintf(stderr, "left out: %s (its driver is not installed)\n", source.label);
                continue;
            }
            const fs::path path = result.directory / (std::to_string(result.files.size()) + ".ppd");
            std::ofstream(path, std::ios::binary).write(made->data(), static_cast<std::streamsize>(made->size()));
            result.files.push_back({ source.label, path.string(), made->size() });
            std::fprintf(stderr, "%s: %zu bytes\n", source.label, made->size());
        }
        if (result.files.empty()) fail("none of the driver programs is installed");
        return result;
    }();
    return made;
}

void checkSameReading(const Input& input)
{
    const std::unique_ptr<ppd_file_t, decltype(&ppdClose)> theirs(ppdOpenFile(input.path.c_str()), ppdClose);
    if (!theirs) fail("libcups cannot open " + input.path);
    const auto different = PPDReading::difference(
        PPDReading::ours(DudiVed::PPD::fromFile(input.path)), PPDReading::libcups(theirs.get()));
    if (different) fail(input.label + " read differently: " + *different);
}

// The work of one first run: "ours", "text", "libcups" or "floor", on a file.
double firstRun(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2) std::exit(2);
    const std::string& side = arguments[0];
    const std::string& path = arguments[1];
    if (side == "ours") {
        return FreshProcess::timed([&] {
            const DudiVed::PPD ppd = DudiVed::PPD::fromFile(path);
            benchmark::DoNotOptimize(ppd.options().data());
        });
    }
    if (side == "text") {
        return FreshProcess::timed([&] {
            const DudiVed::PPD ppd(DudiVed::PPD::text(path));
            benchmark::DoNotOptimize(ppd.options().data());
        });
    }
    if (side == "libcups") {
        return FreshProcess::timed([&] {
            ppd_file_t* ppd = ppdOpenFile(path.c_str());
            if (!ppd) std::exit(1);
            benchmark::DoNotOptimize(ppd->groups);
            ppdClose(ppd);
        });
    }
    return FreshProcess::timed([&] {
        std::ifstream file(path, std::ios::binary);
        std::string text(fs::file_size(path), '\0');
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
        benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '\n'));
    });
}

struct FirstRuns {
    double ours = 0;
    double text = 0;
    double libcups = 0;
    double floor = 0;
};

FirstRuns timeFirstRuns(const Input& input, int rounds)
{
    std::vector<double> ours, text, libcups, floor;
    std::mt19937 random(std::random_device {}());
    std::vector<std::string> order { "ours", "text", "libcups", "floor" };
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (const auto& side : order) {
            const double time = FreshProcess::time({ side, input.path });
            (side == "ours" ? ours : side == "text" ? text : side == "libcups" ? libcups : floor).push_back(time);
        }
    }
    return { FreshProcess::median(ours), FreshProcess::median(text), FreshProcess::median(libcups),
        FreshProcess::median(floor) };
}

void parseWithPPD(benchmark::State& state, const Input& input)
{
    for (auto _ : state) {
        const DudiVed::PPD ppd = DudiVed::PPD::fromFile(input.path);
        benchmark::DoNotOptimize(ppd.options().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size));
}

void parseTextWithPPD(benchmark::State& state, const Input& input)
{
    for (auto _ : state) {
        const DudiVed::PPD ppd(DudiVed::PPD::text(input.path));
        benchmark::DoNotOptimize(ppd.options().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size));
}

void parseWithLibcups(benchmark::State& state, const Input& input)
{
    for (auto _ : state) {
        ppd_file_t* ppd = ppdOpenFile(input.path.c_str());
        if (!ppd) {
            state.SkipWithError("ppdOpenFile failed");
            break;
        }
        benchmark::DoNotOptimize(ppd->groups);
        ppdClose(ppd);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size));
}

} // namespace

int main(int argc, char** argv)
{
    if (FreshProcess::runIfAsked(argc, argv, firstRun)) return 0;
    if (!BenchmarkRatio::initialize(argc, argv,
            { "--benchmark_repetitions=9", "--benchmark_min_time=0.1", "--benchmark_enable_random_interleaving=true",
                "--benchmark_report_aggregates_only=true" }))
        return 1;
    const Inputs& made = inputs();
    for (const Input& input : made.files)
        checkSameReading(input);
    std::fprintf(stderr, "both readers find the same options and constraints in every file\n");

    for (std::size_t i = 0; i < made.files.size(); ++i) {
        const Input* input = &made.files[i];
        const std::string index = std::to_string(i);
        benchmark::RegisterBenchmark(("ours/" + index).c_str(), [input](benchmark::State& state) {
            parseWithPPD(state, *input);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("text/" + index).c_str(), [input](benchmark::State& state) {
            parseTextWithPPD(state, *input);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("libcups/" + index).c_str(), [input](benchmark::State& state) {
            parseWithLibcups(state, *input);
        })->Unit(benchmark::kMicrosecond);
    }
    BenchmarkRatio::Reporter reporter("median");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    double largest = 0;
    for (std::size_t i = 0; i < made.files.size(); ++i) {
        const Input& input = made.files[i];
        const FirstRuns first = timeFirstRuns(input, 15);
        const double ours = reporter.time("ours/" + std::to_string(i));
        const double text = reporter.time("text/" + std::to_string(i));
        const double libcups = reporter.time("libcups/" + std::to_string(i));
        if (ours <= 0 || text <= 0 || libcups <= 0 || first.libcups <= 0 || first.floor <= 0) {
            std::printf("ratio: unavailable\n");
            return 1;
        }
        std::printf("%s first ratio: %.3f (median %.0f us against %.0f us; floor %.0f us, ours/floor %.1f)\n",
            input.label.c_str(), first.ours / first.libcups, first.ours, first.libcups, first.floor,
            first.ours / first.floor);
        std::printf("%s warm ratio: %.3f (median %.0f us against %.0f us)\n", input.label.c_str(), ours / libcups, ours,
            libcups);
        std::printf("%s text road (not in the ratio): first %.3f (median %.0f us), warm %.3f (median %.0f us)\n",
            input.label.c_str(), first.text / first.libcups, first.text, text / libcups, text);
        largest = std::max({ largest, first.ours / first.libcups, ours / libcups });
    }
    std::printf("ratio: %.3f\n", largest);
    return 0;
}
