// Decoding two replies captured from a private cupsd: a CUPS-Get-Printers
// reply of 500 printers (the nine attributes of the printer list's refresh,
// 139 KB, capture_cups_get_printers.cpp) and a Get-Jobs reply of 5,000 jobs
// (the eleven attributes of the jobs table, 1.6 MB, capture_cups_get_jobs.cpp):
// IPPDecoder::decode against libcups's ippReadIO on the same bytes in memory.
// Each is run 9 times unless --benchmark_repetitions says otherwise, the
// repetitions of both sides interleaved in random order so that a change of
// load on the machine falls on both. The output ends with each reply's ratio,
// our median real time per decode over libcups's (the median stands up better
// than the mean to other load), and last "ratio: X", the larger of the two.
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

void decodeWithIPPDecoder(benchmark::State& state, const DudiVed::Bytes& body)
{
    for (auto _ : state) {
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

void decodeWithLibcups(benchmark::State& state, const DudiVed::Bytes& body)
{
    for (auto _ : state) {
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
    benchmark::RegisterBenchmark("IPPDecoder/get-printers-500", decodeWithIPPDecoder, printers)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("libcups/get-printers-500", decodeWithLibcups, printers)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("IPPDecoder/get-jobs-5000", decodeWithIPPDecoder, jobs)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("libcups/get-jobs-5000", decodeWithLibcups, jobs)->Unit(benchmark::kMicrosecond);

    // In colour on a terminal only, so that the last line stays plain.
    BenchmarkRatio::Reporter reporter(
        "median", isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return BenchmarkRatio::printLargestRatio(reporter,
        { { "Get-Printers (500 printers)", "IPPDecoder/get-printers-500", "libcups/get-printers-500" },
            { "Get-Jobs (5,000 jobs)", "IPPDecoder/get-jobs-5000", "libcups/get-jobs-5000" } });
}
