#include "DudiVed/Base/Platform.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Options/OptionRows.h"
#include "DudiVed/Options/OptionState.h"
#include "Support/GeneratedPPDs.h"
#include "Support/HeapUse.h"
#include "Support/PrivateCupsd.h"
#include "Support/UserOverride.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace DudiVed;

namespace {

IPPValue keyword(const std::string& text) { return IPPValue::string(IPPTag::keyword, text); }

IPPAttribute keywords(const std::string& name, const std::vector<std::string>& texts)
{
    return IPPAttribute::string(name, IPPTag::keyword, texts);
}

OptionState state(std::vector<IPPAttribute> attributes, std::optional<std::string> ppdText = std::nullopt,
    LpOptionsFile::Options userOptions = {})
{
    QueueSnapshot snapshot { IPPGroup { IPPTag::printerAttributes, std::move(attributes) }, std::nullopt };
    if (ppdText) snapshot.ppd = PPD(*ppdText);
    return OptionState { "office", std::move(snapshot), std::move(userOptions) };
}

std::vector<std::string> titles(const std::vector<OptionSection>& sections)
{
    std::vector<std::string> result;
    for (const auto& section : sections)
        result.push_back(section.title);
    return result;
}

std::vector<std::string> keys(const OptionSection& section)
{
    std::vector<std::string> result;
    for (const auto& row : section.rows)
        result.push_back(row.key);
    return result;
}

const OptionRow* findRow(const std::vector<OptionSection>& sections, const std::string& key)
{
    for (const auto& section : sections) {
        for (const auto& row : section.rows) {
            if (row.key == key) return &row;
        }
    }
    return nullptr;
}

// The section's keys are "<n>-default" for names of the IPP defaults table,
// in the table's order.
void expectIPPKeysInTableOrder(const OptionSection& section)
{
    std::vector<std::string> inTableOrder;
    for (const auto& name : OptionState::ippDefaults()) {
        const std::string key = name + "-default";
        if (findRow({ section }, key)) inTableOrder.push_back(key);
    }
    EXPECT_EQ(keys(section), inTableOrder);
}

const std::string groupedPPD = R"(*OpenGroup: Paper/Paper
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: Letter
*PageSize A4/A4: ""
*PageSize Letter/US Letter: ""
*CloseUI: *PageSize
*CloseGroup: Paper
*OpenGroup: General/General
*OpenUI *UserCode/User Code: PickOne
*DefaultUserCode: None
*UserCode None/None: ""
*CloseUI: *UserCode
*CustomUserCode True/Custom: "pop"
*ParamCustomUserCode Code/Code: 1 passcode 4 8
*CloseGroup: General
*OpenGroup: Finishing/Finishing
*OpenUI *EdgeToEdge/Borderless: Boolean
*DefaultEdgeToEdge: False
*EdgeToEdge False/Off: ""
*EdgeToEdge True/On: ""
*CloseUI: *EdgeToEdge
*CloseGroup: Finishing
*OpenGroup: InstallableOptions/Installable Options
*OpenUI *OptionTray/Tray: Boolean
*DefaultOptionTray: False
*OptionTray False/No: ""
*OptionTray True/Yes: ""
*CloseUI: *OptionTray
*CloseGroup: InstallableOptions
*OpenGroup: Basic/Basic
*OpenUI *Resolution/Resolution: PickOne
*DefaultResolution: 600dpi
*Resolution 600dpi/600 dpi: ""
*CloseUI: *Resolution
*CloseGroup: Basic
)";

