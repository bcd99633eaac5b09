// Loading the drivers of 300 queues as the printer store does, against libcups
// doing the same requests. A private cupsd holds 300 queues with Debian's own
// PPDs, a fixed set of 16 (those of 8 to 30 KB that ppdc makes from the
// sample.drv of cups and the cupsfilters.drv of cups-filters, and the
// cups-filters PPDs in /usr/share/ppd/cupsfilters: about 17 KB on average). Per queue, ours is DriverContext::load
// (Get-Printer-Attributes for its seven attributes, the PPD download and PPD::parse). libcups's is timed two ways:
//   - the lean road a careful client takes, the figure: on one connection,
//     cupsDoRequest of the same request, the PPD fetched with cupsGetFd into
//     a memory file and opened with ppdOpenFd;
//   - cupsGetPPD3 and ppdOpenFile, which asks cupsd for the printer's
//     attributes once more and writes and removes a temporary file per
//     queue. When the queue's PPD file in the server's own folder is
//     readable, as it is for root, cupsGetPPD3 hands out that file and asks
//     cupsd for no download; libcups is pointed at an empty server folder
//     instead, so that it downloads the PPD as it does for a user who cannot
//     read that file (cupsd writes it 0640), and as we do.
// Once per run, for a queue of each PPD, ours and the lean road must read the
// same options (keywords, choice keywords, defaults) and constraints.
//
// Each side loads every queue once per iteration; the repetitions of all three
// are interleaved in random order, 9 unless --benchmark_repetitions says
// otherwise. The output ends with our median time per queue over that of
// cupsGetPPD3, then, last, over that of the lean road: "ratio: X".
#include "BenchmarkRatio.h"
#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/Drivers/DriverContext.h"
#include "PPDReading.h"
#include "Support/PrivateCupsd.h"

#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// libcups marks its PPD functions deprecated; they are only the baseline here.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

constexpr int queueCount = 300;

std::string queueName(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "driver%03d", i);
    return name;
}

// Debian's PPDs of 8 to 30 KB: those that ppdc compiles into `folder` from
// the driver information files of cups and cups-filters, and those of
// cups-filters. Both packages are always installed with cupsd, and no other
// driver package is read: the same 16 PPDs whatever else is installed.
std::vector<std::string> realPPDs(const std::string& folder)
{
    for (const char* file : { "/usr/share/cups/drv/sample.drv", "/usr/share/cups/drv/cupsfilters.drv" }) {
        const std::string command = "ppdc -d '" + folder + "' '" + file + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "ppdc failed on %s\n", file);
    }
    std::vector<std::string> ppds;
    for (const char* directory : { folder.c_str(), "/usr/share/ppd/cupsfilters" }) {
        if (!std::filesystem::is_directory(directory)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            const auto size = entry.file_size();
            if (entry.path().extension() == ".ppd" && size >= 8 * 1024 && size <= 30 * 1024)
                ppds.push_back(entry.path().string());
        }
    }
    std::sort(ppds.begin(), ppds.end());
    return ppds;
}

TestSupport::PreparedQueues prepareQueues(const std::vector<std::string>& ppds)
{
    TestSupport::PreparedQueues prepared;
    for (int i = 0; i < queueCount; ++i) {
        const std::string name = queueName(i);
        prepared.printersConf += "<Printer " + name + ">\nInfo Driver " + std::to_string(i)
            + "\nDeviceURI file:///dev/null\nState Idle\nStateTime 0\nAccepting Yes\nShared No\n"
              "JobSheets none none\nQuotaPeriod 0\nPageLimit 0\nKLimit 0\nOpPolicy default\n"
              "ErrorPolicy stop-printer\n</Printer>\n";
        prepared.ppds.emplace_back(name, ppds[static_cast<std::size_t>(i) % ppds.size()]);
    }
    return prepared;
}

