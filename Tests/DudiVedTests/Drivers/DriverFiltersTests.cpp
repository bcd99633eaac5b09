/*
 * Tests how DriverFilterCheck classifies a filter program, first from its leading bytes and then
 * from a path on disk. It also tests how check() collects the distinct programs named by a PPD's
 * cupsFilter or cupsFilter2 lines, and how DriverFilterReport turns those results into headline,
 * detail and warning texts. The helpers build synthetic universal and single-architecture headers,
 * so each byte layout in the tables is explicit. Two tests run against the shared private cupsd:
 * its missing-filter alert must agree with hasMissingFilter(), and none of its sample drivers may
 * be flagged.
 */
#include "DudiVed/Drivers/DriverFilters.h"

#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace DudiVed;
using TestSupport::PrivateCupsd;
using TestSupport::TemporaryDirectory;

namespace {

using Status = DriverFilter::Status;

// Copies the characters as bytes with no terminator, so escapes such as "\xFF" arrive as byte 255
// and the header is exactly as long as the literal.
std::vector<std::uint8_t> bytes(std::string_view text) { return { text.begin(), text.end() }; }

// Writes the most significant byte first, as universal headers store their fields; 0xCAFEBABE
// becomes CA FE BA BE.
void appendBig(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// Writes the least significant byte first, so 0xFEEDFACF becomes CF FA ED FE, the order in which a
// little-endian single-architecture header begins.
void appendLittle(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift <= 24; shift += 8)
        out.push_back(std::uint8_t(value >> shift));
}

// One architecture entry, given by the CPU type and subtype fields that the classifier reads; the
// subtype defaults to 0.
struct Slice {
    std::uint32_t cpuType;
    std::uint32_t cpuSubtype = 0;
};

// A universal header (FAT_MAGIC or FAT_MAGIC_64) with one entry per slice and
// `announced` entries in its count.
std::vector<std::uint8_t> fat(std::vector<Slice> slices, bool wide = false, std::optional<std::uint32_t> announced = {})
{
    std::vector<std::uint8_t> out;
    appendBig(out, wide ? 0xCAFEBABF : 0xCAFEBABE);
    // When announced is given, the count field can disagree with the number of entries written;
    // fat({}, false, 2) is just the 8-byte header claiming two entries.
    appendBig(out, announced.value_or(std::uint32_t(slices.size())));
    for (const auto& slice : slices) {
        appendBig(out, slice.cpuType);
        appendBig(out, slice.cpuSubtype);
        // Type and subtype take 8 bytes, and the zeros fill the rest of a 20-byte entry, or a
        // 32-byte entry in the wide form. In the narrow form entries therefore start at offsets 8,
        // 28 and 48.
        out.resize(out.size() + (wide ? 24 : 12), 0);
    }
    return out;
}

// A single-architecture little-endian header (MH_MAGIC_64) padded to 32 bytes.
std::vector<std::uint8_t> thin(Slice slice, std::uint32_t magic = 0xFEEDFACF)
{
    std::vector<std::uint8_t> out;
    appendLittle(out, magic);
    appendLittle(out, slice.cpuType);
    appendLittle(out, slice.cpuSubtype);
    // Magic, type and subtype fill the first 12 bytes; the rest is zero padding.
    out.resize(32, 0);
    return out;
}

// Raw CPU type values as they appear in the header fields; powerPC has no name in the results, so
// the expectations show it as "cpu18".
constexpr std::uint32_t i386 = 7, arm = 12, x86_64 = 0x01000007, arm64 = 0x0100000C, arm64_32 = 0x0200000C,
                        powerPC = 18;

// These shorthands build each Status alternative so that the case tables stay one line per case.
Status native(std::vector<std::string> names) { return DriverFilter::Native { std::move(names) }; }
Status intelOnly(std::vector<std::string> names) { return DriverFilter::IntelOnly { std::move(names) }; }
Status script(std::string interpreter) { return DriverFilter::Script { std::move(interpreter) }; }
const Status unrecognized = DriverFilter::Unrecognized {};

// Renders a Status for failure messages, so a mismatch shows which alternative came back and with
// which architectures.
std::string describe(const Status& status)
{
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            std::string text;
            if constexpr (std::is_same_v<T, DriverFilter::Native>) text = "native";
            if constexpr (std::is_same_v<T, DriverFilter::IntelOnly>) text = "intelOnly";
            if constexpr (std::is_same_v<T, DriverFilter::Script>) text = "script(" + value.interpreter + ")";
            if constexpr (std::is_same_v<T, DriverFilter::Passthrough>) text = "passthrough";
            if constexpr (std::is_same_v<T, DriverFilter::Missing>) text = "missing";
            if constexpr (std::is_same_v<T, DriverFilter::Unrecognized>) text = "unrecognized";
            // Applies to any alternative with an architectures member; each name is followed by a
            // space, e.g. "native(x86_64 arm64 )".
            if constexpr (requires { value.architectures; }) {
                text += "(";
                for (const auto& name : value.architectures)
                    text += name + " ";
                text += ")";
            }
            return text;
        },
        status);
}

} // namespace