std::vector<IPPAttribute> queueAttributes()
{
    return {
        IPPAttribute("copies-default", { IPPValue::integer(1) }),
        IPPAttribute("copies-supported", { IPPValue::range(1, 9999) }),
        keywords("media-default", { "iso_a4_210x297mm" }),
        keywords("media-supported", { "iso_a4_210x297mm", "na_letter_8.5x11in" }),
        keywords("sides-supported", { "one-sided", "two-sided-long-edge" }),
        IPPAttribute("print-quality-supported", { IPPValue::enumeration(3), IPPValue::enumeration(4) }),
        IPPAttribute("printer-resolution-default", { IPPValue::resolution(600, 600, 3) }),
        IPPAttribute("job-priority-default", { IPPValue::integer(50) }),
        keywords("job-hold-until-default", { "no-hold" }),
        IPPAttribute("orientation-requested-supported", { IPPValue::octetString({ 1, 2 }) }),
        IPPAttribute("printer-error-policy", { IPPValue::string(IPPTag::nameWithoutLanguage, "stop-printer") }),
        IPPAttribute::string("printer-error-policy-supported", IPPTag::nameWithoutLanguage,
            { "abort-job", "retry-job", "stop-printer" }),
        keywords("job-sheets-default", { "none", "none" }),
        IPPAttribute::string("job-sheets-supported", IPPTag::nameWithoutLanguage, { "none", "standard" }),
        IPPAttribute("job-quota-period", { IPPValue::integer(0) }),
        IPPAttribute("job-k-limit", { IPPValue::integer(0) }),
    };
}

} // namespace

TEST(OptionState, SectionsFollowTheGroupOrder)
{
    const auto sections = state(queueAttributes(), groupedPPD).sections();
    EXPECT_EQ(titles(sections),
        (std::vector<std::string> {
            "General", "Basic", "Paper", "Finishing", "IPP", "Policies", "Installable Options" }));
    EXPECT_EQ(sections[0].rows.size(), 1u);
    EXPECT_EQ(sections[0].rows[0],
        (OptionRow { "UserCode", "User Code", PPD::GroupPath("General"),
            OptionControl::field(CustomField { CustomField::Kind::passcode, "Code", 4, 8, { "None" }, 33 }),
            OptionRow::Source::ppd }));
    EXPECT_EQ(sections[3].rows[0].control, OptionControl::toggle("True", "False"));
    EXPECT_EQ(sections[6].rows.size(), 1u);
    EXPECT_EQ(sections[6].rows[0].key, "OptionTray");

    std::vector<std::string> ippKeys;
    for (const auto& row : sections[4].rows)
        ippKeys.push_back(row.key);
    EXPECT_EQ(ippKeys,
        (std::vector<std::string> { "copies-default", "media-default", "sides-default", "print-quality-default",
            "printer-resolution-default", "orientation-requested-default", "job-hold-until-default",
            "job-priority-default" }));
    EXPECT_EQ(findRow(sections, "media-default")->control, OptionControl::readOnly("Set by PPD option PageSize"));
    EXPECT_EQ(findRow(sections, "printer-resolution-default")->control,
        OptionControl::readOnly("Set by PPD option Resolution"));
    // No PPD option governs these here.
    EXPECT_TRUE(findRow(sections, "sides-default")->control.is<OptionControl::Picker>());
    EXPECT_EQ(findRow(sections, "print-quality-default")->label, "Print quality");

    std::vector<std::string> policyKeys;
    for (const auto& row : sections[5].rows)
        policyKeys.push_back(row.key);
    EXPECT_EQ(policyKeys,
        (std::vector<std::string> { "printer-error-policy", "job-sheets-default", "job-quota-period", "job-k-limit" }));
    for (const auto& row : sections[5].rows)
        EXPECT_EQ(row.source, OptionRow::Source::policy);
}

TEST(OptionState, QueueWithoutPPDHasIPPRowsAndPoliciesOnly)
{
    const auto sections = state(queueAttributes()).sections();
    EXPECT_EQ(titles(sections), (std::vector<std::string> { "IPP", "Policies" }));
    EXPECT_EQ(findRow(sections, "media-default")->control,
        OptionControl::picker(
            { { "iso_a4_210x297mm", "iso_a4_210x297mm" }, { "na_letter_8.5x11in", "na_letter_8.5x11in" } }));
    EXPECT_EQ(findRow(sections, "media-default")->source, OptionRow::Source::ipp);
    EXPECT_EQ(findRow(sections, "media-default")->group, "IPP");

    EXPECT_TRUE(state({}).sections().empty());
    EXPECT_EQ(titles(state({ IPPAttribute("job-k-limit", { IPPValue::integer(0) }) }).sections()),
        std::vector<std::string> { "Policies" });
}

