// The closing lines of a benchmark program that compares our code with
// libcups: a console reporter that keeps each benchmark's real time per
// iteration, and the "ratio: X" line of our time over libcups's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace BenchmarkRatio {

// Initializes Google Benchmark with `defaults` ahead of the command line's own
// arguments, so that the command line overrides them. False when an argument
// is not understood.
inline bool initialize(int argc, char** argv, std::vector<std::string> defaults)
{
    static std::vector<std::string> kept;
    kept = std::move(defaults);
    static std::vector<char*> arguments;
    arguments = { argv[0] };
    for (auto& argument : kept)
        arguments.push_back(argument.data());
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
}

// Shows the runs as usual and keeps each benchmark's real time per iteration:
// the value of the named aggregate ("median" or "mean") when repetitions are
// run, otherwise the mean of its runs.
class Reporter : public benchmark::ConsoleReporter {
public:
    explicit Reporter(std::string aggregate, OutputOptions options = OO_Defaults)
        : ConsoleReporter(options)
        , aggregate_(std::move(aggregate))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == aggregate_) aggregates_[name] = run.GetAdjustedRealTime();
            } else {
                auto& [sum, count] = iterations_[name];
                sum += run.GetAdjustedRealTime();
                ++count;
            }
        }
    }

    double time(const std::string& name) const
    {
        if (auto it = aggregates_.find(name); it != aggregates_.end()) return it->second;
        if (auto it = iterations_.find(name); it != iterations_.end() && it->second.second > 0)
            return it->second.first / it->second.second;
        return 0;
    }

private:
    std::string aggregate_;
    std::map<std::string, double> aggregates_;
    std::map<std::string, std::pair<double, int>> iterations_;
};

// Our benchmark and libcups's on the same input.
struct Comparison {
    const char* label;
    const char* ours;
    const char* theirs;
};

// Prints "<label> ratio: X" for each comparison when there are several, then
// "ratio: X", the summed times of ours over the summed times of libcups's.
// Returns the program's exit status: 1 when a time is missing ("ratio:
// unavailable").
inline int printRatio(const Reporter& reporter, std::initializer_list<Comparison> comparisons)
{
    double ours = 0;
    double theirs = 0;
    for (const Comparison& c : comparisons) {
        if (reporter.time(c.ours) <= 0 || reporter.time(c.theirs) <= 0) {
            std::printf("ratio: unavailable\n");
            return 1;
        }
    }
    for (const Comparison& c : comparisons) {
        const double mine = reporter.time(c.ours);
        const double libcups = reporter.time(c.theirs);
        if (comparisons.size() > 1) std::printf("%s ratio: %.3f\n", c.label, mine / libcups);
        ours += mine;
        theirs += libcups;
    }
    std::printf("ratio: %.3f\n", ours / theirs);
    return 0;
}

// Prints "<label> ratio: X" for each comparison, then "ratio: X", the largest
// of them: every input must meet the goal, not only their sum. Returns the
// program's exit status as printRatio does.
inline int printLargestRatio(const Reporter& reporter, std::initializer_list<Comparison> comparisons)
{
    double largest = 0;
    for (const Comparison& c : comparisons) {
        if (reporter.time(c.ours) <= 0 || reporter.time(c.theirs) <= 0) {
            std::printf("ratio: unavailable\n");
            return 1;
        }
    }
    for (const Comparison& c : comparisons) {
        const double ratio = reporter.time(c.ours) / reporter.time(c.theirs);
        std::printf("%s ratio: %.3f\n", c.label, ratio);
        largest = std::max(largest, ratio);
    }
    std::printf("ratio: %.3f\n", largest);
    return 0;
}

} // namespace BenchmarkRatio
