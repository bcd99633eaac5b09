// Reading PPD files by path (plain, Latin-1, Windows ANSI, gzip) and the
// fixture that gathers the format's edge cases.
#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVedTests/ThrownError.h"
#include "Support/PrivateCupsd.h"
#include "Support/StandInTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using DudiVed::PPD;
using DudiVed::TarnelError;
using TestSupport::supportFile;
using TestSupport::TemporaryDirectory;

namespace {

using Strings = std::vector<std::string>;

// Fixture files sit in the "PPDs" folder that supportFile resolves, so tests name them by file
// name alone.
std::string fixture(const std::string& name) { return supportFile("PPDs/" + name); }

std::string fileBytes(const std::string& path)
{
    // Binary mode keeps every byte, including carriage returns and bytes of 0x80 and above, so the
    // comparison with PPD::text sees the file exactly as it lies on disk.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The description of the TarnelError that `read` throws; fails the test when
// it throws nothing or something else.
template <typename Read> std::string failure(Read read)
{
    // thrownError returns an empty optional when the call throws no TarnelError. The empty
    // description it gives then matches none of the non-empty messages the callers expect.
    const std::optional<TarnelError> error = DudiVedTests::thrownError(read);
    if (!error) return {};
    // Only the Failed kind counts; any other kind of TarnelError fails here, and its description
    // is printed.
    EXPECT_TRUE(error->as<TarnelError::Failed>()) << error->description();
    return error->description();
}

// Restores the working directory when it goes.
struct WorkingDirectory {
    // Members are initialised before the constructor body runs, so the old directory is saved
    // before it is changed.
    std::filesystem::path saved = std::filesystem::current_path();
    explicit WorkingDirectory(const std::string& path) { std::filesystem::current_path(path); }
    ~WorkingDirectory() { std::filesystem::current_path(saved); }
};

} // namespace

TEST(PPDFile, TheEdgeCaseFixtureParsesAsItsLinesSay)
{
    // PPD::text reads the file and PPD parses that text; the expectations below hold only for this
    // fixture's contents.
    const PPD ppd(PPD::text(fixture("parser-edge-cases.ppd")));

    Strings keywords;
    for (const auto& option : ppd.options())
        keywords.push_back(option.keyword);
    // Options come in the order the file opens them, which is not grouped by group name.
    EXPECT_EQ(keywords, (Strings { "PageSize", "Duplex", "UserCode", "Account", "JCLPasscode", "Finisher", "Toner" }));
    // A subgroup reads as its path, joined with " / ", and each path is listed once, in order of
    // first appearance.
    EXPECT_EQ(ppd.groups(), (Strings { "General", "Accounting / Job Codes", "Accounting", "Installable Options" }));

    const auto pageSize = ppd.option("PageSize");
    EXPECT_EQ(pageSize->text, "Page Size");
    EXPECT_EQ(pageSize->choices, (Strings { "Letter", "A4", "Legal" }));
    // A choice pairs the keyword before the slash with the translation after it.
    EXPECT_EQ(pageSize->choiceList[0], (PPD::Choice { "Letter", "US Letter" }));
    EXPECT_EQ(pageSize->defaultChoice, "Letter");
    EXPECT_EQ(pageSize->customChoice, "Custom.WIDTHxHEIGHT");
    Strings parameterNames;
    for (const auto& parameter : pageSize->customParameters)
        parameterNames.push_back(parameter.name);
    EXPECT_EQ(parameterNames, (Strings { "Width", "Height", "WidthOffset", "HeightOffset", "Orientation" }));
    // The fields are name, translation, order, type, minimum and maximum, with the limits kept as
    // strings.
    EXPECT_EQ(
        pageSize->customParameters[2], (PPD::CustomParameter { "WidthOffset", "Width Offset", 3, "points", "0", "0" }));
    // These keywords appear in the fixture but must not become options; PageRegion is dropped by
    // name.
    EXPECT_FALSE(ppd.option("Injected"));
    EXPECT_FALSE(ppd.option("PageRegion"));

    const auto duplex = ppd.option("Duplex");
    EXPECT_EQ(duplex->choices, (Strings { "None", "DuplexNoTumble", "DuplexTumble" }));
    EXPECT_EQ(duplex->group, "General");

    const auto userCode = ppd.option("UserCode");
    EXPECT_EQ(userCode->group, "Accounting / Job Codes");
    EXPECT_EQ(userCode->customChoice, "Custom.INTEGER");
    EXPECT_EQ(userCode->customParameters,
        (std::vector<PPD::CustomParameter> { { "Code", "User Code", 1, "int", "0", "99999" } }));

    const auto account = ppd.option("Account");
    EXPECT_EQ(account->customChoice, "{Name=STRING PIN=PASSCODE}");
    EXPECT_EQ(account->customParameters[1], (PPD::CustomParameter { "PIN", "PIN Code", 2, "passcode", "4", "8" }));

    const auto passcode = ppd.option("JCLPasscode");
    // A JCL option keeps the group it sits in.
    EXPECT_TRUE(passcode->isJCL);
    EXPECT_EQ(passcode->group, "Accounting");
    EXPECT_EQ(passcode->customChoice, "Custom.PASSCODE");

    EXPECT_FALSE(ppd.option("Abandoned"));
    EXPECT_EQ(ppd.option("Finisher")->uiType, PPD::UIType::boolean);
    EXPECT_EQ(ppd.option("Finisher")->group, "Installable Options");
    // The default keeps the double quotes written in the file.
    EXPECT_EQ(ppd.option("Toner")->defaultChoice, "\"False\"");
    EXPECT_EQ(ppd.option("Toner")->group, "General");

    EXPECT_EQ(ppd.attribute("NickName"), "Tarnel Edge Case Printer, 1.0");
    EXPECT_EQ(ppd.attribute("Manufacturer"), "Tarnel Test");
    EXPECT_EQ(ppd.attribute("JCLBegin"), "<1B>%-12345X@PJL JOB<0A>");
    EXPECT_EQ(ppd.attribute("OrderDependency"), "10 AnySetup *PageSize");
    EXPECT_EQ(ppd.attribute("cupsFilter2"), "application/vnd.cups-postscript application/postscript 0 -");
    // Default and Custom lines feed the options, so they are not also kept as attributes.
    EXPECT_FALSE(ppd.attribute("DefaultPageSize"));
    EXPECT_FALSE(ppd.attribute("CustomPageSize"));
    // Both filter keywords are kept, in file order. attribute("cupsFilter2") returns the first of
    // the two cupsFilter2 values.
    EXPECT_EQ(ppd.filterLines(),
        (std::vector<PPD::FilterLine> {
            { "cupsFilter2", "application/vnd.cups-postscript application/postscript 0 -" },
            { "cupsFilter2", "application/vnd.cups-pdf application/pdf 10 pdftoedge" },
            { "cupsFilter", "application/vnd.cups-raster 50 rastertoedge" },
        }));
}

TEST(PPDFile, CupsdHandsTheFixtureBackUnchangedInMeaning)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("Edge", "parser-edge-cases.ppd");
    // The text comes from the private cupsd, which may have rewritten the file. The comparison
    // below is therefore on parsed fields, not bytes.
    const auto text = DudiVed::CupsClient().getPPD("Edge");
    ASSERT_TRUE(text);
    const PPD served(*text);
    const PPD original(PPD::text(fixture("parser-edge-cases.ppd")));
    // Only keyword, choices, custom parameters and group are compared per option, plus the filter
    // lines.
    ASSERT_EQ(served.options().size(), original.options().size());
    for (std::size_t i = 0; i < served.options().size(); ++i) {
        const auto& a = served.options()[i];
        const auto& b = original.options()[i];
        EXPECT_EQ(a.keyword, b.keyword);
        EXPECT_EQ(a.choiceList, b.choiceList);
        EXPECT_EQ(a.customParameters, b.customParameters);
        EXPECT_EQ(a.group, b.group);
    }
    EXPECT_EQ(served.filterLines(), original.filterLines());
}