TEST(OptionState, IPPControls)
{
    const auto s = state(queueAttributes());
    const auto copies = s.ippControl("copies");
    ASSERT_NE(copies.customField(), nullptr);
    EXPECT_EQ(*copies.customField(), (CustomField { CustomField::Kind::integer, "copies", 1, 9999, {}, {} }));
    EXPECT_EQ(copies.customField()->hint(), "1 to 9999");
    EXPECT_EQ(s.ippControl("job-priority"),
        OptionControl::field(CustomField { CustomField::Kind::integer, "job-priority", 1, 100, {}, {} }));
    EXPECT_EQ(s.ippControl("job-hold-until"), OptionControl::readOnly("No job-hold-until-supported values"));
    EXPECT_EQ(
        s.ippControl("orientation-requested"), OptionControl::readOnly("No orientation-requested-supported values"));

    const auto ranged = state({ IPPAttribute("job-priority-supported", { IPPValue::range(1, 50) }) });
    EXPECT_EQ(ranged.ippControl("job-priority").customField()->maximum, 50);
    // Two ranges are no field.
    const auto two = state({ IPPAttribute("number-up-supported", { IPPValue::range(1, 2), IPPValue::range(4, 4) }) });
    EXPECT_EQ(two.ippControl("number-up"), OptionControl::picker({ { "1-2", "1-2" }, { "4-4", "4-4" } }));
}

TEST(OptionState, SupportedChoicesAreLabelledAndBannersPaired)
{
    const auto s = state({
        IPPAttribute("print-quality-supported",
            { IPPValue::enumeration(3), IPPValue::enumeration(9), IPPValue::octetString({ 1 }) }),
        IPPAttribute(
            "printer-resolution-supported", { IPPValue::resolution(600, 600, 3), IPPValue::resolution(300, 600, 4) }),
        IPPAttribute("output-bin-supported", { IPPValue::stringWithLanguage(IPPTag::nameWithLanguage, "en", "top") }),
        keywords("job-sheets-default", { "none", "none" }),
        IPPAttribute::string("job-sheets-supported", IPPTag::nameWithoutLanguage, { "none", "standard" }),
    });
    EXPECT_EQ(s.supportedChoices("print-quality-supported"),
        (std::vector<PPD::Choice> { { "3", "draft (3)" }, { "9", "9" } }));
    EXPECT_EQ(s.supportedChoices("printer-resolution-supported"),
        (std::vector<PPD::Choice> { { "600dpi", "600dpi" }, { "300x600dpcm", "300x600dpcm" } }));
    EXPECT_EQ(s.supportedChoices("output-bin-supported"), (std::vector<PPD::Choice> { { "top", "top [en] (top)" } }));
    EXPECT_TRUE(s.supportedChoices("sides-supported").empty());

    const auto sections = s.sections();
    const auto* banners = findRow(sections, "job-sheets-default");
    ASSERT_NE(banners, nullptr);
    EXPECT_EQ(banners->label, "Banner pages (start, end)");
    EXPECT_EQ(banners->control,
        OptionControl::picker({ { "none,none", "none, none" }, { "none,standard", "none, standard" },
            { "standard,none", "standard, none" }, { "standard,standard", "standard, standard" } }));
}

TEST(OptionState, IntegerPolicyFields)
{
    const auto sections = state(queueAttributes()).sections();
    const auto* quota = findRow(sections, "job-quota-period");
    ASSERT_NE(quota, nullptr);
    EXPECT_EQ(quota->label, "Job quota period");
    const CustomField* field = quota->control.customField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(*field, (CustomField { CustomField::Kind::integer, "job-quota-period", 0, 2147483647, { "0" }, {} }));
    EXPECT_EQ(field->hint(), "0 to 2147483647");
    EXPECT_EQ(field->textFromValue(std::string("0")), "");
    EXPECT_EQ(quota->valueFromText("60"), "60");
    EXPECT_EQ(quota->valueFromText(""), "0");
    EXPECT_EQ(findRow(sections, "job-k-limit")->label, "Job k limit");
    // A policy the queue does not report gets no row.
    EXPECT_EQ(findRow(sections, "job-page-limit"), nullptr);
    EXPECT_EQ(findRow(sections, "printer-op-policy"), nullptr);
}

