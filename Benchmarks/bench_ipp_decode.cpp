// Decoding two replies captured from a private cupsd: a CUPS-Get-Printers
// reply of 500 printers (the nine attributes of the printer list's refresh,
// 139 KB, capture_cups_get_printers.cpp) and a Get-Jobs reply of 5,000 jobs
// (the eleven attributes of the jobs table, 1.6 MB, capture_cups_get_jobs.cpp):
// IPPDecoder::decode against libcups's ippReadIO on the same bytes in memory.
// Each is run 9 times unless --benchmark_repetitions says otherwise, the
// repetitions of both sides interleaved in random order so that a change of
// load on the machine falls on both. Each decode is timed twice: hot, over and
// over on the same bytes, and cold, with the processor's caches emptied before
// each decode (a buffer several times the last-level cache written and read
// while the clock is stopped), as a client meets a reply that has just
// arrived. The output ends with each reply's ratio hot and cold, our median
// real time per decode over libcups's (the median stands up better than the
// mean to other load), the larger hot and the larger cold ratio, and last
// "ratio: X", the largest of all.
#include "BenchmarkRatio.h"
#include "DudiVed/CupsAccess/IPPCoding.h"

#include <benchmark/benchmark.h>
#include <cups/ipp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

DudiVed::Bytes readCapture(const std::string& name)
{
    const std::string path = TARNEL_BENCH_DATA_DIR "/" + name;
    std::ifstream file(path, std::ios::binary);
    DudiVed::Bytes data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return data;
}

// Bytes enough to push everything else out of the processor's caches: four
// times the last-level cache, and at least 64 MB.
std::vector<std::uint64_t>& evictionBuffer()
{
    static std::vector<std::uint64_t> buffer = [] {
        const long cache = ::sysconf(_SC_LEVEL3_CACHE_SIZE);
        const std::size_t bytes = std::max<std::size_t>(64u << 20, cache > 0 ? 4 * std::size_t(cache) : 0);
        return std::vector<std::uint64_t>(bytes / sizeof(std::uint64_t), 1);
    }();
    return buffer;
}

// Empties the caches with the clock stopped.
void emptyCaches(benchmark::State& state)
{
    state.PauseTiming();
    std::uint64_t sum = 0;
    for (auto& word : evictionBuffer()) {
        word += 1;
        sum += word;
    }
    benchmark::DoNotOptimize(sum);
    state.ResumeTiming();
}

void decodeWithIPPDecoder(benchmark::State& state, const DudiVed::Bytes& body, bool cold)
{
    for (auto _ : state) {
        if (cold) emptyCaches(state);
        auto message = DudiVed::IPPDecoder::decode(body);
        benchmark::DoNotOptimize(message.groups.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset = 0;
};

ssize_t readFromMemory(void* context, ipp_uchar_t* buffer, size_t bytes)
{
    auto* reader = static_cast<MemoryReader*>(context);
    const std::size_t count = std::min(bytes, reader->size - reader->offset);
    std::memcpy(buffer, reader->data + reader->offset, count);
    reader->offset += count;
    return static_cast<ssize_t>(count);
}

void decodeWithLibcups(benchmark::State& state, const DudiVed::Bytes& body, bool cold)
{
    for (auto _ : state) {
        if (cold) emptyCaches(state);
        MemoryReader reader { body.data(), body.size() };
        ipp_t* message = ippNew();
        ipp_state_t result;
        while ((result = ippReadIO(&reader, readFromMemory, 1, nullptr, message)) != IPP_STATE_DATA) {
            if (result == IPP_STATE_ERROR) {
                state.SkipWithError("ippReadIO failed");
                break;
            }
        }
        benchmark::DoNotOptimize(ippFirstAttribute(message));
        ippDelete(message);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (!BenchmarkRatio::initialize(
            argc, argv, { "--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true" }))
        return 1;

    static const DudiVed::Bytes printers = readCapture("cups-get-printers-500.ipp");
    static const DudiVed::Bytes jobs = readCapture("cups-get-jobs-5000.ipp");
    evictionBuffer();
    for (const bool cold : { false, true }) {
        const std::string way = cold ? "/cold" : "";
        for (const auto& [reply, body] :
            { std::pair { "get-printers-500", &printers }, std::pair { "get-jobs-5000", &jobs } }) {
            auto* ours = benchmark::RegisterBenchmark(("IPPDecoder/" + std::string(reply) + way).c_str(),
                [body, cold](benchmark::State& state) { decodeWithIPPDecoder(state, *body, cold); });
            auto* theirs = benchmark::RegisterBenchmark(("libcups/" + std::string(reply) + way).c_str(),
                [body, cold](benchmark::State& state) { decodeWithLibcups(state, *body, cold); });
            for (auto* benchmark : { ours, theirs }) {
                benchmark->Unit(benchmark::kMicrosecond);
                // Emptying the caches takes longer than a decode: a fixed
                // number of cold decodes keeps the run short.
                if (cold) benchmark->Iterations(std::string(reply) == "get-jobs-5000" ? 40 : 100);
            }
        }
    }

    // In colour on a terminal only, so that the last line stays plain.
    BenchmarkRatio::Reporter reporter(
        "median", isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ratio = [&](const char* ours, const char* theirs) {
        const double libcups = reporter.time(theirs);
        return libcups > 0 && reporter.time(ours) > 0 ? reporter.time(ours) / libcups : -1.0;
    };
    const struct {
        const char* label;
        double ratio;
    } ratios[] = {
        { "Get-Printers (500 printers) hot", ratio("IPPDecoder/get-printers-500", "libcups/get-printers-500") },
        { "Get-Jobs (5,000 jobs) hot", ratio("IPPDecoder/get-jobs-5000", "libcups/get-jobs-5000") },
        { "Get-Printers (500 printers) cold",
            ratio("IPPDecoder/get-printers-500/cold", "libcups/get-printers-500/cold") },
        { "Get-Jobs (5,000 jobs) cold", ratio("IPPDecoder/get-jobs-5000/cold", "libcups/get-jobs-5000/cold") },
    };
    double hot = 0;
    double cold = 0;
    for (const auto& [label, value] : ratios) {
        if (value < 0) {
            std::printf("ratio: unavailable\n");
            return 1;
        }
        std::printf("%s ratio: %.3f\n", label, value);
    }
    hot = std::max(ratios[0].ratio, ratios[1].ratio);
    cold = std::max(ratios[2].ratio, ratios[3].ratio);
    std::printf("hot ratio: %.3f\n", hot);
    std::printf("cold ratio: %.3f\n", cold);
    std::printf("ratio: %.3f\n", std::max(hot, cold));
    return 0;
}
