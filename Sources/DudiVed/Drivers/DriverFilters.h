// Inspection of the filter programs a PPD names in its cupsFilter and
// cupsFilter2 lines: missing, script, Mach-O native or Intel-only.
#pragma once

#include "DudiVed/Drivers/PPD.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace DudiVed {

// One filter program named by a PPD.
struct DriverFilter {
    // A Mach-O program with at least one arm64 slice; the names of all slices.
    struct Native {
        std::vector<std::string> architectures;
        bool operator==(const Native&) const = default;
    };
    // A Mach-O program without arm64 but with an i386 or x86_64 slice.
    struct IntelOnly {
        std::vector<std::string> architectures;
        bool operator==(const IntelOnly&) const = default;
    };
    // A file that starts with "#!"; the rest of its first line.
    struct Script {
        std::string interpreter;
        bool operator==(const Script&) const = default;
    };
    // The program "-": CUPS passes the data through unfiltered.
    struct Passthrough {
        bool operator==(const Passthrough&) const = default;
    };
    // No file at the path.
    struct Missing {
        bool operator==(const Missing&) const = default;
    };
    // A file that cannot be opened, is not a regular file, or is none of the
    // above (ELF programs among them).
    struct Unrecognized {
        bool operator==(const Unrecognized&) const = default;
    };
    using Status = std::variant<Native, IntelOnly, Script, Passthrough, Missing, Unrecognized>;

    // "cupsFilter" or "cupsFilter2".
    std::string keyword;
    // The whole value of the PPD line.
    std::string line;
    // The program part of the line: what follows the leading fields (and a
    // "maxsize(n)"), as written.
    std::string program;
    // Where the program is looked for; absent for the passthrough "-".
    std::optional<std::string> path;
    Status status;

    // The last path component of the program.
    std::string name() const;

    bool operator==(const DriverFilter&) const = default;
};

// The filters of one PPD, one per distinct program, in the order of its
// filter lines.
struct DriverFilterReport {
    std::vector<DriverFilter> filters;

    std::vector<DriverFilter> intelOnly() const;
    std::vector<DriverFilter> missing() const;
    bool needsRosetta() const;
    bool hasMissingFilter() const;
    // True exactly when there is a headline.
    bool isFlagged() const;
    // "Driver filter missing", else "Driver needs Rosetta", else nothing.
    std::optional<std::string> headline() const;
    // "<paths> not found" and "<names> is/are Intel-only (<architectures>)",
    // joined with "; ".
    std::optional<std::string> detail() const;
    // Headline, " — " and detail, when both are present.
    std::optional<std::string> warning() const;

    bool operator==(const DriverFilterReport&) const = default;
};

namespace DriverFilterCheck {

// Where CUPS keeps its filters; relative program names are looked up here.
#ifdef __APPLE__
    inline constexpr const char* filterDirectory = "/usr/libexec/cups/filter";
#else
    inline constexpr const char* filterDirectory = "/usr/lib/cups/filter";
#endif

    // How many leading bytes of a filter file are read.
    inline constexpr std::size_t headerSize = 4096;

    // Inspects every filter program that cupsd runs for the PPD: those of its
    // cupsFilter2 lines when it has any, else those of its cupsFilter lines.
    // Reads files; never fails.
    DriverFilterReport check(const PPD& ppd, const std::string& filterDirectory = DriverFilterCheck::filterDirectory);

    // The status of the file at a path: missing, unrecognized when it cannot be
    // opened or is not a regular file, else what its first bytes tell. Opens
    // without blocking, so a FIFO or device never stalls the caller.
    DriverFilter::Status status(const std::string& path);
    // The status that the leading bytes of a file give.
    DriverFilter::Status status(std::span<const std::uint8_t> header);

    // Whether the machine has Apple silicon; false on other platforms.
    bool hostIsAppleSilicon();
    // Whether Rosetta is installed; false on other platforms.
    bool rosettaInstalled();

} // namespace DriverFilterCheck

} // namespace DudiVed

template <> struct std::hash<DudiVed::DriverFilter> {
    std::size_t operator()(const DudiVed::DriverFilter& filter) const noexcept;
};

template <> struct std::hash<DudiVed::DriverFilterReport> {
    std::size_t operator()(const DudiVed::DriverFilterReport& report) const noexcept;
};