TEST(OptionState, RawValues)
{
    const std::vector<std::pair<IPPValue, std::optional<std::string>>> cases = {
        { IPPValue::integer(-3), "-3" },
        { IPPValue::enumeration(4), "4" },
        { IPPValue::boolean(true), "true" },
        { IPPValue::boolean(false), "false" },
        { keyword("one-sided"), "one-sided" },
        { IPPValue::stringWithLanguage(IPPTag::textWithLanguage, "de", "Büro"), "Büro" },
        { IPPValue::resolution(600, 600, 3), "600dpi" },
        { IPPValue::resolution(300, 600, 3), "300x600dpi" },
        { IPPValue::resolution(118, 118, 4), "118dpcm" },
        { IPPValue::resolution(600, 600, 9), "600dpi" },
        { IPPValue::range(1, 9999), "1-9999" },
        { IPPValue::range(-5, -1), "-5--1" },
        { IPPValue::octetString({ 65 }), std::nullopt },
        { IPPValue::dateTime(IPPDate {}), std::nullopt },
        { IPPValue::collection({}), std::nullopt },
        { IPPValue::outOfBand(IPPTag::noValue), std::nullopt },
        { IPPValue::other(IPPTag::extensionTag, {}), std::nullopt },
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(OptionState::rawValue(cases[i].first), cases[i].second) << i;
}

TEST(OptionState, QueueValuesAndUserOverrides)
{
    const std::string ppd = "*OpenUI *Duplex/Duplex: PickOne\n*Duplex None/Off: \"\"\n*CloseUI: *Duplex\n"
                            "*OpenUI *PageSize/Size: PickOne\n*DefaultPageSize: A4\n*PageSize A4/A4: \"\"\n"
                            "*CloseUI: *PageSize\n";
    auto attributes = queueAttributes();
    attributes.push_back(keywords("Duplex", { "DuplexNoTumble" }));
    attributes.push_back(IPPAttribute("empty-values", { IPPValue::octetString({ 1 }) }));
    const auto s = state(attributes, ppd,
        { { "copies", "3" }, { "printer-error-policy", "abort-job" }, { "job-sheets-default", "x" },
            { "PageSize", "Letter" } });
    EXPECT_EQ(s.queueValue("Duplex"), std::nullopt);
    EXPECT_EQ(s.queueValue("PageSize"), "A4");
    EXPECT_EQ(s.queueValue("printer-resolution-default"), "600dpi");
    EXPECT_EQ(s.queueValue("job-sheets-default"), "none,none");
    EXPECT_EQ(s.queueValue("copies-default"), "1");
    EXPECT_EQ(s.queueValue("empty-values"), std::nullopt);
    EXPECT_EQ(s.queueValue("unknown-key"), std::nullopt);

    EXPECT_EQ(TestSupport::userOverride(s, "copies-default"), "3");
    EXPECT_EQ(TestSupport::userOverride(s, "copies"), "3");
    EXPECT_EQ(TestSupport::userOverride(s, "printer-error-policy"), "abort-job");
    EXPECT_EQ(TestSupport::userOverride(s, "job-sheets-default"), "x");
    EXPECT_EQ(TestSupport::userOverride(s, "PageSize"), "Letter");
    // The PPD option a default governs overrides it too: libcups marks
    // PageSize for the user's jobs, whatever the queue's media-default.
    EXPECT_EQ(TestSupport::userOverride(s, "media-default"), "Letter");
    EXPECT_EQ(TestSupport::userOverride(s, "sides-default"), std::nullopt);
    // lpoptions matches option names ignoring case.
    EXPECT_EQ(TestSupport::userOverride(s, "pagesize"), "Letter");
    EXPECT_EQ(TestSupport::userOverride(state(attributes, ppd, { { "COPIES", "4" } }), "copies-default"), "4");
}

TEST(OptionState, LpOptionsOverrideAsLibcupsMergesAndMarksThem)
{
    const std::string ppd
        = "*OpenUI *PageSize/Size: PickOne\n*DefaultPageSize: A4\n*PageSize A4/A4: \"\"\n"
          "*PageSize Letter/Letter: \"\"\n*CloseUI: *PageSize\n"
          "*OpenUI *ColorModel/Colour: PickOne\n*DefaultColorModel: Gray\n*ColorModel Gray/Gray: \"\"\n"
          "*ColorModel RGB/Colour: \"\"\n*CloseUI: *ColorModel\n";
    struct Case {
        LpOptionsFile::Options server;
        LpOptionsFile::Options user;
        std::string key;
        // The override as name=value and whose file, and whether it leaves
        // jobs with `value`.
        std::optional<std::string> given;
        bool serverFile;
        std::string value;
        bool agrees;
    };
    const Case cases[] = {
        // The user's file wins for the same name ...
        { { { "media", "A4" } }, { { "Media", "Letter" } }, "PageSize", "Media=Letter", false, "A4", false },
        // ... but the PPD name wins over the IPP name, in either file.
        { { { "PageSize", "A4" } }, { { "media", "Letter" } }, "PageSize", "PageSize=A4", true, "A4", true },
        { { { "PageSize", "A4" } }, { { "media", "Letter" } }, "media-default", "PageSize=A4", true,
            "na_letter_8.5x11in", false },
        { {}, { { "ColorModel", "Gray" } }, "print-color-mode", "ColorModel=Gray", false, "color", false },
        // print-color-mode color marks nothing: the PPD's own default stands.
        { {}, { { "print-color-mode", "color" } }, "ColorModel", "print-color-mode=color", false, "Gray", true },
        { {}, { { "print-color-mode", "color" } }, "print-color-mode-default", "print-color-mode=color", false,
            "monochrome", true },
        { {}, { { "print-color-mode", "monochrome" } }, "ColorModel", "print-color-mode=monochrome", false, "RGB",
            false },
        { { { "copies", "2" } }, {}, "copies-default", "copies=2", true, "3", false },
        { {}, {}, "PageSize", std::nullopt, false, "Letter", true },
    };
    auto attributes = queueAttributes();
    attributes.push_back(keywords("media-supported", { "iso_a4_210x297mm", "na_letter_8.5x11in" }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value);
        auto s = state(attributes, ppd, c.user);
        s.serverOptions = c.server;
        const auto found = s.overrideOf(c.key);
        EXPECT_EQ(found ? std::optional(found->name + "=" + found->value) : std::nullopt, c.given);
        if (found) {
            EXPECT_EQ(found->serverFile, c.serverFile);
        }
        EXPECT_EQ(s.overrideAgrees(c.key, c.value), c.agrees);
    }
}

TEST(OptionState, SectionsOfDeepGroupsAndManyOptionsCostMemoryInProportionToTheFile)
{
    // Every option sits in the innermost of 2,000 nested groups, whose path
    // is as long as a group path gets.
    const std::string text = TestSupport::deepGroupsAndManyOptions(2000, 40000, "\n");
    const auto s = state({}, text);
    const std::size_t before = TestSupport::allocatedBytes();
    const auto sections = s.sections();
    const std::size_t used = TestSupport::allocatedBytes() - before;
    EXPECT_LT(used, 5 * text.size()) << "text of " << text.size() << " bytes";
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].rows.size(), 40000u);
    EXPECT_EQ(sections[0].rows.back().group, sections[0].title);
    EXPECT_EQ(sections[0].rows.back().key, "Option39999");
}

