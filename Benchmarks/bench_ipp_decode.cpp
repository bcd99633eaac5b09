// Decoding a CUPS-Get-Printers reply of 500 printers (the nine attributes of
// the printer list's refresh, 139 KB, captured from a private cupsd with
// capture_cups_get_printers.cpp): IPPDecoder::decode against libcups's
// ippReadIO on the same bytes in memory. Each is run 5 times unless
// --benchmark_repetitions says otherwise; the last line of the output is
// "ratio: X", our median real time per decode over libcups's (the median
// stands up better than the mean to other load on the machine).
#include "BenchmarkRatio.h"
#include "DudiVed/IPP/IPPCoding.h"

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

const DudiVed::Bytes& reply()
{
    static const DudiVed::Bytes bytes = [] {
        std::ifstream file(TARNEL_BENCH_DATA_DIR "/cups-get-printers-500.ipp", std::ios::binary);
        DudiVed::Bytes data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (data.empty()) {
            std::fprintf(stderr, "cannot read %s\n", TARNEL_BENCH_DATA_DIR "/cups-get-printers-500.ipp");
            std::exit(1);
        }
        return data;
    }();
    return bytes;
}

void decodeWithIPPDecoder(benchmark::State& state)
{
    const auto& body = reply();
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

void decodeWithLibcups(benchmark::State& state)
{
    const auto& body = reply();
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

BENCHMARK(decodeWithIPPDecoder)->Unit(benchmark::kMicrosecond);
BENCHMARK(decodeWithLibcups)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    const bool repetitionsGiven = std::any_of(arguments.begin(), arguments.end(),
        [](const char* argument) { return std::strncmp(argument, "--benchmark_repetitions", 23) == 0; });
    if (!repetitionsGiven) arguments.insert(arguments.begin() + 1, repetitions);
    argc = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    argv = arguments.data();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // In colour on a terminal only, so that the last line stays plain.
    BenchmarkRatio::Reporter reporter(
        "median", isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return BenchmarkRatio::printRatio(reporter, { { "IPP decoding", "decodeWithIPPDecoder", "decodeWithLibcups" } });
}