TEST(DriverFilterCheck, ClassifiesHeaderBytes)
{
    // Three narrow entries need 8 + 3 × 20 = 68 bytes. Cut to 40, the second entry keeps its type
    // and subtype (bytes 28 to 36) but not its tail, and is still expected in the result, so only
    // the first 8 bytes of an entry are needed.
    auto truncatedFat = fat({ { x86_64 }, { i386 }, { arm64 } }, false);
    truncatedFat.resize(40); // the third entry, at offset 48, does not fit
    auto shortThin = thin({ arm64 });
    // Eleven bytes hold the magic and the CPU type, but the subtype at bytes 8 to 12 lacks its
    // last byte, so the header must be rejected.
    shortThin.resize(11);
    // The subtype has high bits set, yet arm64e is expected, so those bits must not change the
    // architecture name.
    auto fatWithArm64e = fat({ { arm64, 0x80000002 } });

    // The table pins these rules. A script's interpreter is trimmed of ASCII and Unicode blanks
    // but keeps a carriage return, and invalid UTF-8 becomes U+FFFD. A universal binary counts as
    // Intel-only when its known slices are all Intel, and is unrecognized when no slice is known.
    // Counts of zero or of 32 and more are rejected, while 31 is accepted even if only one entry
    // is present. A universal magic followed by a small count is still not read as an entry table
    // when the bytes after it are not entries.
    const struct {
        const char* name;
        std::vector<std::uint8_t> header;
        Status expected;
    } cases[] = {
        { "empty", {}, unrecognized },
        { "seven bytes", bytes("#!/bin/"), unrecognized },
        { "shell script", bytes("#!/bin/sh\nexit 0\n"), script("/bin/sh") },
        { "spaces and arguments", bytes("#! /usr/bin/perl -w\n"), script("/usr/bin/perl -w") },
        { "carriage return kept", bytes("#!/bin/sh\r\nexit 0\n"), script("/bin/sh\r") },
        { "no line feed", bytes("#!\t/usr/bin/env python3 \t"), script("/usr/bin/env python3") },
        { "Unicode spaces trimmed", bytes("#!\u00A0/bin/sh\u3000\n"), script("/bin/sh") },
        { "invalid UTF-8", bytes("#!/bin/\xFF\xFEsh\n"), script("/bin/\uFFFD\uFFFDsh") },
        { "fat x86_64 and arm64", fat({ { x86_64 }, { arm64 } }), native({ "x86_64", "arm64" }) },
        { "fat arm64e ignores capability byte", fatWithArm64e, native({ "arm64e" }) },
        { "fat 64 i386 and PowerPC", fat({ { i386 }, { powerPC } }, true), intelOnly({ "i386", "cpu18" }) },
        { "fat PowerPC only", fat({ { powerPC } }), unrecognized },
        { "fat zero entries", fat({}, false, 0), unrecognized },
        { "fat 32 entries", fat({ { arm64 } }, false, 32), unrecognized },
        { "fat 31 entries, one present", fat({ { arm64 } }, false, 31), native({ "arm64" }) },
        { "fat entries beyond the bytes", truncatedFat, intelOnly({ "x86_64", "i386" }) },
        { "fat header alone", fat({}, false, 2), unrecognized },
        { "Java class file", { 0xCA, 0xFE, 0xBA, 0xBE, 0x00, 0x00, 0x00, 0x34 }, unrecognized },
        { "thin x86_64", thin({ x86_64, 3 }), intelOnly({ "x86_64" }) },
        { "thin 32-bit i386", thin({ i386, 3 }, 0xFEEDFACE), intelOnly({ "i386" }) },
        { "thin arm64", thin({ arm64 }), native({ "arm64" }) },
        { "thin arm64e", thin({ arm64, 2 }), native({ "arm64e" }) },
        { "thin arm64e with capability bits", thin({ arm64, 0x80000002 }), native({ "arm64e" }) },
        { "thin arm only", thin({ arm }), unrecognized },
        { "thin arm64_32 only", thin({ arm64_32 }), unrecognized },
        { "thin without subtype", shortThin, unrecognized },
        { "big-endian PowerPC", { 0xFE, 0xED, 0xFA, 0xCE, 0, 0, 0, 18, 0, 0, 0, 0 }, unrecognized },
        { "ELF",
            bytes("\x7F"
                  "ELF\x02\x01\x01\x00\x00\x00\x00\x00"),
            unrecognized },
    };
    for (const auto& c : cases) {
        // Wrapping the vector in a span selects the byte-classifying overload rather than the path
        // one.
        const auto status = DriverFilterCheck::status(std::span<const std::uint8_t>(c.header));
        EXPECT_EQ(status, c.expected) << c.name << ": got " << describe(status);
    }
}