TEST(PPDFile, PlainUTF8FilesAreReadAsTheyAre)
{
    const std::string path = fixture("parser-edge-cases.ppd");
    // Valid UTF-8 comes back byte for byte, with no decoding or line-end change.
    EXPECT_EQ(PPD::text(path), fileBytes(path));
}

TEST(PPDFile, Latin1FilesAreDecoded)
{
    const std::string text = PPD::text(fixture("parser-latin1.ppd"));
    const PPD ppd(text);
    // The Latin-1 bytes come back as UTF-8 text, so accented letters compare as written here.
    EXPECT_EQ(ppd.attribute("NickName"), "Imprimante Qualité Élevée");
    EXPECT_EQ(ppd.groups(), (Strings { "Général" }));
    const auto slot = ppd.option("InputSlot");
    ASSERT_TRUE(slot);
    EXPECT_EQ(
        slot->choiceList, (std::vector<PPD::Choice> { { "Upper", "Bac supérieur" }, { "Lower", "Bac inférieur" } }));
    EXPECT_EQ(slot->defaultChoice, "Upper");
}

TEST(PPDFile, SingleByteFilesFromCupsdReadLikeTheFileItself)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    for (const std::string name : { "parser-latin1.ppd", "parser-windows-ansi.ppd" }) {
        // The queue is named after the file up to its first dot. For example, "parser-latin1.ppd"
        // gives the queue "parser-latin1", which the last check reads again.
        const std::string queue = name.substr(0, name.find('.'));
        cupsd.addQueueWithPPD(queue, name);
        // The text cupsd serves must equal the decoded text of the file itself.
        EXPECT_EQ(DudiVed::CupsClient().getPPD(queue), PPD::text(fixture(name))) << name;
    }
    EXPECT_EQ(PPD(*DudiVed::CupsClient().getPPD("parser-latin1")).attribute("NickName"), "Imprimante Qualité Élevée");
}

