// The first run of a piece of work in a process of its own: the program runs
// itself again with "--first-run" and the work's arguments, and the new
// process does the work once and prints the processor time it took. That
// time includes what only a first run pays: every page the allocator must
// get from the system, every symbol bound on first use. Processor time (user
// and system, faults included) rather than elapsed time, so that a busy
// machine's waits for a processor do not enter the figure.
#pragma once

#include "DudiVed/CupsAccess/CupsTools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace FreshProcess {

inline double processorMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// The processor time `work` takes, in microseconds.
template <typename Work> double timed(Work&& work)
{
    const double start = processorMicroseconds();
    work();
    return processorMicroseconds() - start;
}

// In the child: when the command line asks for a first run, calls `work`
// with the arguments after "--first-run", prints the time it returns (its
// own measure, by timed(), of what it came to time) and returns true; the
// program then exits. Otherwise false.
inline bool runIfAsked(int argc, char** argv, const std::function<double(const std::vector<std::string>&)>& work)
{
    if (argc < 2 || std::string(argv[1]) != "--first-run") return false;
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    std::printf("%.1f\n", work(arguments));
    return true;
}

// In the parent: the time of one first run in a new process, in
// microseconds; exits the program when the child fails.
inline double time(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all { "--first-run" };
    all.insert(all.end(), arguments.begin(), arguments.end());
    const DudiVed::ToolResult result
        = DudiVed::CupsTools::run("/proc/self/exe", all, DudiVed::CupsTools::Output::whole);
    const std::string output(result.standardOutput.begin(), result.standardOutput.end());
    if (!result.succeeded() || output.empty()) {
        std::fprintf(stderr, "a first run failed: %s\n", result.message().c_str());
        std::printf("ratio: unavailable\n");
        std::exit(1);
    }
    return std::strtod(output.c_str(), nullptr);
}

inline double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace FreshProcess
