// Parsing PPDs on the road the application takes, against libcups's
// ppdOpenFile + ppdClose on the same file. The inputs are a fixed list of
// named PPDs, the largest that each driver source offers here, each made by
// its driver program as cupsd makes a queue's PPD:
//   - Canon iPR C650 (openprinting-ppds; 636 KB, 9,286 UIConstraints),
//   - Ricoh Pro C7200S PS (openprinting-ppds; 610 KB, 7,007 constraints),
//   - Epson P9000 Commercial (Gutenprint's driver program; 285 KB),
//   - HP Officejet 6800 (hpcups.drv, compiled by cups-driverd; 44 KB).
// A file whose driver is not installed is left out and said so; with none of
// them the program fails.
//
// The application reads no PPD file: DriverContext::load takes the text
// cupsd sends (CupsClient::getPPD), decodes it (PPDEncoding::decode, which
// hands valid UTF-8 on as it is) and parses it whole (PPD(text), which keeps
// the text). That road is what is timed and counted here, from the bytes in
// fresh memory (as the socket hands the reply's body over; here read from
// the file before the clock starts) to the parsed PPD and its end, against
// ppdOpenFile and ppdClose, which read the file as well.
//
// Once per run, the road and PPD::fromFile must find the same options
// (keywords, choice keywords, defaults) and constraints as libcups in every
// file.
//
// Each file is then timed two ways, every measurement of one side
// alternating with the others':
//   - first: the first parse in a new process (FreshProcess.h), 15 processes
//     a side, against libcups and against a floor that only reads the file
//     into memory and counts its lines;
//   - warm: over and over in one process (Google Benchmark, repetitions
//     interleaved at random).
// The output gives, per file, the median ratios (road / libcups first and
// warm, road / floor first), then the same for PPD::fromFile (the file read
// in pieces and parsed, which the application does not call), and last the
// largest first ratio to the floor and "ratio: X", the largest of the
// road's ratios to libcups.
#include "BenchmarkRatio.h"
#include "DudiVed/Base/PPDEncoding.h"
#include "DudiVed/Base/RegularFile.h"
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
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

// libcups marks its PPD functions deprecated; they are only the baseline here.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace fs = std::filesystem;

namespace {

constexpr RealPPDs::Source sources[]
    = { RealPPDs::canonIPRC650, RealPPDs::ricohProC7200S, RealPPDs::epsonP9000C, RealPPDs::hpOfficejet6800 };

struct Input {
    std::string label;
    std::string path;
    std::size_t size = 0;
    // The file's bytes, as cupsd sends them.
    std::string bytes;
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
            result.files.push_back({ source.label, path.string(), made->size(), *made });
            std::fprintf(stderr, "%s: %zu bytes\n", source.label, made->size());
        }
        if (result.files.empty()) fail("none of the driver programs is installed");
        return result;
    }();
    return made;
}

// The bytes of the file in fresh memory, as the socket hands cupsd's reply
// to CupsClient::getPPD.
std::string bytesOf(const std::string& path)
{
    auto bytes = DudiVed::RegularFile::read(path, DudiVed::PPD::maximumFileSize);
    if (!std::holds_alternative<std::string>(bytes)) fail("cannot read " + path);
    return std::get<std::string>(std::move(bytes));
}

// The application's road from there: the bytes decoded, then parsed.
DudiVed::PPD parseOnRoad(std::string bytes) { return DudiVed::PPD(DudiVed::PPDEncoding::decode(std::move(bytes))); }

void checkSameReading(const Input& input)
{
    const std::unique_ptr<ppd_file_t, decltype(&ppdClose)> theirs(ppdOpenFile(input.path.c_str()), ppdClose);
    if (!theirs) fail("libcups cannot open " + input.path);
    const auto libcups = PPDReading::libcups(theirs.get());
    if (const auto different = PPDReading::difference(PPDReading::ours(parseOnRoad(input.bytes)), libcups))
        fail(input.label + " read differently on the road: " + *different);
    if (const auto different = PPDReading::difference(PPDReading::ours(DudiVed::PPD::fromFile(input.path)), libcups))
        fail(input.label + " read differently from the file: " + *different);
}

