// Decoding replies captured from a private cupsd: a CUPS-Get-Printers reply
// of 500 printers (the nine attributes of the printer list's refresh, 139 KB,
// capture_cups_get_printers.cpp), a Get-Jobs reply of 5,000 jobs (the eleven
// attributes of the jobs table, 1.6 MB, capture_cups_get_jobs.cpp), and
// Get-Jobs replies of 1,000, 10,000 and 100,000 jobs (322 KB, 3.2 MB and
// 32 MB) made of the captured reply's job groups, repeated as needed:
// IPPDecoder::decode against libcups's ippReadIO on the same bytes in memory.
//
// Once per run, our decoded message of every reply must match ippReadIO's:
// the same groups, attribute names, value tags and values.
//
// Each decode is timed three ways, the measurements of both sides always
// alternating:
//   - hot: over and over on the same bytes (9 repetitions unless
//     --benchmark_repetitions says otherwise, interleaved in random order);
//   - cold (the two captured replies): with the processor's caches emptied
//     before each decode (a buffer several times the last-level cache
//     written and read while the clock is stopped), as a client meets a
//     reply that has just arrived;
//   - first (1,000, 10,000 and 100,000 jobs): the first decode in a new
//     process (FreshProcess.h), 11 processes a side, with every page the
//     allocator must first get from the system.
// The output gives each ratio, our median time over libcups's (the median
// stands up better than the mean to other load), and last "ratio: X", the
// largest of all.
#include "BenchmarkRatio.h"
#include "DudiVed/CupsAccess/IPPCoding.h"
#include "FreshProcess.h"

#include <benchmark/benchmark.h>
#include <cups/ipp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

DudiVed::Bytes readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    DudiVed::Bytes data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return data;
}

DudiVed::Bytes readCapture(const std::string& name) { return readFile(TARNEL_BENCH_DATA_DIR "/" + name); }

// A Get-Jobs reply of `jobs` jobs: the header and operation group of the
// captured reply, then its job groups in turn, repeated as needed.
DudiVed::Bytes repeatedJobs(const DudiVed::Bytes& capture, std::size_t jobs)
{
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    std::size_t at = 8;
    std::size_t start = 0;
    for (;;) {
        const std::uint8_t tag = capture.at(at);
        if (tag < 0x10) {
            if (start) groups.emplace_back(start, at);
            if (tag == 0x03) break;
            start = at++;
            continue;
        }
        const std::size_t name = std::size_t(capture.at(at + 1)) << 8 | capture.at(at + 2);
        at += 3 + name;
        const std::size_t value = std::size_t(capture.at(at)) << 8 | capture.at(at + 1);
        at += 2 + value;
    }
    DudiVed::Bytes reply(capture.begin(), capture.begin() + std::ptrdiff_t(groups.front().second));
    for (std::size_t job = 0; job < jobs; ++job) {
        const auto& [from, to] = groups[1 + job % (groups.size() - 1)];
        reply.insert(reply.end(), capture.begin() + std::ptrdiff_t(from), capture.begin() + std::ptrdiff_t(to));
    }
    reply.push_back(0x03);
    return reply;
}

ipp_t* readWithLibcups(const DudiVed::Bytes& body);

// A message as lines of text: each group's tag, then per attribute its
// name, value tag and values. Dates, octet strings and collections show by
// their tag alone.
std::string describe(const DudiVed::IPPMessage& message)
{
    std::ostringstream out;
    for (const auto& group : message.groups) {
        out << "group " << int(group.tag.rawValue) << "\n";
        for (const auto& attribute : group.attributes) {
            out << attribute.name.view();
            for (const auto& value : attribute.values) {
                out << " " << int(value.tag().rawValue) << ":";
                if (const auto* v = std::get_if<DudiVed::IPPValue::Integer>(&value.storage)) out << v->value;
                if (const auto* v = std::get_if<DudiVed::IPPValue::Enumeration>(&value.storage)) out << v->value;
                if (const auto* v = std::get_if<DudiVed::IPPValue::Boolean>(&value.storage)) out << v->value;
                if (const auto* v = std::get_if<DudiVed::IPPValue::String>(&value.storage)) out << v->text.view();
                if (const auto* v = std::get_if<DudiVed::IPPValue::StringWithLanguage>(&value.storage))
                    out << v->text.view();
            }
            out << "\n";
        }
    }
    return out.str();
}