TEST(PPDFile, WindowsANSIFilesAreDecodedWithTheirCodePage)
{
    // 0x85 is an ellipsis there, not a line break.
    const PPD ppd(PPD::text(fixture("parser-windows-ansi.ppd")));
    // Quotes, ellipsis and euro all come from single bytes of the Windows code page.
    EXPECT_EQ(ppd.attribute("NickName"), "“Smart” Printer… €");
    const auto quality = ppd.option("Quality");
    ASSERT_TRUE(quality);
    EXPECT_EQ(quality->text, "Quality…");
    EXPECT_EQ(quality->choiceList, (std::vector<PPD::Choice> { { "Normal", "Normal – fast" }, { "Best", "Best™" } }));
}

TEST(PPDFile, CompressedFilesAreExpandedWithGzip)
{
    const PPD ppd(PPD::text(fixture("parser-compressed.ppd.gz")));
    EXPECT_EQ(ppd.attribute("NickName"), "Compressed Printer");
    ASSERT_TRUE(ppd.option("MediaType"));
    EXPECT_EQ(ppd.option("MediaType")->choices, (Strings { "Plain", "Glossy" }));
    EXPECT_EQ(ppd.filterLines().size(), 1u);
}

TEST(PPDFile, ACompressedPathBeginningWithADashIsNotAnOption)
{
    TemporaryDirectory directory;
    // With a relative name that starts with a dash, gzip would take a bare name as an option
    // unless the name is guarded.
    for (const std::string name : { "-t.ppd.gz", "--help.ppd.gz" }) {
        // The copy uses full paths, so it works before the working directory changes.
        std::filesystem::copy_file(fixture("parser-compressed.ppd.gz"), directory.path() + "/" + name);
        // The directory is restored at the end of each pass, so the next copy still resolves.
        const WorkingDirectory inside(directory.path());
        const PPD ppd(PPD::text(name));
        EXPECT_EQ(ppd.attribute("NickName"), "Compressed Printer") << name;
    }
}

TEST(PPDFile, UnreadableFilesFail)
{
    TemporaryDirectory directory;
    const std::string missing = directory.path() + "/missing.ppd";
    EXPECT_EQ(failure([&] { PPD::text(missing); }), "can’t read " + missing);
    // A directory is refused by type before any read, with its own suffix.
    EXPECT_EQ(failure([&] { PPD::text(directory.path()); }), "can’t read " + directory.path() + ": not a regular file");
    // Neither a FIFO without a writer nor an endless device is waited for.
    const std::string fifo = directory.path() + "/fifo.ppd";
    // Under POSIX, opening a FIFO for reading blocks until a writer appears. This check therefore
    // only passes if the file type is tested first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(failure([&] { PPD::text(fifo); }), "can’t read " + fifo + ": not a regular file");
    EXPECT_EQ(failure([&] { PPD::text("/dev/zero"); }), "can’t read /dev/zero: not a regular file");

    // The two gzip magic bytes make the file count as compressed, but the rest is not gzip data,
    // so gzip itself fails.
    const std::string broken = directory.write("broken.ppd.gz", std::string("\x1f\x8b", 2) + "not gzip data");
    const std::string message = failure([&] { PPD::text(broken); });
    EXPECT_TRUE(message.starts_with("can’t decompress " + broken + ": ")) << message;
    // The message carries gzip's own complaint, not just the path.
    EXPECT_NE(message.find("gzip"), std::string::npos) << message;
}

TEST(PPDFile, ExpansionStopsAtTheSizeLimit)
{
    // A gzip that never stops writing stands for a compression bomb.
    const TestSupport::StandInTools tools("gzip", "exec cat /dev/zero");
    const std::string path = fixture("parser-compressed.ppd.gz");
    EXPECT_EQ(failure([&] { PPD::text(path); }), "can’t decompress " + path + ": expands to more than 64 MB");
}