TEST(OptionState, DisplayTexts)
{
    const auto s = state({});
    const auto row = [](OptionControl control) {
        return OptionRow { "Key", "Key", PPD::GroupPath("General"), std::move(control), OptionRow::Source::ppd };
    };
    const auto picker = row(OptionControl::picker({ { "A4", "A4 paper" }, { "A4", "again" } }));
    const auto toggle = row(OptionControl::toggle("True", "False"));
    const auto passcode
        = row(OptionControl::field(CustomField { CustomField::Kind::passcode, "Code", 4, 8, { "None" }, {} }));
    const auto label
        = row(OptionControl::field(CustomField { CustomField::Kind::string, "Text", {}, {}, { "None" }, {} }));
    const auto quota = row(OptionControl::field(CustomField { CustomField::Kind::integer, "q", 0, 10, { "0" }, {} }));
    const auto readOnly = row(OptionControl::readOnly("Set by PPD option PageSize"));
    const std::vector<std::tuple<std::optional<std::string>, OptionRow, std::string>> cases = {
        { std::nullopt, picker, "\u2014" },
        { "A4", picker, "A4 paper" },
        { "Letter", picker, "Letter" },
        { "True", toggle, "On" },
        { "true", toggle, "Off" },
        { "False", toggle, "Off" },
        { "Custom.12345678", passcode, "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022" },
        { "None", passcode, "None" },
        { "Custom.Hello World", label, "Hello World" },
        { "Hello", label, "Hello" },
        { "0", quota, "0" },
        { "60", quota, "60" },
        { "A4", readOnly, "A4" },
    };
    for (const auto& [value, r, text] : cases)
        EXPECT_EQ(s.display(value, r), text) << value.value_or("(none)");
}

