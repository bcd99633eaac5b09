/*
 * Inspects the filter programs a PPD names and reports which are missing, Intel-only, scripts or
 * pass-throughs. check() picks the lines cupsd would use, pulls each program out with programOf,
 * resolves it against the filter directory, drops repeats and classifies each path with
 * status(path). That opens the file, reads up to headerSize bytes and hands them to
 * status(header), which reads a script line or a Mach-O fat or thin header into CPU slices that
 * classifySlices turns into Native, IntelOnly or Unrecognized. DriverFilterReport derives its
 * lists, flags and texts from filters on every call.
 */
#include "DudiVed/Drivers/DriverFilters.h"

#include "DudiVed/Base/BlockingCalls.h"

#include "DudiVed/Base/FileDescriptor.h"
#include "DudiVed/Base/HashCombine.h"
#include "DudiVed/Base/UTF8.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#ifdef __APPLE__
#include <sys/sysctl.h>
#endif

namespace DudiVed {

namespace {

    // Reads four bytes at offset as a big-endian number; span indexing is unchecked, so callers
    // make sure offset + 4 fits.
    std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t offset)
    {
        return (std::uint32_t(bytes[offset]) << 24) | (std::uint32_t(bytes[offset + 1]) << 16)
            | (std::uint32_t(bytes[offset + 2]) << 8) | std::uint32_t(bytes[offset + 3]);
    }

    // The little-endian counterpart, used for thin headers, with the same precondition.
    std::uint32_t littleEndian32(std::span<const std::uint8_t> bytes, std::size_t offset)
    {
        return std::uint32_t(bytes[offset]) | (std::uint32_t(bytes[offset + 1]) << 8)
            | (std::uint32_t(bytes[offset + 2]) << 16) | (std::uint32_t(bytes[offset + 3]) << 24);
    }

    // Mach-O CPU types.
    constexpr std::uint32_t cpuTypeX86 = 7;
    constexpr std::uint32_t cpuTypeARM = 12;
    constexpr std::uint32_t cpuTypeX86_64 = 0x01000007;
    constexpr std::uint32_t cpuTypeARM64 = 0x0100000C;
    constexpr std::uint32_t cpuTypeARM64_32 = 0x0200000C;
    constexpr std::uint32_t cpuSubtypeARM64E = 2;

    // fatMagic64 differs from fatMagic only in its lowest bit, which status(header) masks off to
    // accept both.
    constexpr std::uint32_t fatMagic = 0xCAFEBABE;
    constexpr std::uint32_t fatMagic64 = 0xCAFEBABF;
    constexpr std::uint32_t machMagic = 0xFEEDFACE;

    struct Slice {
        std::uint32_t cpuType;
        std::uint32_t cpuSubtype;
    };

    // Unknown CPU types still get a name, "cpu" plus the decimal type, so every slice can be
    // listed; arm64 is told apart by subtype.
    std::string sliceName(Slice slice)
    {
        switch (slice.cpuType) {
        case cpuTypeX86:
            return "i386";
        case cpuTypeARM:
            return "arm";
        case cpuTypeX86_64:
            return "x86_64";
        case cpuTypeARM64:
            return slice.cpuSubtype == cpuSubtypeARM64E ? "arm64e" : "arm64";
        case cpuTypeARM64_32:
            return "arm64_32";
        default:
            return "cpu" + std::to_string(slice.cpuType);
        }
    }

    // Precedence decides: any arm64 slice makes the file Native even beside Intel slices, else any
    // i386 or x86_64 slice makes it IntelOnly, else (only arm, arm64_32, unknown or no slices)
    // Unrecognized. Every slice's name goes into the result, so x86_64 plus arm64e gives Native
    // with both names.
    DriverFilter::Status classifySlices(const std::vector<Slice>& slices)
    {
        std::vector<std::string> names;
        names.reserve(slices.size());
        for (const auto& slice : slices)
            names.push_back(sliceName(slice));
        const auto has = [&](auto predicate) { return std::any_of(slices.begin(), slices.end(), predicate); };
        if (has([](Slice s) { return s.cpuType == cpuTypeARM64; })) return DriverFilter::Native { std::move(names) };
        if (has([](Slice s) { return s.cpuType == cpuTypeX86 || s.cpuType == cpuTypeX86_64; }))
            return DriverFilter::IntelOnly { std::move(names) };
        return DriverFilter::Unrecognized {};
    }

    constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }

    // The program of a filter line as cupsd reads it: the leading fields
    // (source type, destination type for cupsFilter2, cost) each end at a run
    // of blanks, an optional "maxsize(n)" field follows, and the program is the
    // rest of the line as written. Nothing when no program is left.
    std::optional<std::string_view> programOf(std::string_view value, std::size_t leadingFields)
    {
        std::size_t at = 0;
        const auto skipBlanks = [&] {
            while (at < value.size() && isBlank(value[at]))
                ++at;
        };
        // Only measures the field starting at at; callers move at themselves.
        const auto fieldEnd = [&] {
            std::size_t end = at;
            while (end < value.size() && !isBlank(value[end]))
                ++end;
            return end;
        };
        for (std::size_t field = 0; field < leadingFields; ++field) {
            skipBlanks();
            at = fieldEnd();
        }
        skipBlanks();
        // maxsize counts only as a whole blank-delimited field opening with "maxsize(" and closing
        // with ")"; anything else already starts the program.
        if (const std::string_view first = value.substr(at, fieldEnd() - at);
            first.starts_with("maxsize(") && first.ends_with(")")) {
            at += first.size();
            skipBlanks();
        }
        std::string_view program = value.substr(at);
        while (!program.empty() && isBlank(program.back()))
            program.remove_suffix(1);
        // A line holding only its leading fields (and perhaps maxsize) gives nothing, and check()
        // skips it.
        if (program.empty()) return std::nullopt;
        return program;
    }

    // Avoids a doubled slash when the directory already ends in one; an empty directory gives "/"
    // and the program.
    std::string joinPath(const std::string& directory, const std::string& program)
    {
        if (!directory.empty() && directory.back() == '/') return directory + program;
        return directory + "/" + program;
    }

    std::string joined(const std::vector<std::string>& items, std::string_view separator)
    {
        std::string text;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) text += separator;
            text += items[i];
        }
        return text;
    }

    // Keeps, in report order, the filters whose status holds Case; intelOnly() and missing() are
    // built on it.
    template <typename Case> std::vector<DriverFilter> filtersWith(const std::vector<DriverFilter>& filters)
    {
        std::vector<DriverFilter> result;
        std::copy_if(filters.begin(), filters.end(), std::back_inserter(result),
            [](const DriverFilter& filter) { return std::holds_alternative<Case>(filter.status); });
        return result;
    }

} // namespace