TEST(PPDFile, AGzipThatCannotStartSurfacesTheLaunchError)
{
    const TestSupport::StandInTools tools;
    // When gzip cannot be started at all, the launch error surfaces as std::system_error, not as a
    // TarnelError.
    tools.unstartable("gzip");
    EXPECT_THROW(PPD::text(fixture("parser-compressed.ppd.gz")), std::system_error);
}

TEST(PPDFile, OnlyValidUTF8IsKeptAsItIs)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    // A file that is valid UTF-8 is kept as it is. Any invalid sequence makes each byte read as
    // the character of the same number. For example, "\xe9t\xe9" becomes "été", and the overlong
    // C0 80 becomes "À" followed by U+0080.
    const std::vector<Case> cases = {
        { "*A: plain ASCII text that runs past one word\n", "*A: plain ASCII text that runs past one word\n" },
        { "*A: \xc3\xa9\xe2\x82\xac\xf0\x9f\x96\xa8 printer", "*A: é€🖨 printer" },
        { "*A: \xe9t\xe9", "*A: été" },
        { "*A: overlong \xc0\x80", "*A: overlong À\u0080" },
        { "*A: surrogate \xed\xa0\x80", "*A: surrogate í\u00a0\u0080" },
        { "*A: beyond \xf4\x90\x80\x80", "*A: beyond ô\u0090\u0080\u0080" },
        { "*A: cut short \xe2\x82", "*A: cut short â\u0082" },
        { "*A: stray continuation \x80 byte", "*A: stray continuation \u0080 byte" },
    };
    TemporaryDirectory directory;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case gets its own file, so one case's bytes can't affect another's.
        const std::string path = directory.write("case" + std::to_string(i) + ".ppd", cases[i].bytes);
        EXPECT_EQ(PPD::text(path), cases[i].text) << cases[i].bytes;
    }
}

TEST(PPDFile, AnEmptyFileGivesAnEmptyText)
{
    TemporaryDirectory directory;
    EXPECT_EQ(PPD::text(directory.write("empty.ppd", "")), "");
    // A single 0x1f byte is only half the gzip signature, so the file is returned as it is instead
    // of being handed to gzip.
    EXPECT_EQ(PPD::text(directory.write("one.ppd", "\x1f")), "\x1f");
}