void loadWithDriverContext(benchmark::State& state, TestSupport::PrivateCupsd* cupsd)
{
    DudiVed::CupsClient client(cupsd->socketPath());
    for (auto _ : state) {
        for (int i = 0; i < queueCount; ++i) {
            const auto context = DudiVed::DriverContext::load(client, queueName(i));
            if (!context.ppd) state.SkipWithError("no PPD");
            benchmark::DoNotOptimize(&context);
        }
    }
    // Seconds per queue.
    state.counters["per_queue"]
        = benchmark::Counter(queueCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Get-Printer-Attributes for the driver context's attributes, as ours sends
// it; false when cupsd gives no reply.
bool getAttributesWithLibcups(http_t* connection, const std::string& queue, const std::vector<const char*>& requested)
{
    const std::string resource = DudiVed::CupsClient::printerResource(queue);
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(
        request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, ("ipp://localhost" + resource).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
        static_cast<int>(requested.size()), nullptr, requested.data());
    ipp_t* response = cupsDoRequest(connection, request, resource.c_str());
    const bool answered = response != nullptr;
    ippDelete(response);
    return answered;
}

std::vector<const char*> requestedAttributes()
{
    std::vector<const char*> requested;
    for (const auto& name : DudiVed::DriverContext::requestedAttributes)
        requested.push_back(name.data());
    return requested;
}

// The lean road: one connection for every request, each PPD fetched into one
// memory file and read from there.
void loadWithLibcupsLean(benchmark::State& state, TestSupport::PrivateCupsd*)
{
    const auto requested = requestedAttributes();
    http_t* connection
        = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
    const int memory = ::memfd_create("ppd", MFD_CLOEXEC);
    if (connection == nullptr || memory < 0) {
        state.SkipWithError("cannot connect to cupsd or make a memory file");
        if (connection != nullptr) httpClose(connection);
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < queueCount; ++i) {
            const std::string queue = queueName(i);
            if (!getAttributesWithLibcups(connection, queue, requested)) state.SkipWithError("cupsDoRequest failed");
            if (::ftruncate(memory, 0) != 0 || ::lseek(memory, 0, SEEK_SET) != 0) state.SkipWithError("ftruncate");
            const std::string resource = "/printers/" + queue + ".ppd";
            if (cupsGetFd(connection, resource.c_str(), memory) != HTTP_STATUS_OK) {
                state.SkipWithError("cupsGetFd failed");
                continue;
            }
            ::lseek(memory, 0, SEEK_SET);
            // ppdOpenFd closes the descriptor it is given.
            ppd_file_t* ppd = ppdOpenFd(::dup(memory));
            if (ppd == nullptr) state.SkipWithError("ppdOpenFd failed");
            benchmark::DoNotOptimize(ppd);
            ppdClose(ppd);
        }
    }
    ::close(memory);
    httpClose(connection);
    // Seconds per queue.
    state.counters["per_queue"]
        = benchmark::Counter(queueCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A queue of each PPD loaded by both sides, ours by DriverContext::load and
// libcups by the lean road; false, said why, when a reading differs.
bool sameReadings(TestSupport::PrivateCupsd& cupsd, std::size_t ppdCount)
{
    DudiVed::CupsClient client(cupsd.socketPath());
    http_t* connection
        = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
    char path[] = "/tmp/tarnel-bench-driver-XXXXXX";
    const int file = ::mkstemp(path);
    bool same = connection != nullptr && file >= 0;
    if (!same) std::fprintf(stderr, "cannot connect to cupsd or make a file\n");
    // Queue i has PPD i % ppdCount.
    for (std::size_t i = 0; same && i < std::min<std::size_t>(ppdCount, queueCount); ++i) {
        const std::string queue = queueName(static_cast<int>(i));
        const auto context = DudiVed::DriverContext::load(client, queue);
        const std::string resource = "/printers/" + queue + ".ppd";
        ppd_file_t* ppd = nullptr;
        if (::ftruncate(file, 0) == 0 && ::lseek(file, 0, SEEK_SET) == 0
            && cupsGetFd(connection, resource.c_str(), file) == HTTP_STATUS_OK) {
            ::lseek(file, 0, SEEK_SET);
            ppd = ppdOpenFd(::dup(file));
        }
        if (!context.ppd || ppd == nullptr) {
            std::fprintf(stderr, "%s: a side read no PPD\n", queue.c_str());
            same = false;
        } else if (const auto different
            = PPDReading::difference(PPDReading::ours(*context.ppd), PPDReading::libcups(ppd))) {
            std::fprintf(stderr, "%s read differently: %s\n", queue.c_str(), different->c_str());
            same = false;
        }
        ppdClose(ppd);
    }
    if (file >= 0) {
        ::close(file);
        ::unlink(path);
    }
    if (connection != nullptr) httpClose(connection);
    return same;
}

void loadWithLibcups(benchmark::State& state, TestSupport::PrivateCupsd*)
{
    const auto requested = requestedAttributes();
    for (auto _ : state) {
        for (int i = 0; i < queueCount; ++i) {
            const std::string queue = queueName(i);
            if (!getAttributesWithLibcups(CUPS_HTTP_DEFAULT, queue, requested))
                state.SkipWithError("cupsDoRequest failed");

            char path[1024] = "";
            time_t modified = 0;
            if (cupsGetPPD3(CUPS_HTTP_DEFAULT, queue.c_str(), &modified, path, sizeof path) != HTTP_STATUS_OK) {
                state.SkipWithError("cupsGetPPD3 failed");
                continue;
            }
            ppd_file_t* ppd = ppdOpenFile(path);
            if (ppd == nullptr) state.SkipWithError("ppdOpenFile failed");
            benchmark::DoNotOptimize(ppd);
            ppdClose(ppd);
            ::unlink(path);
        }
    }
    // Seconds per queue.
    state.counters["per_queue"]
        = benchmark::Counter(queueCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

int main(int argc, char** argv)
{
    if (!BenchmarkRatio::initialize(
            argc, argv, { "--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true" }))
        return 1;

    const TestSupport::TemporaryDirectory compiled;
    const auto ppds = realPPDs(compiled.path());
    if (ppds.empty()) {
        std::fprintf(stderr, "no PPDs of Debian's found\n");
        std::printf("ratio: unavailable\n");
        return 1;
    }
    std::uintmax_t total = 0;
    for (const auto& ppd : ppds)
        total += std::filesystem::file_size(ppd);
    std::printf("%d queues over %zu PPDs, %.1f KB on average\n", queueCount, ppds.size(),
        static_cast<double>(total) / static_cast<double>(ppds.size()) / 1024);
    TestSupport::PrivateCupsd cupsd(prepareQueues(ppds));
    // Read by libcups when it first runs, which is after this point.
    const TestSupport::TemporaryDirectory emptyServerRoot;
    ::setenv("CUPS_SERVERROOT", emptyServerRoot.path().c_str(), 1);

    if (!sameReadings(cupsd, ppds.size())) {
        std::printf("ratio: unavailable\n");
        return 1;
    }
    std::fprintf(stderr, "both sides read the same options and constraints from every PPD\n");

    benchmark::RegisterBenchmark("DriverContext::load", loadWithDriverContext, &cupsd)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("libcups/lean", loadWithLibcupsLean, &cupsd)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("libcups/cupsGetPPD3", loadWithLibcups, &cupsd)->Unit(benchmark::kMillisecond);
    BenchmarkRatio::Reporter reporter(
        "median", isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double cupsGetPPD3 = reporter.time("libcups/cupsGetPPD3");
    if (cupsGetPPD3 > 0)
        std::printf("against cupsGetPPD3 ratio: %.3f\n", reporter.time("DriverContext::load") / cupsGetPPD3);
    return BenchmarkRatio::printRatio(reporter, { { "driver loading", "DriverContext::load", "libcups/lean" } });
}