// The work of one first run: "road", "file", "libcups" or "floor", on a file.
double firstRun(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2) std::exit(2);
    const std::string& side = arguments[0];
    const std::string& path = arguments[1];
    if (side == "road") {
        std::string bytes = bytesOf(path);
        return FreshProcess::timed([&] {
            const DudiVed::PPD ppd = parseOnRoad(std::move(bytes));
            benchmark::DoNotOptimize(ppd.options().data());
        });
    }
    if (side == "file") {
        return FreshProcess::timed([&] {
            const DudiVed::PPD ppd = DudiVed::PPD::fromFile(path);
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
    double road = 0;
    double file = 0;
    double libcups = 0;
    double floor = 0;
};

FirstRuns timeFirstRuns(const Input& input, int rounds)
{
    std::vector<double> road, file, libcups, floor;
    std::mt19937 random(std::random_device {}());
    std::vector<std::string> order { "road", "file", "libcups", "floor" };
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (const auto& side : order) {
            const double time = FreshProcess::time({ side, input.path });
            (side == "road" ? road : side == "file" ? file : side == "libcups" ? libcups : floor).push_back(time);
        }
    }
    return { FreshProcess::median(road), FreshProcess::median(file), FreshProcess::median(libcups),
        FreshProcess::median(floor) };
}

void warmRoad(benchmark::State& state, const Input& input)
{
    for (auto _ : state) {
        // A new reply's body for each parse, which the road takes over.
        state.PauseTiming();
        std::string bytes = input.bytes;
        state.ResumeTiming();
        const DudiVed::PPD ppd = parseOnRoad(std::move(bytes));
        benchmark::DoNotOptimize(ppd.options().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size));
}

void warmFile(benchmark::State& state, const Input& input)
{
    for (auto _ : state) {
        const DudiVed::PPD ppd = DudiVed::PPD::fromFile(input.path);
        benchmark::DoNotOptimize(ppd.options().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size));
}

void warmLibcups(benchmark::State& state, const Input& input)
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
    std::fprintf(stderr, "the road, the file and libcups find the same options and constraints in every file\n");

    for (std::size_t i = 0; i < made.files.size(); ++i) {
        const Input* input = &made.files[i];
        const std::string index = std::to_string(i);
        benchmark::RegisterBenchmark(("road/" + index).c_str(), [input](benchmark::State& state) {
            warmRoad(state, *input);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("file/" + index).c_str(), [input](benchmark::State& state) {
            warmFile(state, *input);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("libcups/" + index).c_str(), [input](benchmark::State& state) {
            warmLibcups(state, *input);
        })->Unit(benchmark::kMicrosecond);
    }
    BenchmarkRatio::Reporter reporter("median");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    double largest = 0;
    double largestOverFloor = 0;
    for (std::size_t i = 0; i < made.files.size(); ++i) {
        const Input& input = made.files[i];
        const FirstRuns first = timeFirstRuns(input, 15);
        const double road = reporter.time("road/" + std::to_string(i));
        const double file = reporter.time("file/" + std::to_string(i));
        const double libcups = reporter.time("libcups/" + std::to_string(i));
        if (road <= 0 || file <= 0 || libcups <= 0 || first.libcups <= 0 || first.floor <= 0) {
            std::printf("ratio: unavailable\n");
            return 1;
        }
        std::printf("%s first ratio: %.3f (median %.0f us against %.0f us; floor %.0f us, road/floor %.2f)\n",
            input.label.c_str(), first.road / first.libcups, first.road, first.libcups, first.floor,
            first.road / first.floor);
        std::printf("%s warm ratio: %.3f (median %.0f us against %.0f us)\n", input.label.c_str(), road / libcups, road,
            libcups);
        std::printf("%s from the file (not in the ratio): first %.3f (median %.0f us, file/floor %.2f), warm %.3f "
                    "(median %.0f us)\n",
            input.label.c_str(), first.file / first.libcups, first.file, first.file / first.floor, file / libcups,
            file);
        largest = std::max({ largest, first.road / first.libcups, road / libcups });
        largestOverFloor = std::max(largestOverFloor, first.road / first.floor);
    }
    std::printf("largest first over the floor: %.2f\n", largestOverFloor);
    std::printf("ratio: %.3f\n", largest);
    return 0;
}