// The text after the last slash of program, or all of it when there is none.
std::string DriverFilter::name() const
{
    const auto slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

std::vector<DriverFilter> DriverFilterReport::intelOnly() const
{
    return filtersWith<DriverFilter::IntelOnly>(filters);
}

std::vector<DriverFilter> DriverFilterReport::missing() const { return filtersWith<DriverFilter::Missing>(filters); }

bool DriverFilterReport::needsRosetta() const
{
    return std::any_of(filters.begin(), filters.end(),
        [](const DriverFilter& f) { return std::holds_alternative<DriverFilter::IntelOnly>(f.status); });
}

bool DriverFilterReport::hasMissingFilter() const
{
    return std::any_of(filters.begin(), filters.end(),
        [](const DriverFilter& f) { return std::holds_alternative<DriverFilter::Missing>(f.status); });
}

bool DriverFilterReport::isFlagged() const { return needsRosetta() || hasMissingFilter(); }

// A missing filter outranks an Intel-only one when both occur, the same order detail() lists them
// in.
std::optional<std::string> DriverFilterReport::headline() const
{
    if (hasMissingFilter()) return "Driver filter missing";
    if (needsRosetta()) return "Driver needs Rosetta";
    return std::nullopt;
}

// Example: a missing /f/a and Intel-only b (x86_64) and c (i386, x86_64) give "/f/a not found; b,
// c are Intel-only (i386, x86_64)"; the std::set sorts the architectures and drops repeats.
std::optional<std::string> DriverFilterReport::detail() const
{
    std::vector<std::string> parts;
    if (const auto missingFilters = missing(); !missingFilters.empty()) {
        std::vector<std::string> paths;
        for (const auto& filter : missingFilters)
            paths.push_back(filter.path.value_or(filter.program));
        parts.push_back(joined(paths, ", ") + " not found");
    }
    if (const auto intel = intelOnly(); !intel.empty()) {
        std::vector<std::string> names;
        std::set<std::string> architectures;
        for (const auto& filter : intel) {
            names.push_back(filter.name());
            const auto& slices = std::get<DriverFilter::IntelOnly>(filter.status).architectures;
            architectures.insert(slices.begin(), slices.end());
        }
        parts.push_back(joined(names, ", ") + (intel.size() == 1 ? " is" : " are") + " Intel-only ("
            + joined(std::vector<std::string>(architectures.begin(), architectures.end()), ", ") + ")");
    }
    if (parts.empty()) return std::nullopt;
    return joined(parts, "; ");
}

// Joins headline and detail with an em dash; both test the same statuses, so one is present
// exactly when the other is.
std::optional<std::string> DriverFilterReport::warning() const
{
    auto head = headline();
    auto text = detail();
    if (!head || !text) return std::nullopt;
    return *head + " \u2014 " + *text;
}

namespace DriverFilterCheck {

    // Filters keep the order of their lines in the PPD; each distinct path is reported once, at
    // its first line.
    DriverFilterReport check(const PPD& ppd, const std::string& filterDirectory)
    {
        BlockingCalls::announce("filter inspection");
        DriverFilterReport report;
        std::set<std::string> seen;
        // cupsd ignores the cupsFilter lines of a PPD that has cupsFilter2
        // lines: drivers keep the old lines for older versions of CUPS.
        const auto& lines = ppd.filterLines();
        const bool newLinesOnly = std::any_of(
            lines.begin(), lines.end(), [](const PPD::FilterLine& line) { return line.keyword == "cupsFilter2"; });
        for (const auto& filterLine : lines) {
            const bool newLine = filterLine.keyword == "cupsFilter2";
            if (newLinesOnly && !newLine) continue;
            // cupsFilter2 lines carry source type, destination type and cost before the program;
            // cupsFilter lines only source type and cost.
            const auto found = programOf(filterLine.value, newLine ? 3 : 2);
            if (!found) continue;
            std::string program(*found);

            std::optional<std::string> path;
            std::string key;
            // A program of "-" runs nothing: it gets no path and is keyed by its keyword, so one
            // "-" entry per keyword survives.
            if (program == "-") {
                key = "-" + filterLine.keyword;
            } else {
                path = program.starts_with('/') ? program : joinPath(filterDirectory, program);
                key = *path;
            }
            // A later line naming a path already seen, or a second "-" of the same keyword, is
            // dropped.
            if (!seen.insert(key).second) continue;

            // Only entries with a path are looked at on disk; "-" entries are Passthrough.
            DriverFilter::Status status = path ? DriverFilterCheck::status(*path) : DriverFilter::Passthrough {};
            report.filters.push_back(DriverFilter {
                filterLine.keyword, filterLine.value, std::move(program), std::move(path), std::move(status) });
        }
        return report;
    }

    // Missing only when the path cannot name a file or stat fails for any reason; a file that
    // exists but cannot be opened, read or recognised is Unrecognized.
    DriverFilter::Status status(const std::string& path)
    {
        // No file can have a name with a NUL in it.
        if (path.find('\0') != std::string::npos) return DriverFilter::Missing {};
        struct stat info { };
        if (::stat(path.c_str(), &info) != 0) return DriverFilter::Missing {};
        // FIFOs, devices, sockets and directories are never read.
        if (!S_ISREG(info.st_mode)) return DriverFilter::Unrecognized {};

        // O_NONBLOCK keeps the open from waiting if a FIFO has replaced the file since the stat;
        // O_NOCTTY keeps a terminal from becoming the controlling one.
        const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (file.get() < 0) return DriverFilter::Unrecognized {};
        // The path may have been replaced since it was looked at.
        if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return DriverFilter::Unrecognized {};

        std::vector<std::uint8_t> header(headerSize);
        std::size_t filled = 0;
        // Reads until headerSize bytes arrive or the file ends, retrying reads a signal
        // interrupted; a shorter file leaves a shorter header for status(header) to judge.
        while (filled < header.size()) {
            const auto count = ::read(file.get(), header.data() + filled, header.size() - filled);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return DriverFilter::Unrecognized {};
            if (count == 0) break;
            filled += static_cast<std::size_t>(count);
        }
        header.resize(filled);
        return status(std::span<const std::uint8_t>(header));
    }

    DriverFilter::Status status(std::span<const std::uint8_t> header)
    {
        // Eight bytes cover the magic and the fat count or thin CPU type; the thin branch checks
        // separately for its subtype.
        if (header.size() < 8) return DriverFilter::Unrecognized {};

        // A file opening with these two bytes is a script: the rest of its first line, up to LF or
        // the end of the header, decoded as UTF-8 and trimmed of spaces and tabs, is the
        // interpreter with any arguments.
        if (header[0] == 0x23 && header[1] == 0x21) {
            const auto line = header.subspan(2);
            const auto end = std::find(line.begin(), line.end(), std::uint8_t(0x0A));
            const auto interpreter = UTF8::decode(line.first(static_cast<std::size_t>(end - line.begin())));
            return DriverFilter::Script { std::string(UTF8::trimmed(interpreter, UTF8::isSpaceOrTab)) };
        }

        std::vector<Slice> slices;
        const std::uint32_t magic = bigEndian32(header, 0);
        // Masking the lowest bit accepts both fat magics; their entries are 20 and 32 bytes, each
        // opening with the big-endian CPU type and subtype.
        if ((magic & ~1u) == fatMagic) {
            const std::uint32_t count = bigEndian32(header, 4);
            if (count < 1 || count > 31) return DriverFilter::Unrecognized {};
            const std::size_t entrySize = magic == fatMagic64 ? 32 : 20;
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t offset = 8 + i * entrySize;
                // Entries past the end of the header are not read, so the file is classified on
                // the slices that fit; with 32-byte entries the third starts at 72 and needs 80
                // bytes.
                if (offset + 8 > header.size()) break;
                // Takes the low three bytes of the big-endian subtype word at offset + 4, matching
                // the thin branch's mask, so the arm64e test sees the subtype without its top
                // byte.
                const std::uint32_t subtype = (std::uint32_t(header[offset + 5]) << 16)
                    | (std::uint32_t(header[offset + 6]) << 8) | std::uint32_t(header[offset + 7]);
                slices.push_back(Slice { bigEndian32(header, offset), subtype });
            }
        } else if ((littleEndian32(header, 0) & ~1u) == machMagic) {
            // A header too short to hold the CPU subtype is no program.
            if (header.size() < 12) return DriverFilter::Unrecognized {};
            // A thin header holds one slice: the CPU type at offset 4 and the subtype at 8, both
            // little-endian.
            slices.push_back(Slice { littleEndian32(header, 4), littleEndian32(header, 8) & 0x00FFFFFF });
        } else {
            return DriverFilter::Unrecognized {};
        }
        return classifySlices(slices);
    }

    // True only when the hw.optional.arm64 query succeeds and reports 1; a failed query and every
    // other platform give false.
    bool hostIsAppleSilicon()
    {
#ifdef __APPLE__
        std::int32_t value = 0;
        std::size_t size = sizeof value;
        return ::sysctlbyname("hw.optional.arm64", &value, &size, nullptr, 0) == 0 && value == 1;
#else
        return false;
#endif
    }

    // Rosetta counts as installed when its runtime file exists at that path; other platforms give
    // false.
    bool rosettaInstalled()
    {
#ifdef __APPLE__
        struct stat info { };
        return ::stat("/Library/Apple/usr/libexec/oah/libRosettaRuntime", &info) == 0;
#else
        return false;
#endif
    }

} // namespace DriverFilterCheck

} // namespace DudiVed

