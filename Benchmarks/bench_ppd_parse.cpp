// Parsing PPD files: PPD::text + PPD's parser against libcups's ppdOpenFile +
// ppdClose, both from the same file on disk, on two inputs found or made at
// run time:
//   - the largest real PPD on this machine: those under /usr/share/ppd and
//     those that ppdc makes from the driver files under /usr/share/cups/drv;
//   - a PPD of about 1 MB assembled from the real option blocks of those files
//     (each copy's keyword renamed so that every option stays unique), which
//     libcups must open without error.
// Each measurement is repeated, the repetitions of both readers interleaved at
// random, so that a busy machine weighs on both alike. The output ends with the
// ratio of our median time to libcups's on each input and, last, "ratio: X",
// the larger of the two.
#include "BenchmarkRatio.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/Drivers/PPD.h"

#include <benchmark/benchmark.h>
#include <cups/ppd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// libcups marks its PPD functions deprecated; they are only the baseline here.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace fs = std::filesystem;

namespace {

struct Inputs {
    fs::path directory;
    std::string largest;
    std::string assembled;
    std::size_t largestSize = 0;
    std::size_t assembledSize = 0;
    std::size_t assembledOptions = 0;

    ~Inputs()
    {
        std::error_code error;
        if (!directory.empty()) fs::remove_all(directory, error);
    }
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "bench_ppd_parse: %s\n", message.c_str());
    std::printf("ratio: unavailable\n");
    std::exit(1);
}

// Every real PPD of the machine as plain files under `directory`.
std::vector<fs::path> collectPPDs(const fs::path& directory)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator("/usr/share/ppd", error)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (!DudiVed::PPD::looksLikeFile(name)) continue;
        const fs::path copy = directory / ("installed-" + std::to_string(files.size()) + ".ppd");
        std::ofstream(copy, std::ios::binary) << DudiVed::PPD::text(entry.path().string());
        files.push_back(copy);
    }
    for (const auto& entry : fs::directory_iterator("/usr/share/cups/drv", error)) {
        if (entry.path().extension() != ".drv") continue;
        const fs::path out = directory / ("drv-" + entry.path().stem().string());
        fs::create_directories(out);
        DudiVed::CupsTools::run("/usr/bin/ppdc", { "-d", out.string(), entry.path().string() });
        for (const auto& made : fs::directory_iterator(out, error))
            if (made.is_regular_file()) files.push_back(made.path());
    }
    return files;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The option keyword of an OpenUI or JCLOpenUI line.
std::string optionKeyword(const std::string& line)
{
    const auto star = line.find('*', 1);
    if (star == std::string::npos) return {};
    const auto end = line.find_first_of("/:", star);
    return line.substr(star + 1, end == std::string::npos ? std::string::npos : end - star - 1);
}

// Lines between OpenUI and CloseUI (inclusive), one block per option.
struct Block {
    std::string keyword;
    std::vector<std::string> lines;
};

void splitBlocks(const std::string& text, std::vector<std::string>& header, std::vector<Block>& blocks)
{
    std::optional<Block> open;
    for (const auto& line : splitLines(text)) {
        if (!open && (line.starts_with("*OpenUI ") || line.starts_with("*JCLOpenUI "))) {
            open = Block { optionKeyword(line), {} };
        }
        if (open) {
            open->lines.push_back(line);
            if (line.starts_with("*CloseUI") || line.starts_with("*JCLCloseUI")) {
                if (!open->keyword.empty()) blocks.push_back(std::move(*open));
                open.reset();
            }
        } else {
            header.push_back(line);
        }
    }
}

// A block's lines with its keyword renamed to `renamed`.
std::string renameBlock(const Block& block, const std::string& renamed)
{
    std::string out;
    const std::string star = "*" + block.keyword;
    for (const auto& line : block.lines) {
        std::string copy = line;
        if (copy.starts_with("*OpenUI ") || copy.starts_with("*JCLOpenUI ") || copy.starts_with("*CloseUI")
            || copy.starts_with("*JCLCloseUI") || copy.starts_with("*OrderDependency")) {
            if (const auto at = copy.find(star); at != std::string::npos) copy.replace(at, star.size(), "*" + renamed);
        } else if (copy.starts_with(star + " ")) {
            copy.replace(0, star.size(), "*" + renamed);
        } else if (copy.starts_with("*Default" + block.keyword + ":")) {
            copy.replace(0, 8 + block.keyword.size(), "*Default" + renamed);
        }
        out += copy;
        out += '\n';
    }
    return out;
}