namespace {

// Fails the test where two PPDs differ in anything they hold.
void expectSameModel(const PPD& read, const PPD& whole, const std::string& name)
{
    // The count is asserted first, since the loop below indexes both lists by position.
    ASSERT_EQ(read.options().size(), whole.options().size()) << name;
    for (std::size_t i = 0; i < read.options().size(); ++i) {
        const auto& a = read.options()[i];
        const auto& b = whole.options()[i];
        EXPECT_EQ(a.keyword, b.keyword) << name;
        EXPECT_EQ(a.text, b.text) << name << " " << a.keyword;
        EXPECT_EQ(a.choiceList, b.choiceList) << name << " " << a.keyword;
        EXPECT_EQ(a.defaultChoice, b.defaultChoice) << name << " " << a.keyword;
        EXPECT_EQ(a.customChoice, b.customChoice) << name << " " << a.keyword;
        EXPECT_EQ(a.customParameters, b.customParameters) << name << " " << a.keyword;
        EXPECT_EQ(a.group, b.group) << name << " " << a.keyword;
        EXPECT_EQ(a.uiType, b.uiType) << name << " " << a.keyword;
        EXPECT_EQ(a.isJCL, b.isJCL) << name << " " << a.keyword;
        EXPECT_EQ(a.isInstallable, b.isInstallable) << name << " " << a.keyword;
    }
    EXPECT_EQ(read.groups(), whole.groups()) << name;
    EXPECT_EQ(read.attributes(), whole.attributes()) << name;
    EXPECT_EQ(read.filterLines(), whole.filterLines()) << name;
    EXPECT_EQ(read.finishingLines(), whole.finishingLines()) << name;
    // The constraints are copied into a vector so that both sides compare as the same type.
    EXPECT_EQ(read.constraints(), std::vector<PPD::Constraint>(whole.constraints().begin(), whole.constraints().end()))
        << name;
}

// A file of several hundred kilobytes, so that its pieces part inside
// every kind of line: choices of an open option, Default, Custom and
// ParamCustom lines, constraints, a value quoted over several lines, a
// carriage return and line feed, and one line longer than a piece.
std::string largePPD()
{
    // Each option varies by k: the line end cycles through three kinds, the group through seven
    // names, and the choice count runs from 20 to 32.
    std::string text = "*PPD-Adobe: \"4.3\"\n*NickName: \"Large Printer\"\n";
    const char* ends[] = { "\n", "\r\n", "\r" };
    for (int k = 0; k < 400; ++k) {
        const std::string end = ends[k % 3];
        const std::string option = "Option" + std::to_string(k);
        text += "*OpenGroup: Group" + std::to_string(k % 7) + "/Group <" + std::to_string(k % 10) + "0> " + end;
        text += "*OpenUI *" + option + "/Option " + std::to_string(k) + ": PickOne" + end;
        for (int c = 0; c < 20 + k % 13; ++c)
            text += "*" + option + " Choice" + std::to_string(c) + "/Choice " + std::string(k % 29, 'x') + " "
                + std::to_string(c) + ": \"<</Value " + std::to_string(c) + ">>setpagedevice\"" + end;
        // The group closes before the Default, Custom and ParamCustom lines, so those lines must
        // still find their option after its group has ended.
        text += "*CloseUI: *" + option + end + "*CloseGroup: Group" + std::to_string(k % 7) + end;
        text += "*Default" + option + ": Choice" + std::to_string(k % 5) + end;
        text += "*Custom" + option + " True/Custom: \"pop\"" + end;
        text += "*ParamCustom" + option + " Width/Width " + std::to_string(k) + ": 1 points 0 " + std::to_string(k)
            + end;
        // Ten UIConstraints lines per option, over 400 options, are the 4000 constraints the test
        // expects.
        for (int c = 0; c < 10; ++c)
            text += "*UIConstraints: *" + option + " Choice" + std::to_string(c) + " *Option" + std::to_string(k + 1)
                + end;
        text += "*NonUIConstraints: *" + option + end;
        // The quoted value spans several lines and holds an "*OpenUI *Inside" line. It must stay
        // inside the value, since the test expects exactly 400 options.
        text += "*Code" + std::to_string(k) + ": \"line one" + end + std::string(k % 50, 'y') + end
            + "*OpenUI *Inside: PickOne" + end + "last line\"" + end;
        text += "*cupsFilter2: \"application/vnd.cups-raster application/x-" + std::to_string(k) + " 0 -\"" + end;
        // A single 150000-byte value is longer than a piece, so a piece boundary falls inside it.
        if (k == 200) text += "*Long: \"" + std::string(150000, 'z') + "\"" + end;
    }
    return text;
}

} // namespace

TEST(PPDFile, AFileReadInPiecesGivesThePPDOfItsWholeText)
{
    TemporaryDirectory directory;
    const std::string large = largePPD();
    const std::vector<std::string> paths {
        directory.write("large.ppd", large),
        // Ending inside a line, without a line break.
        directory.write("cut.ppd", large.substr(0, large.size() - 7)),
        fixture("parser-edge-cases.ppd"),
        fixture("parser-latin1.ppd"),
        fixture("parser-windows-ansi.ppd"),
        fixture("parser-compressed.ppd.gz"),
        directory.write("empty.ppd", ""),
    };
    // fromFile reads in pieces. Each file, including the empty and the gzip one, must give the
    // same model as parsing its whole text at once.
    for (const std::string& path : paths)
        expectSameModel(PPD::fromFile(path), PPD(PPD::text(path)), path);
    const PPD read = PPD::fromFile(paths[0]);
    EXPECT_EQ(read.options().size(), 400u);
    EXPECT_EQ(read.constraints().size(), 4000u);
    // The long value must come back whole, not cut where a piece ends.
    EXPECT_EQ(read.attribute("Long"), std::string(150000, 'z'));
}

TEST(PPDFile, AFileReadInPiecesFailsAsItsTextDoes)
{
    TemporaryDirectory directory;
    const std::string missing = directory.path() + "/missing.ppd";
    // The same messages as PPD::text, for the same causes.
    EXPECT_EQ(failure([&] { PPD::fromFile(missing); }), "can’t read " + missing);
    EXPECT_EQ(
        failure([&] { PPD::fromFile(directory.path()); }), "can’t read " + directory.path() + ": not a regular file");
    const std::string broken = directory.write("broken.ppd.gz", std::string("\x1f\x8b", 2) + "not gzip data");
    // Only the prefix is compared, since the rest is gzip's own message.
    EXPECT_TRUE(failure([&] { PPD::fromFile(broken); }).starts_with("can’t decompress " + broken + ": "));
}