TEST(DriverFilterCheck, ClassifiesFiles)
{
    TemporaryDirectory folder;
    // Writes raw bytes through folder.write, passing true as its third argument as the script
    // files below also do.
    const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& data) {
        return folder.write(name, std::string(data.begin(), data.end()), true);
    };
    // The script is over 10,000 bytes long but is still expected to classify by its first line.
    std::string longScript = "#!/bin/sh\n" + std::string(10000, '#');
    const auto fifo = folder.path() + "/fifo";
    // The FIFO is created before the table but is checked on its own thread afterwards, since
    // reading it may block.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const auto subfolder = folder.path() + "/folder";
    ASSERT_EQ(::mkdir(subfolder.c_str(), 0755), 0);
    const auto dangling = folder.path() + "/dangling";
    // The link's target does not exist, so it must report Missing just like an absent path, not
    // unrecognized.
    ASSERT_EQ(::symlink((folder.path() + "/nowhere").c_str(), dangling.c_str()), 0);
    const auto linked = folder.path() + "/linked";
    const auto universal = write("universal", fat({ { x86_64 }, { arm64 } }));
    // The link points at the universal file, so its result must follow the link rather than
    // describe the link itself.
    ASSERT_EQ(::symlink(universal.c_str(), linked.c_str()), 0);

    // Paths that exist but are not regular programs, such as a folder or /dev/null, are
    // unrecognized. A path with an embedded NUL (eight characters, built with an explicit length)
    // cannot name any file and so counts as Missing.
    const struct {
        std::string path;
        Status expected;
    } cases[] = {
        { folder.write("script", longScript), script("/bin/sh") },
        { universal, native({ "x86_64", "arm64" }) },
        { write("intel", thin({ x86_64 })), intelOnly({ "x86_64" }) },
        { folder.write("short", "#!/bin/"), unrecognized },
        { folder.write("empty", ""), unrecognized },
        { folder.path() + "/absent", DriverFilter::Missing {} },
        { dangling, DriverFilter::Missing {} },
        { linked, native({ "x86_64", "arm64" }) },
        { subfolder, unrecognized },
        { std::string("/dev/null"), unrecognized },
        { std::string("with\0nul", 8), DriverFilter::Missing {} },
    };
    for (const auto& c : cases) {
        const auto status = DriverFilterCheck::status(c.path);
        EXPECT_EQ(status, c.expected) << c.path << ": got " << describe(status);
    }

    // A FIFO with no writer would block a plain open forever.
    auto pending = std::async(std::launch::async, [&] { return DriverFilterCheck::status(fifo); });
    // Bounding the wait turns a blocked open into a test failure instead of a hung test run.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "blocked on a FIFO";
    EXPECT_EQ(pending.get(), unrecognized);
}