std::string describe(ipp_t* message)
{
    std::ostringstream out;
    // libcups marks the start of a group by a change of group tag, or by a
    // nameless separator between two groups of the same tag.
    bool newGroup = true;
    ipp_tag_t group = IPP_TAG_ZERO;
    for (ipp_attribute_t* attribute = ippFirstAttribute(message); attribute; attribute = ippNextAttribute(message)) {
        if (!ippGetName(attribute)) {
            newGroup = true;
            continue;
        }
        if (newGroup || ippGetGroupTag(attribute) != group) out << "group " << int(ippGetGroupTag(attribute)) << "\n";
        group = ippGetGroupTag(attribute);
        newGroup = false;
        out << ippGetName(attribute);
        const ipp_tag_t tag = ippGetValueTag(attribute);
        for (int i = 0; i < ippGetCount(attribute); ++i) {
            out << " " << int(tag) << ":";
            switch (tag) {
            case IPP_TAG_INTEGER:
            case IPP_TAG_ENUM:
                out << ippGetInteger(attribute, i);
                break;
            case IPP_TAG_BOOLEAN:
                out << ippGetBoolean(attribute, i);
                break;
            default:
                if (tag >= IPP_TAG_TEXTLANG && tag <= IPP_TAG_MIMETYPE) {
                    const char* text = ippGetString(attribute, i, nullptr);
                    out << (text ? text : "");
                }
            }
        }
        out << "\n";
    }
    return out.str();
}

void checkSameMessage(const char* label, const DudiVed::Bytes& body)
{
    ipp_t* theirs = readWithLibcups(body);
    const std::string expected = describe(theirs);
    ippDelete(theirs);
    const std::string ours = describe(DudiVed::IPPDecoder::decode(body));
    if (ours == expected) return;
    std::istringstream a(ours), b(expected);
    std::string lineA, lineB;
    while (std::getline(a, lineA) && std::getline(b, lineB) && lineA == lineB) { }
    std::fprintf(stderr, "bench_ipp_decode: %s decodes differently from ippReadIO: \"%s\" against \"%s\"\n", label,
        lineA.c_str(), lineB.c_str());
    std::printf("ratio: unavailable\n");
    std::exit(1);
}