TEST(OptionState, SecretOptionsAreMaskedWhateverTheirControl)
{
    // A passcode option with two plain choices is edited with a picker; its
    // custom and unknown values are secret all the same, its choices are not.
    const auto s = state({},
        "*OpenUI *UserCode/User Code: PickOne\n*DefaultUserCode: Custom.13579\n*UserCode None/None: \"\"\n"
        "*UserCode Guest/Guest: \"\"\n*CloseUI: *UserCode\n*CustomUserCode True/Custom: \"pop\"\n"
        "*ParamCustomUserCode Code/Code: 1 passcode 4 8\n");
    const auto sections = s.sections();
    ASSERT_FALSE(sections.empty());
    const OptionRow& row = sections.front().rows.at(0);
    ASSERT_TRUE(row.control.is<OptionControl::Picker>());
    EXPECT_TRUE(s.isSecret("UserCode"));
    EXPECT_TRUE(s.isSecret("usercode"));
    EXPECT_EQ(s.display(s.queueValue("UserCode"), row), "•••••");
    EXPECT_EQ(s.display(std::string("8765"), row), "••••");
    EXPECT_EQ(s.display(std::string("Guest"), row), "Guest");
    EXPECT_FALSE(state({}).isSecret("UserCode"));
}

TEST(OptionState, Labels)
{
    EXPECT_EQ(OptionState::label("print-color-mode"), "Print color mode");
    EXPECT_EQ(OptionState::label("job-k-limit"), "Job k limit");
    EXPECT_EQ(OptionState::label(""), "");
    EXPECT_EQ(OptionState::label("-x"), " x");
}