// Folds in every field in declaration order; an absent path adds 0, the variant index separates
// statuses with equal payloads, and alternatives holding architectures or an interpreter add those
// too.
std::size_t std::hash<DudiVed::DriverFilter>::operator()(const DudiVed::DriverFilter& filter) const noexcept
{
    using namespace DudiVed;
    const std::hash<std::string> text;
    std::size_t seed = text(filter.keyword);
    hashCombine(seed, text(filter.line));
    hashCombine(seed, text(filter.program));
    hashCombine(seed, filter.path ? text(*filter.path) : 0);
    hashCombine(seed, filter.status.index());
    std::visit(
        [&](const auto& status) {
            if constexpr (requires { status.architectures; }) {
                for (const auto& name : status.architectures)
                    hashCombine(seed, text(name));
            } else if constexpr (requires { status.interpreter; }) {
                hashCombine(seed, text(status.interpreter));
            }
        },
        filter.status);
    return seed;
}

// Seeds with the number of filters, so both length and order change the value, then folds in each
// filter's hash in report order.
std::size_t std::hash<DudiVed::DriverFilterReport>::operator()(const DudiVed::DriverFilterReport& report) const noexcept
{
    std::size_t seed = report.filters.size();
    for (const auto& filter : report.filters)
        DudiVed::hashCombine(seed, std::hash<DudiVed::DriverFilter>()(filter));
    return seed;
}