// Bytes enough to push everything else out of the processor's caches: four
// times the last-level cache, at least 64 MB and at most 256 MB, whatever
// size the system reports.
std::vector<std::uint64_t>& evictionBuffer()
{
    static std::vector<std::uint64_t> buffer = [] {
        const long cache = ::sysconf(_SC_LEVEL3_CACHE_SIZE);
        const std::size_t bytes
            = std::clamp<std::size_t>(cache > 0 ? 4 * std::size_t(cache) : 0, 64u << 20, 256u << 20);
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

// The message ippReadIO reads from the bytes in memory, or null.
ipp_t* readWithLibcups(const DudiVed::Bytes& body)
{
    MemoryReader reader { body.data(), body.size() };
    ipp_t* message = ippNew();
    ipp_state_t result;
    while ((result = ippReadIO(&reader, readFromMemory, 1, nullptr, message)) != IPP_STATE_DATA) {
        if (result == IPP_STATE_ERROR) {
            ippDelete(message);
            return nullptr;
        }
    }
    return message;
}

void decodeWithLibcups(benchmark::State& state, const DudiVed::Bytes& body, bool cold)
{
    for (auto _ : state) {
        if (cold) emptyCaches(state);
        ipp_t* message = readWithLibcups(body);
        if (!message) {
            state.SkipWithError("ippReadIO failed");
            break;
        }
        benchmark::DoNotOptimize(ippFirstAttribute(message));
        ippDelete(message);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}

// The work of one first run: "ours" or "libcups" on the reply in a file.
double firstRun(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2) std::exit(2);
    const DudiVed::Bytes body = readFile(arguments[1]);
    if (arguments[0] == "ours") {
        return FreshProcess::timed([&] {
            const auto message = DudiVed::IPPDecoder::decode(body);
            benchmark::DoNotOptimize(message.groups.data());
        });
    }
    return FreshProcess::timed([&] {
        ipp_t* message = readWithLibcups(body);
        if (!message) std::exit(1);
        benchmark::DoNotOptimize(ippFirstAttribute(message));
        ippDelete(message);
    });
}

struct Large {
    std::size_t jobs;
    DudiVed::Bytes body;
    std::string path;
};

// Our median first-decode time over libcups's.
double firstRatio(const Large& reply, int rounds)
{
    std::vector<double> ours, libcups;
    std::mt19937 random(std::random_device {}());
    for (int round = 0; round < rounds; ++round) {
        const bool oursFirst = random() % 2;
        for (const bool mine : { oursFirst, !oursFirst })
            (mine ? ours : libcups).push_back(FreshProcess::time({ mine ? "ours" : "libcups", reply.path }));
    }
    const double theirs = FreshProcess::median(libcups);
    std::printf(
        "Get-Jobs (%zu jobs) first: median %.0f us against %.0f us\n", reply.jobs, FreshProcess::median(ours), theirs);
    return theirs > 0 ? FreshProcess::median(ours) / theirs : -1.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (FreshProcess::runIfAsked(argc, argv, firstRun)) return 0;
    if (!BenchmarkRatio::initialize(
            argc, argv, { "--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true" }))
        return 1;

    static const DudiVed::Bytes printers = readCapture("cups-get-printers-500.ipp");
    static const DudiVed::Bytes jobs = readCapture("cups-get-jobs-5000.ipp");
    // The replies' files go in a folder of the run's own, removed however
    // the program ends (std::exit included).
    static const struct TemporaryFolder {
        std::string path;
        TemporaryFolder()
        {
            char pattern[] = "/tmp/tarnel-bench-decode-XXXXXX";
            if (mkdtemp(pattern)) path = pattern;
        }
        ~TemporaryFolder()
        {
            std::error_code error;
            if (!path.empty()) std::filesystem::remove_all(path, error);
        }
    } folder;
    if (folder.path.empty()) return 1;
    const std::string& directory = folder.path;
    static std::vector<Large> large;
    for (const std::size_t count : { 1'000, 10'000, 100'000 }) {
        Large reply { count, repeatedJobs(jobs, count), directory + "/jobs-" + std::to_string(count) + ".ipp" };
        std::ofstream(reply.path, std::ios::binary)
            .write(reinterpret_cast<const char*>(reply.body.data()), std::streamsize(reply.body.size()));
        large.push_back(std::move(reply));
    }
    checkSameMessage("Get-Printers (500 printers)", printers);
    checkSameMessage("Get-Jobs (5,000 jobs)", jobs);
    for (const Large& reply : large)
        checkSameMessage(("Get-Jobs (" + std::to_string(reply.jobs) + " jobs)").c_str(), reply.body);
    std::fprintf(stderr, "every reply decodes to the message ippReadIO reads\n");
    evictionBuffer();
    for (const Large& reply : large) {
        const std::string name = "get-jobs-" + std::to_string(reply.jobs);
        const DudiVed::Bytes* body = &reply.body;
        for (auto* benchmark : { benchmark::RegisterBenchmark(("IPPDecoder/" + name).c_str(),
                                     [body](benchmark::State& state) { decodeWithIPPDecoder(state, *body, false); }),
                 benchmark::RegisterBenchmark(("libcups/" + name).c_str(),
                     [body](benchmark::State& state) { decodeWithLibcups(state, *body, false); }) }) {
            benchmark->Unit(benchmark::kMicrosecond);
            if (reply.jobs == 100'000) benchmark->Iterations(3);
        }
    }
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
    for (const Large& reply : large) {
        const std::string name = "get-jobs-" + std::to_string(reply.jobs);
        const double value = ratio(("IPPDecoder/" + name).c_str(), ("libcups/" + name).c_str());
        if (value < 0) {
            std::printf("ratio: unavailable\n");
            return 1;
        }
        std::printf("Get-Jobs (%zu jobs) hot ratio: %.3f\n", reply.jobs, value);
        hot = std::max(hot, value);
    }
    double first = 0;
    for (const Large& reply : large) {
        const double value = firstRatio(reply, 11);
        if (value < 0) {
            std::printf("ratio: unavailable\n");
            return 1;
        }
        std::printf("Get-Jobs (%zu jobs) first ratio: %.3f\n", reply.jobs, value);
        first = std::max(first, value);
    }
    std::printf("hot ratio: %.3f\n", hot);
    std::printf("cold ratio: %.3f\n", cold);
    std::printf("first ratio: %.3f\n", first);
    std::printf("ratio: %.3f\n", std::max({ hot, cold, first }));
    return 0;
}