// Checks that check() turns a PPD's cupsFilter lines into one DriverFilter per distinct program,
// in line order.
TEST(DriverFilterCheck, ReportsEveryDistinctProgramOfAPPD)
{
    TemporaryDirectory filters;
    filters.write("rastertofoo", "#!/bin/sh\nexit 0\n", true);
    const auto intel = thin({ x86_64 });
    filters.write("intelfilter", std::string(intel.begin(), intel.end()), true);
    const std::string dir = filters.path();

    // Both rastertofoo lines resolve to the same path, so only the first is kept, and the second
    // "-" line is dropped as a duplicate passthrough. Lines with no program, or with only a
    // maxsize option after the cost, give no entry. The absolute path keeps its inner double
    // blanks but loses its trailing blank.
    std::string text = "*PPD-Adobe: \"4.3\"\n"
                       "*cupsFilter: \"application/vnd.cups-raster 100 rastertofoo\"\n"
                       "*cupsFilter: \"application/vnd.cups-raster 50 DIR/rastertofoo\"\n"
                       "*cupsFilter: \"application/vnd.cups-postscript  0  maxsize(9) /opt/My  Driver/filter \"\n"
                       "*cupsFilter: \"application/vnd.cups-postscript 0 -\"\n"
                       "*cupsFilter: \"application/pdf 0 -\"\n"
                       "*cupsFilter: \"application/pdf 0\"\n"
                       "*cupsFilter: \"application/pdf 0 maxsize(5)\"\n"
                       "*cupsFilter: \"application/vnd.cups-raster\t100\trastertonothere\"\n"
                       "*cupsFilter: \"application/vnd.cups-raster 10 intelfilter\"\n";
    // Puts the temporary folder's path in place of DIR, so that line names rastertofoo by absolute
    // path.
    text.replace(text.find("DIR"), 3, dir);
    const PPD ppd(text);
    // The second argument is the folder against which bare program names are resolved.
    const auto report = DriverFilterCheck::check(ppd, dir);

    // The program is the rest of the line as cupsd reads it, inner blanks
    // included; tabs end the fields before it as spaces do.
    const std::vector<DriverFilter> expected = {
        { "cupsFilter", "application/vnd.cups-raster 100 rastertofoo", "rastertofoo", dir + "/rastertofoo",
            script("/bin/sh") },
        { "cupsFilter", "application/vnd.cups-postscript  0  maxsize(9) /opt/My  Driver/filter ",
            "/opt/My  Driver/filter", "/opt/My  Driver/filter", DriverFilter::Missing {} },
        { "cupsFilter", "application/vnd.cups-postscript 0 -", "-", std::nullopt, DriverFilter::Passthrough {} },
        { "cupsFilter", "application/vnd.cups-raster\t100\trastertonothere", "rastertonothere",
            dir + "/rastertonothere", DriverFilter::Missing {} },
        { "cupsFilter", "application/vnd.cups-raster 10 intelfilter", "intelfilter", dir + "/intelfilter",
            intelOnly({ "x86_64" }) },
    };
    // Each expected entry gives the key, the full value, the program as written, the resolved path
    // (none for "-") and the status.
    ASSERT_EQ(report.filters.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(report.filters[i], expected[i])
            << "filter " << i << ": " << report.filters[i].program << " " << describe(report.filters[i].status);
    }
    // name() is the last path component, so blanks inside the folder part do not matter.
    EXPECT_EQ(report.filters[1].name(), "filter");
    // Missing filters take precedence in the headline even when Intel-only filters are also
    // present.
    EXPECT_EQ(report.headline(), "Driver filter missing");
    // Missing filters are listed by resolved path and joined with ", ", followed by "not found".
    // Intel-only filters come after "; " and are listed by program as written, with their
    // architectures.
    EXPECT_EQ(report.detail(),
        "/opt/My  Driver/filter, " + dir + "/rastertonothere not found; intelfilter is Intel-only (x86_64)");

    // A trailing slash on the folder gives the same paths.
    EXPECT_EQ(DriverFilterCheck::check(ppd, dir + "/"), report);
    // A PPD without filter lines gives an empty list, not an error.
    EXPECT_TRUE(DriverFilterCheck::check(PPD("*PPD-Adobe: \"4.3\"\n"), dir).filters.empty());
}