TEST(OptionState, LoadsAQueueWithAPPDAndTheUsersOptions)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("stateoffice", "options-office.ppd");
    const std::string file = LpOptionsFile::userFileURL();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << "Dest other copies=9\nDest STATEOFFICE copies=2 sides=two-sided-long-edge\n";

    CupsClient client;
    const auto s = OptionState::load(client, "stateoffice");
    EXPECT_EQ(s.queue, "stateoffice");
    ASSERT_NE(s.ppd(), nullptr);
    EXPECT_EQ(TestSupport::userOverride(s, "copies-default"), "2");
    EXPECT_EQ(TestSupport::userOverride(s, "sides-default"), "two-sided-long-edge");

    const auto sections = s.sections();
    ASSERT_EQ(titles(sections),
        (std::vector<std::string> { "General", "Paper", "Finishing", "IPP", "Policies", "Installable Options" }));
    EXPECT_EQ(keys(sections[0]), (std::vector<std::string> { "UserCode", "JobLabel" }));
    EXPECT_EQ(keys(sections[2]), (std::vector<std::string> { "EdgeToEdge", "OutputOrder" }));
    EXPECT_EQ(keys(sections[5]), std::vector<std::string> { "OptionDuplexer" });
    expectIPPKeysInTableOrder(sections[3]);
    EXPECT_TRUE(findRow(sections, "PageSize")->control.is<OptionControl::Picker>());
    EXPECT_EQ(findRow(sections, "EdgeToEdge")->control, OptionControl::toggle("True", "False"));
    EXPECT_EQ(findRow(sections, "UserCode")->control,
        OptionControl::field(CustomField { CustomField::Kind::passcode, "Code", 4, 8, { "None" }, 33 }));
    EXPECT_EQ(findRow(sections, "JobLabel")->control,
        OptionControl::field(CustomField { CustomField::Kind::string, "Text", 0, 40, { "None" }, 33 }));
    EXPECT_EQ(findRow(sections, "media-default")->control, OptionControl::readOnly("Set by PPD option PageSize"));
    EXPECT_NE(findRow(sections, "printer-error-policy"), nullptr);
    EXPECT_NE(findRow(sections, "job-sheets-default"), nullptr);
    EXPECT_EQ(s.queueValue("PageSize"), "Letter");
    EXPECT_EQ(s.display(s.queueValue("PageSize"), *findRow(sections, "PageSize")), "US Letter");
    EXPECT_EQ(s.queueValue("copies-default"), "1");
}

TEST(OptionState, LoadsARawQueue)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueue("stateplain");
    CupsClient client;
    const auto s = OptionState::load(client, "stateplain");
    EXPECT_EQ(s.ppd(), nullptr);
    EXPECT_TRUE(s.userOptions.empty());
    const auto sections = s.sections();
    ASSERT_EQ(titles(sections), (std::vector<std::string> { "IPP", "Policies" }));
    for (const auto& row : sections[0].rows) {
        EXPECT_EQ(row.source, OptionRow::Source::ipp);
        EXPECT_EQ(row.group, "IPP");
    }
    expectIPPKeysInTableOrder(sections[0]);
    const auto* copies = findRow(sections, "copies-default");
    ASSERT_NE(copies, nullptr);
    EXPECT_TRUE(copies->control.is<OptionControl::Field>());
    EXPECT_EQ(copies->control.customField()->hint(), "1 to 9999");
    // Without a PPD nothing is set by a PPD option.
    for (const auto& row : sections[0].rows)
        EXPECT_FALSE(row.control.is<OptionControl::ReadOnly>()
            && row.control.as<OptionControl::ReadOnly>()->text.starts_with("Set by"))
            << row.key;

    // cupsd reports every policy attribute for a queue.
    EXPECT_EQ(keys(sections[1]),
        (std::vector<std::string> { "printer-error-policy", "printer-op-policy", "job-sheets-default",
            "job-quota-period", "job-page-limit", "job-k-limit" }));
    for (const auto& row : sections[1].rows) {
        EXPECT_EQ(row.source, OptionRow::Source::policy);
        EXPECT_EQ(row.group, "Policies");
    }
    const auto* errorPolicy = findRow(sections, "printer-error-policy");
    EXPECT_EQ(s.display(s.queueValue("printer-error-policy"), *errorPolicy), "retry-job");
    const auto* banners = findRow(sections, "job-sheets-default");
    EXPECT_EQ(s.display(s.queueValue("job-sheets-default"), *banners), "none, none");
}

TEST(OptionState, LoadingAMissingQueueThrows)
{
    TestSupport::PrivateCupsd::shared();
    CupsClient client;
    EXPECT_THROW(OptionState::load(client, "nowhere"), TarnelError);
}