const Inputs& inputs()
{
    static const Inputs made = [] {
        Inputs result;
        char pattern[] = "/tmp/tarnel-bench-ppd-XXXXXX";
        if (!mkdtemp(pattern)) fail("cannot make a temporary folder");
        result.directory = pattern;

        const std::vector<fs::path> files = collectPPDs(result.directory);
        if (files.empty()) fail("no PPDs on this machine");
        std::vector<std::pair<std::uintmax_t, fs::path>> bySize;
        for (const auto& file : files)
            bySize.emplace_back(fs::file_size(file), file);
        std::sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        result.largest = bySize.front().second.string();
        result.largestSize = bySize.front().first;

        std::vector<std::string> header;
        std::vector<Block> blocks;
        std::vector<std::string> ignored;
        splitBlocks(readAll(result.largest), header, blocks);
        for (const auto& [size, file] : bySize)
            if (file != result.largest) splitBlocks(readAll(file), ignored, blocks);
        std::erase_if(blocks, [](const Block& block) {
            return block.keyword.size() > 30 || block.keyword == "PageSize" || block.keyword == "PageRegion";
        });
        if (blocks.empty()) fail("no option blocks to assemble from");

        // The largest file's own lines (with its PageSize and PageRegion),
        // then renamed copies of every block until about 1 MB.
        std::string text = readAll(result.largest);
        if (!text.empty() && text.back() != '\n') text += '\n';
        std::size_t copy = 0;
        while (text.size() < 1024 * 1024) {
            const Block& block = blocks[copy % blocks.size()];
            text += renameBlock(block, block.keyword + "X" + std::to_string(copy));
            ++copy;
        }
        const fs::path assembled = result.directory / "assembled.ppd";
        std::ofstream(assembled, std::ios::binary) << text;
        result.assembled = assembled.string();
        result.assembledSize = text.size();
        result.assembledOptions = DudiVed::PPD(text).options().size();

        ppd_file_t* check = ppdOpenFile(result.assembled.c_str());
        if (!check) {
            int line = 0;
            const ppd_status_t status = ppdLastError(&line);
            fail("libcups cannot open the assembled PPD: " + std::string(ppdErrorString(status)) + " on line "
                + std::to_string(line));
        }
        std::size_t libcupsOptions = 0;
        for (int g = 0; g < check->num_groups; ++g) {
            libcupsOptions += static_cast<std::size_t>(check->groups[g].num_options);
            for (int s = 0; s < check->groups[g].num_subgroups; ++s)
                libcupsOptions += static_cast<std::size_t>(check->groups[g].subgroups[s].num_options);
        }
        ppdClose(check);
        std::fprintf(stderr, "largest PPD: %s (%zu bytes)\n", result.largest.c_str(), result.largestSize);
        std::fprintf(stderr, "assembled PPD: %zu bytes, %zu options (libcups: %zu)\n", result.assembledSize,
            result.assembledOptions, libcupsOptions);
        return result;
    }();
    return made;
}

void parseWithPPD(benchmark::State& state, const std::string& path, std::size_t size)
{
    for (auto _ : state) {
        const DudiVed::PPD ppd(DudiVed::PPD::text(path));
        benchmark::DoNotOptimize(ppd.options().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}

void parseWithLibcups(benchmark::State& state, const std::string& path, std::size_t size)
{
    for (auto _ : state) {
        ppd_file_t* ppd = ppdOpenFile(path.c_str());
        if (!ppd) {
            state.SkipWithError("ppdOpenFile failed");
            break;
        }
        benchmark::DoNotOptimize(ppd->groups);
        ppdClose(ppd);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}

void largestWithPPD(benchmark::State& state) { parseWithPPD(state, inputs().largest, inputs().largestSize); }
void largestWithLibcups(benchmark::State& state) { parseWithLibcups(state, inputs().largest, inputs().largestSize); }
void assembledWithPPD(benchmark::State& state) { parseWithPPD(state, inputs().assembled, inputs().assembledSize); }
void assembledWithLibcups(benchmark::State& state)
{
    parseWithLibcups(state, inputs().assembled, inputs().assembledSize);
}

BENCHMARK(largestWithPPD)->Unit(benchmark::kMicrosecond);
BENCHMARK(largestWithLibcups)->Unit(benchmark::kMicrosecond);
BENCHMARK(assembledWithPPD)->Unit(benchmark::kMicrosecond);
BENCHMARK(assembledWithLibcups)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!BenchmarkRatio::initialize(argc, argv,
            { "--benchmark_repetitions=15", "--benchmark_min_time=0.1", "--benchmark_enable_random_interleaving=true",
                "--benchmark_report_aggregates_only=true" }))
        return 1;
    inputs();
    BenchmarkRatio::Reporter reporter("median");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const struct {
        const char* label;
        const char* ours;
        const char* theirs;
    } comparisons[] = { { "largest PPD", "largestWithPPD", "largestWithLibcups" },
        { "assembled PPD", "assembledWithPPD", "assembledWithLibcups" } };
    double largest = 0;
    for (const auto& c : comparisons) {
        const double ours = reporter.time(c.ours);
        const double theirs = reporter.time(c.theirs);
        if (ours <= 0 || theirs <= 0) {
            std::printf("ratio: unavailable\n");
            return 1;
        }
        std::printf("%s ratio: %.3f (median %.0f us against %.0f us)\n", c.label, ours / theirs, ours, theirs);
        largest = std::max(largest, ours / theirs);
    }
    std::printf("ratio: %.3f\n", largest);
    return 0;
}