// Checks that once any cupsFilter2 line is present, the cupsFilter lines are ignored.
TEST(DriverFilterCheck, CupsFilter2LinesReplaceTheCupsFilterLines)
{
    TemporaryDirectory filters;
    filters.write("rastertofoo", "#!/bin/sh\nexit 0\n", true);
    const std::string dir = filters.path();

    // Both cupsFilter lines are absent from the expectation, even the "-" line that follows the
    // cupsFilter2 lines. A cupsFilter2 value adds a destination type before the cost, and its
    // fields may be separated by tabs.
    const PPD ppd("*PPD-Adobe: \"4.3\"\n"
                  "*cupsFilter: \"application/vnd.cups-raster 100 rastertoold\"\n"
                  "*cupsFilter2: \"application/vnd.cups-raster application/vnd.foo 100 rastertofoo\"\n"
                  "*cupsFilter2: \"application/pdf\tapplication/pdf\t0\tmaxsize(1000000)\t/Library/X/filter\"\n"
                  "*cupsFilter2: \"application/pdf application/pdf 0 -\"\n"
                  "*cupsFilter2: \"application/pdf application/pdf 0\"\n"
                  "*cupsFilter: \"application/pdf 0 -\"\n");
    const std::vector<DriverFilter> expected = {
        { "cupsFilter2", "application/vnd.cups-raster application/vnd.foo 100 rastertofoo", "rastertofoo",
            dir + "/rastertofoo", script("/bin/sh") },
        { "cupsFilter2", "application/pdf\tapplication/pdf\t0\tmaxsize(1000000)\t/Library/X/filter",
            "/Library/X/filter", "/Library/X/filter", DriverFilter::Missing {} },
        { "cupsFilter2", "application/pdf application/pdf 0 -", "-", std::nullopt, DriverFilter::Passthrough {} },
    };
    EXPECT_EQ(DriverFilterCheck::check(ppd, dir).filters, expected);
}

// cupsd is the witness: it flags a queue whose driver names a filter that does
// not exist with "cups-missing-filter-warning", and Tarnel must flag exactly
// the same queues.
TEST(DriverFilterCheck, FlagsTheQueuesThatCupsdFlags)
{
    auto& cupsd = PrivateCupsd::shared();
    const TemporaryDirectory folder;
    // A PPD header shared by every queue, so that only the filter lines differ between the cases.
    const std::string header = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                               "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"F.PPD\"\n"
                               "*Manufacturer: \"Tarnel\"\n*Product: \"(F)\"\n*ModelName: \"F\"\n"
                               "*ShortNickName: \"F\"\n*NickName: \"F\"\n*PSVersion: \"(3010.000) 0\"\n"
                               "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
                               "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n";
    // missing says whether cupsd raises its missing-filter alert. In the second case the
    // cupsFilter2 line makes cupsd ignore the broken cupsFilter line, so neither cupsd nor check()
    // may flag it.
    const struct {
        const char* queue;
        std::string filterLines;
        bool missing;
    } cases[] = {
        { "Tabbed", "*cupsFilter: \"application/vnd.cups-raster\t100\trastertonothere\"\n", true },
        { "OldLineOfANewDriver",
            "*cupsFilter: \"application/vnd.cups-raster 100 rastertonothere\"\n"
            "*cupsFilter2: \"application/vnd.cups-raster application/vnd.cups-raster 100 rastertopwg\"\n",
            false },
        { "NewLineMissing",
            "*cupsFilter: \"application/vnd.cups-raster 100 rastertopwg\"\n"
            "*cupsFilter2: \"application/vnd.cups-raster\tapplication/vnd.cups-raster\t100\trastertonothere\"\n",
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        const std::string path = folder.write(std::string(c.queue) + ".ppd", header + c.filterLines);
        // Creates and enables the queue with a null device and the generated PPD, so cupsd judges
        // its filters the way it would for a real queue.
        cupsd.mustRun("/usr/sbin/lpadmin", { "-p", c.queue, "-E", "-v", "file:///dev/null", "-P", path });
        // lpstat shows the printer-state-reasons as the queue's alerts.
        const auto reply = cupsd.mustRun("/usr/bin/lpstat", { "-l", "-p", c.queue });
        const std::string alerts(reply.standardOutput.begin(), reply.standardOutput.end());
        ASSERT_EQ(alerts.find("cups-missing-filter-warning") != std::string::npos, c.missing) << alerts;
        // The one-argument check resolves bare names against the system filter folder, which must
        // hold rastertopwg for the second case to agree with cupsd.
        const auto report = DriverFilterCheck::check(PPD(PPD::text(path)));
        EXPECT_EQ(report.hasMissingFilter(), c.missing) << report.warning().value_or("");
    }
}

TEST(DriverFilterReport, Texts)
{
    // Builds a cupsFilter entry whose path lies in the system filter folder, so that the detail
    // texts below can spell out full paths.
    const auto filter = [](std::string program, Status status) {
        return DriverFilter { "cupsFilter", "application/vnd.cups-raster 100 " + program, program,
            "/usr/lib/cups/filter/" + program, std::move(status) };
    };
    // An unrecognized filter is not flagged. When several filters are Intel-only, their programs
    // keep their order, "is" becomes "are", and their architectures are merged, deduplicated and
    // sorted. For example, x86_64 together with i386, x86_64 and cpu18 gives "cpu18, i386,
    // x86_64".
    const struct {
        const char* name;
        std::vector<DriverFilter> filters;
        bool flagged;
        std::optional<std::string> headline;
        std::optional<std::string> detail;
    } cases[] = {
        { "no filters", {}, false, std::nullopt, std::nullopt },
        { "native, script, passthrough",
            { filter("a", native({ "arm64" })), filter("b", script("/bin/sh")),
                filter("c", DriverFilter::Passthrough {}), filter("d", unrecognized) },
            false, std::nullopt, std::nullopt },
        { "one missing", { filter("rastertofoo", DriverFilter::Missing {}) }, true, "Driver filter missing",
            "/usr/lib/cups/filter/rastertofoo not found" },
        { "one Intel-only", { filter("foofilter", intelOnly({ "x86_64" })) }, true, "Driver needs Rosetta",
            "foofilter is Intel-only (x86_64)" },
        { "missing and Intel-only",
            { filter("foofilter", intelOnly({ "x86_64" })), filter("rastertofoo", DriverFilter::Missing {}),
                filter("gone", DriverFilter::Missing {}) },
            true, "Driver filter missing",
            "/usr/lib/cups/filter/rastertofoo, /usr/lib/cups/filter/gone not found; foofilter is Intel-only (x86_64)" },
        { "two Intel-only",
            { filter("foofilter", intelOnly({ "x86_64" })),
                filter("barfilter", intelOnly({ "i386", "x86_64", "cpu18" })) },
            true, "Driver needs Rosetta", "foofilter, barfilter are Intel-only (cpu18, i386, x86_64)" },
    };
    for (const auto& c : cases) {
        const DriverFilterReport report { c.filters };
        EXPECT_EQ(report.isFlagged(), c.flagged) << c.name;
        EXPECT_EQ(report.headline(), c.headline) << c.name;
        EXPECT_EQ(report.detail(), c.detail) << c.name;
        // The warning joins the headline and the detail with a spaced em dash, and is absent
        // whenever there is no headline.
        const auto warning = c.headline ? std::optional(*c.headline + " \u2014 " + *c.detail) : std::nullopt;
        EXPECT_EQ(report.warning(), warning) << c.name;
        EXPECT_EQ(report.needsRosetta(), !report.intelOnly().empty()) << c.name;
        EXPECT_EQ(report.hasMissingFilter(), !report.missing().empty()) << c.name;
    }

    // Equal filter lists must give equal reports and equal hashes, while a different architecture
    // must make the reports unequal.
    const DriverFilterReport a { { filter("x", intelOnly({ "i386" })) } };
    const DriverFilterReport b { { filter("x", intelOnly({ "i386" })) } };
    const DriverFilterReport c { { filter("x", intelOnly({ "x86_64" })) } };
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DriverFilterReport>()(a), std::hash<DriverFilterReport>()(b));
    EXPECT_NE(a, c);
}

TEST(DriverFilterCheck, HostTestsAnswerFalseOnLinux)
{
    // On Linux both host queries must answer false, and the filter folder must be the standard
    // CUPS path.
    EXPECT_FALSE(DriverFilterCheck::hostIsAppleSilicon());
    EXPECT_FALSE(DriverFilterCheck::rosettaInstalled());
    EXPECT_STREQ(DriverFilterCheck::filterDirectory, "/usr/lib/cups/filter");
}

// Every sample driver's filters exist in the system's filter folder, so none of
// their queues is flagged.
TEST(DriverFilterCheck, SampleDriversAreNotFlagged)
{
    auto& cupsd = PrivateCupsd::shared();
    std::vector<std::string> drivers;
    // Only models from sample.drv are kept; they come from the drivers that the private cupsd
    // lists under "drv".
    for (const auto& [model, name] : cupsd.drivers("drv")) {
        if (model.starts_with("drv:///sample.drv/")) drivers.push_back(model);
    }
    ASSERT_FALSE(drivers.empty());

    std::size_t inspected = 0;
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        const auto queue = "Sample" + std::to_string(i);
        cupsd.addQueue(queue, { "-m", drivers[i] });
        // cupsd writes the PPD it generated for the queue under its own folder, in ppd/ and named
        // after the queue, and that file is checked here.
        std::ifstream file(cupsd.directory() + "/ppd/" + queue + ".ppd");
        ASSERT_TRUE(file) << drivers[i];
        const PPD ppd(std::string(std::istreambuf_iterator<char>(file), {}));
        const auto report = DriverFilterCheck::check(ppd);
        EXPECT_FALSE(report.isFlagged()) << drivers[i] << ": " << report.warning().value_or("");
        inspected += report.filters.size();
    }
    // Totalling the filters ensures that at least one was actually inspected, so the test cannot
    // pass because no PPD had any filter lines.
    EXPECT_GT(inspected, 0u);
}
