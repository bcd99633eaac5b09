// Verdicts against the strongest witnesses: the job printed next to the queue
// (held, and read with Get-Job-Attributes) and the queue's PPD as libcups
// reads it (ppdOpenFile and ppdMarkDefaults, as a filter does for every job).
// A change reads applied exactly when the job gets it.
#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/CupsAccess/IPPEnumNames.h"
#include "DudiVed/Drivers/DriverContext.h"
#include "DudiVed/Options/JobDefaults.h"
#include "DudiVed/Options/JobResolver.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Options/OptionApplier.h"
#include "DudiVed/Options/OptionRows.h"
#include "DudiVed/Options/OptionState.h"
#include "DudiVed/Queues/QuickActions.h"
#include "DudiVedTests/LibcupsMarking.h"
#include "Support/JobWitness.h"
#include "Support/OptionPrinting.h"
#include "Support/PrivateCupsd.h"
#include "Support/UserOverride.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using namespace DudiVed;
using DudiVedTests::libcupsMarks;
using TestSupport::heldJobAttributes;
using TestSupport::valueOf;

namespace {

// What libcups makes of one option of a PPD file after ppdMarkDefaults.
struct LibcupsReading {
    // The marked choice, or "" when none is.
    std::string marked;
    // The custom value as libcups reads it, for a marked custom choice.
    std::string custom;
    // ppdInstallableConflict for the marked choice.
    bool installableConflict = false;
};

LibcupsReading libcupsReads(const std::string& path, const std::string& keyword)
{
    const std::unique_ptr<ppd_file_t, decltype(&ppdClose)> ppd(ppdOpenFile(path.c_str()), ppdClose);
    if (!ppd) throw std::runtime_error("libcups cannot open " + path);
    ppdMarkDefaults(ppd.get());
    LibcupsReading reading;
    const ppd_choice_t* choice = ppdFindMarkedChoice(ppd.get(), keyword.c_str());
    if (!choice) return reading;
    reading.marked = choice->choice;
    reading.installableConflict = ppdInstallableConflict(ppd.get(), keyword.c_str(), choice->choice) != 0;
    if (std::strcmp(choice->choice, "Custom") != 0) return reading;
    if (ppd_coption_t* option = ppdFindCustomOption(ppd.get(), keyword.c_str())) {
        const ppd_cparam_t* parameter = ppdFirstCustomParam(option);
        if (parameter && parameter->type == PPD_CUSTOM_REAL) {
            reading.custom = std::to_string(parameter->current.custom_real);
        } else if (parameter && parameter->type == PPD_CUSTOM_INT) {
            reading.custom = std::to_string(parameter->current.custom_int);
        } else if (parameter && parameter->current.custom_string) {
            reading.custom = parameter->current.custom_string;
        }
    }
    return reading;
}

// What libcups makes of option=value marked on a PPD file (cupsMarkOptions
// after ppdMarkDefaults): the page size a job would get, in points, or the
// number of the option's first custom parameter. An empty value marks only
// the defaults.
struct CustomReading {
    double width = 0;
    double length = 0;
    double number = 0;
};

CustomReading libcupsReadsCustom(const std::string& path, const std::string& keyword, const std::string& value)
{
    const std::unique_ptr<ppd_file_t, decltype(&ppdClose)> ppd(ppdOpenFile(path.c_str()), ppdClose);
    if (!ppd) throw std::runtime_error("libcups cannot open " + path);
    ppdMarkDefaults(ppd.get());
    cups_option_t* options = nullptr;
    const int count = value.empty() ? 0 : cupsAddOption(keyword.c_str(), value.c_str(), 0, &options);
    cupsMarkOptions(ppd.get(), count, options);
    cupsFreeOptions(count, options);
    CustomReading reading;
    if (keyword == "PageSize") {
        if (const ppd_size_t* size = ppdPageSize(ppd.get(), value.c_str())) {
            reading.width = size->width;
            reading.length = size->length;
        }
        return reading;
    }
    ppd_coption_t* option = ppdFindCustomOption(ppd.get(), keyword.c_str());
    const ppd_cparam_t* parameter = option ? ppdFirstCustomParam(option) : nullptr;
    if (parameter && parameter->type == PPD_CUSTOM_POINTS) reading.number = parameter->current.custom_points;
    if (parameter && parameter->type == PPD_CUSTOM_CURVE) reading.number = parameter->current.custom_curve;
    return reading;
}

LibcupsReading libcupsReadsQueue(const std::string& queue, const std::string& keyword)
{
    return libcupsReads(TestSupport::queuePPDPath(queue), keyword);
}

const CustomField* fieldOf(const OptionState& state, const std::string& key)
{
    static std::vector<OptionSection> sections;
    sections = state.sections();
    for (const auto& section : sections) {
        for (const auto& row : section.rows) {
            if (row.key == key) return row.control.customField();
        }
    }
    return nullptr;
}

// What a job on the queue gets for a job attribute: the job's own, or,
// where cupsd leaves it out of the job (it does not always copy a default
// in), the default that it applies: of two, the first, but the PPD's (the
// last) for sides and output-bin, as the job witness of
// EveryIPPDefaultIsShownAndVerifiedAsTheNextJobGetsIt shows.
std::string jobGets(const std::string& queue, const std::string& name)
{
    const std::string own = valueOf(heldJobAttributes(queue), name);
    if (!own.empty()) return own;
    const auto defaults = TestSupport::ippValues(queue, "Get-Printer-Attributes", name + "-default");
    if (defaults.empty()) return {};
    return name == "sides" || name == "output-bin" ? defaults.back() : defaults.front();
}

// The options cupsd hands a filter for a job, from the job's attributes as
// ipptool prints them (enums as the numbers the filter receives, resolutions
// as cupsd writes them: "<x>x<y>dpi"): the IPP names libcups maps onto PPD
// options, every PPD option name the job carries (from lpoptions), and the
// cupsPrintQuality that cupsd adds for print-quality.
std::string filterOptions(const std::vector<std::pair<std::string, std::string>>& job)
{
    std::string options;
    for (auto [name, value] : job) {
        const bool mapped = name == "media" || name == "sides" || name == "print-color-mode" || name == "output-bin"
            || name == "print-quality" || name == "media-source" || name == "media-type" || name == "finishings"
            || name == "printer-resolution";
        const bool ppdName = name.find('-') == std::string::npos && name != "copies";
        if (value.empty() || (!mapped && !ppdName)) continue;
        if (name == "print-quality") {
            value = value == "draft" ? "3" : value == "normal" ? "4" : value == "high" ? "5" : value;
            const std::string quality = value == "3" ? "Draft" : value == "5" ? "High" : "Normal";
            options += "cupsPrintQuality=" + quality + " ";
        }
        if (name == "finishings") {
            std::string numbers;
            for (std::size_t at = 0; at <= value.size();) {
                const std::size_t comma = std::min(value.find(',', at), value.size());
                const auto number = IPPEnumNames::value("finishings", value.substr(at, comma - at));
                if (number) numbers += (numbers.empty() ? "" : ",") + std::to_string(*number);
                at = comma + 1;
            }
            value = numbers;
        }
        if (name == "printer-resolution" && value.find('x') == std::string::npos) {
            const auto units = value.find_first_not_of("0123456789");
            value = value.substr(0, units) + "x" + value;
        }
        options += name + "=" + value + " ";
    }
    return options;
}

// The choice of `keyword` that libcups marks for the next job on the queue.
std::string jobMarks(const std::string& queue, const std::string& keyword)
{
    return libcupsMarks(TestSupport::queuePPDPath(queue), filterOptions(heldJobAttributes(queue)), keyword);
}

const std::string duplexConflict
    = "Two-Sided \u201cLong Edge\u201d can\u2019t be used while Duplex Unit is \u201cNot Installed\u201d (Installable "
      "Options)";

} // namespace

TEST(JobVerdicts, EveryIPPDefaultIsShownAndVerifiedAsTheNextJobGetsIt)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueue("jobraw");
    cupsd.addQueueWithPPD("jobppd", "verdicts-office.ppd");
    CupsClient client;

    struct Case {
        OptionChange change;
        // The job attribute, and the wanted value as ipptool prints it.
        std::string jobAttribute;
        std::string wanted;
        // What the job gets on the PPD queue, where cupsd reports some
        // defaults twice (lpadmin's first, the PPD's last).
        std::string onPPDQueue;
        // What it gets on the raw queue, where that differs from `wanted`.
        std::string onRawQueue = {};
    };
    const std::vector<Case> cases = {
        { { "copies-default", "2", false }, "copies", "2", "2" },
        // A job gets the first of two media and resolution defaults ...
        { { "media-default", "iso_a4_210x297mm", false }, "media", "iso_a4_210x297mm", "iso_a4_210x297mm" },
        { { "printer-resolution-default", "600x600dpi", false }, "printer-resolution", "600dpi", "600dpi" },
        // ... and the PPD's sides and output bin, the last, which are set
        // to match; the duplex unit is not installed.
        { { "sides-default", "two-sided-long-edge", false }, "sides", "two-sided-long-edge", "one-sided" },
        { { "output-bin-default", "lower", false }, "output-bin", "lower", "lower" },
        // cupsd reports finishings twice on every queue, and jobs sent with
        // lp get the last: the "none" it adds itself (jobs sent over IPP
        // get the stored one).
        { { "finishings-default", "4", false }, "finishings", "staple", "none", "none" },
        { { "print-color-mode-default", "color", false }, "print-color-mode", "color", "color" },
        { { "print-quality-default", "5", false }, "print-quality", "high", "high" },
        { { "number-up-default", "2", false }, "number-up", "2", "2" },
        { { "orientation-requested-default", "4", false }, "orientation-requested", "landscape", "landscape" },
        { { "job-priority-default", "20", false }, "job-priority", "20", "20" },
        { { "job-cancel-after-default", "100", false }, "job-cancel-after", "100", "100" },
    };
    std::vector<OptionChange> changes;
    for (const auto& c : cases)
        changes.push_back(c.change);

    for (const std::string queue : { "jobraw", "jobppd" }) {
        const bool ppdQueue = queue == "jobppd";
        const auto outcome = OptionApplier::apply(client, queue, changes);
        ASSERT_EQ(outcome.result.status, 0) << outcome.result.message();
        ASSERT_GE(outcome.readBack.size(), cases.size());
        if (ppdQueue) {
            // The PPD options that jobs take these from are set to match.
            for (const auto& [key, value] : { std::pair<std::string, std::string> { "Duplex", "DuplexNoTumble" },
                     { "OutputBin", "Lower" }, { "ColorModel", "RGB" } }) {
                EXPECT_NE(std::find(outcome.changes.begin(), outcome.changes.end(), OptionChange { key, value, false }),
                    outcome.changes.end())
                    << key;
            }
        }
        if (ppdQueue) {
            ASSERT_EQ(TestSupport::ippValues(queue, "Get-Printer-Attributes", "media-default").size(), 2u);
            ASSERT_EQ(TestSupport::ippValues(queue, "Get-Printer-Attributes", "sides-default").size(), 2u);
        }
        const auto job = heldJobAttributes(queue);
        const auto ippJob = TestSupport::ippHeldJobAttributes(queue);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(queue + " " + c.change.key);
            // Jobs sent over IPP get every one of them, as stored.
            EXPECT_EQ(valueOf(ippJob, c.jobAttribute), c.wanted);
            if (ppdQueue && c.jobAttribute == "printer-resolution") {
                // The job carries it, but the driver renders at the PPD's
                // Resolution (IPPQualityAndResolutionReachTheDriverOnlyThroughThePPD).
                EXPECT_EQ(
                    outcome.readBack[i].reason, "Not applied: jobs render at 300dpi from the PPD\u2019s Resolution");
                continue;
            }
            const std::string gets = valueOf(job, c.jobAttribute);
            EXPECT_EQ(gets, ppdQueue ? c.onPPDQueue : (c.onRawQueue.empty() ? c.wanted : c.onRawQueue));
            EXPECT_EQ(outcome.readBack[i].applied, gets == c.wanted) << outcome.readBack[i].reason.value_or("");
            // The value shown is the one the job gets.
            const auto shown = outcome.state.queueValue(c.change.key);
            if (gets == c.wanted) {
                EXPECT_TRUE(QueueSnapshot::matches(shown, c.change.value)) << shown.value_or("(none)");
            } else if (c.jobAttribute == "finishings") {
                EXPECT_EQ(shown, "3");
                EXPECT_EQ(outcome.readBack[i].reason, "Not applied to jobs sent with lp: they get 3");
            } else {
                EXPECT_EQ(c.jobAttribute, "sides");
                EXPECT_EQ(outcome.readBack[i].reason, "Not applied: " + duplexConflict);
            }
        }
    }
    CupsTools::run("/usr/bin/cancel", { "-a", "jobraw", "jobppd" });
}

TEST(JobVerdicts, APPDDefaultComesWithTheQueuesOwnIPPDefaultThatWouldOverrideIt)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("shadow", "verdicts-office.ppd");
    CupsClient client;
    ASSERT_TRUE(OptionApplier::apply(client, "shadow", { { "media-default", "iso_a4_210x297mm", false } })
                    .readBack.at(0)
                    .applied);

    // "Use Letter Paper" sets PageSize=Letter and, since jobs would keep the
    // A4 that lpadmin -o media-default stored apart from the PPD, that too.
    const auto outcome = QuickAction::named("letter")->run("shadow", std::nullopt, std::nullopt, false, client);
    EXPECT_EQ(outcome.changes,
        (std::vector<OptionChange> {
            { "PageSize", "Letter", false }, { "media-default", "na_letter_8.5x11in", false } }));
    EXPECT_TRUE(outcome.succeeded) << outcome.message.value_or("");
    EXPECT_EQ(libcupsReadsQueue("shadow", "PageSize").marked, "Letter");
    EXPECT_EQ(jobGets("shadow", "media"), "na_letter_8.5x11in");

    // Asked for apart, the stored one wins and the PPD's reads not applied.
    const auto apart = OptionApplier::apply(
        client, "shadow", { { "PageSize", "A4", false }, { "media-default", "na_letter_8.5x11in", false } });
    EXPECT_EQ(apart.readBack.at(0),
        (OptionReadBack {
            "PageSize", false, "Not applied: jobs get na_letter_8.5x11in from the queue’s media-default" }));
    EXPECT_TRUE(apart.readBack.at(1).applied);
    EXPECT_EQ(jobMarks("shadow", "PageSize"), "Letter");
    CupsTools::run("/usr/bin/cancel", { "-a", "shadow" });
}

TEST(JobVerdicts, IPPNamesOnAPPDQueueAreVerifiedThroughThePPDOptionTheySet)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("names", "verdicts-office.ppd");
    CupsClient client;
    ASSERT_TRUE(OptionApplier::apply(client, "names", { { "OptionDuplexer", "True", false } }).readBack.at(0).applied);

    auto outcome = OptionApplier::apply(client, "names",
        { { "media", "A4", false }, { "sides", "two-sided-short-edge", false },
            { "print-color-mode", "monochrome", false } });
    ASSERT_EQ(outcome.result.status, 0) << outcome.result.message();
    // The colour mode a job gets is kept in step, as for ColorModel.
    ASSERT_EQ(outcome.changes.back(), (OptionChange { "print-color-mode-default", "monochrome", false }));
    for (const auto& verdict : outcome.readBack)
        EXPECT_TRUE(verdict.applied) << verdict.key << ": " << verdict.reason.value_or("");
    EXPECT_EQ(libcupsReadsQueue("names", "PageSize").marked, "A4");
    EXPECT_EQ(libcupsReadsQueue("names", "Duplex").marked, "DuplexTumble");
    EXPECT_EQ(libcupsReadsQueue("names", "ColorModel").marked, "Gray");
    EXPECT_EQ(jobGets("names", "media"), "iso_a4_210x297mm");
    EXPECT_EQ(jobGets("names", "sides"), "two-sided-short-edge");
    EXPECT_EQ(jobGets("names", "print-color-mode"), "monochrome");

    outcome = OptionApplier::apply(client, "names", { { "print-color-mode", "color", false } });
    EXPECT_TRUE(outcome.readBack.at(0).applied) << outcome.readBack.at(0).reason.value_or("");
    EXPECT_EQ(jobGets("names", "print-color-mode"), "color");

    // Without the duplex unit, jobs print one-sided whatever Duplex says.
    outcome = OptionApplier::apply(
        client, "names", { { "OptionDuplexer", "False", false }, { "sides", "two-sided-long-edge", false } });
    EXPECT_TRUE(outcome.readBack.at(0).applied);
    EXPECT_EQ(outcome.readBack.at(1), (OptionReadBack { "sides", false, "Not applied: " + duplexConflict }));
    EXPECT_EQ(libcupsReadsQueue("names", "Duplex").marked, "DuplexNoTumble");
    EXPECT_EQ(jobGets("names", "sides"), "one-sided");

    // On a raw queue lpadmin keeps no such name.
    cupsd.addQueue("namesraw");
    outcome = OptionApplier::apply(client, "namesraw", { { "media", "iso_a4_210x297mm", false } });
    EXPECT_EQ(outcome.readBack.at(0), (OptionReadBack { "media", false, "Not applied: namesraw has no option media" }));
    CupsTools::run("/usr/bin/cancel", { "-a", "names" });
}

TEST(JobVerdicts, ADefaultThatAnInstallableOptionRulesOutIsNotApplied)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("unit", "verdicts-office.ppd");
    CupsClient client;

    auto outcome = OptionApplier::apply(client, "unit", { { "Duplex", "DuplexNoTumble", false } });
    EXPECT_EQ(outcome.readBack.at(0), (OptionReadBack { "Duplex", false, "Not applied: " + duplexConflict }));
    const auto read = libcupsReadsQueue("unit", "Duplex");
    EXPECT_EQ(read.marked, "DuplexNoTumble");
    EXPECT_TRUE(read.installableConflict);
    EXPECT_EQ(TestSupport::ippValues("unit", "Get-Printer-Attributes", "sides-supported"),
        std::vector<std::string> { "one-sided" });
    EXPECT_EQ(jobGets("unit", "sides"), "one-sided");

    // Installed in the same run, the unit lets the default through.
    outcome = OptionApplier::apply(
        client, "unit", { { "OptionDuplexer", "True", false }, { "Duplex", "DuplexNoTumble", false } });
    EXPECT_TRUE(outcome.readBack.at(0).applied);
    EXPECT_TRUE(outcome.readBack.at(1).applied) << outcome.readBack.at(1).reason.value_or("");
    EXPECT_FALSE(libcupsReadsQueue("unit", "Duplex").installableConflict);
    EXPECT_EQ(jobGets("unit", "sides"), "two-sided-long-edge");
    CupsTools::run("/usr/bin/cancel", { "-a", "unit" });
}

TEST(JobVerdicts, DuplexIsUnavailableWhileTheDriversDuplexUnitIsOff)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    CupsClient client;
    const auto duplex = *QuickAction::named("duplex");
    struct Case {
        const char* model;
        const char* unit; // the installable option, as "keyword/text"
        const char* duplex; // the Duplex option's text and long-edge choice text
        const char* group; // the group of installable options, as the PPD names it
    };
    const Case cases[] = {
        { "drv:///sample.drv/generic.ppd", "Option1", "2-Sided Printing \u201cLong-Edge (Portrait)\u201d",
            "Installable Options" },
        { "drv:///sample.drv/laserjet.ppd", "Option1", "2-Sided Printing \u201cLong-Edge (Portrait)\u201d",
            "Installable Options" },
        // A group without a translation text, and a tab in its constraint.
        { "lsb/usr/cupsfilters/pxlmono.ppd", "OptionDuplex", "Double-Sided Printing \u201cLong Edge (Standard)\u201d",
            "InstallableOptions" },
    };
    // Only a driver that lpinfo does not list is skipped; any other failure
    // to add the queue fails the test.
    int tried = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        if (!cupsd.listsDriver(c.model)) continue;
        const std::string queue = "driver" + std::to_string(tried++);
        cupsd.addQueue(queue, { "-m", c.model });
        ASSERT_EQ(TestSupport::ippValues(queue, "Get-Printer-Attributes", "sides-supported"),
            std::vector<std::string> { "one-sided" });
        auto context = DriverContext::load(client, queue);
        const auto reason = duplex.unavailableReason(context);
        EXPECT_EQ(reason,
            "Not available for " + context.driverName() + ": " + c.duplex
                + " can\u2019t be used while Duplexer is \u201cNot Installed\u201d (" + c.group + ")");
        EXPECT_THROW(duplex.run(queue, std::nullopt, std::nullopt, false, client), QuickActionUnavailable);

        // With the unit installed, the action works and the job prints
        // two-sided.
        cupsd.mustRun(CupsTools::lpadminPath, { "-p", queue, "-o", std::string(c.unit) + "=True" });
        context = DriverContext::load(client, queue);
        EXPECT_TRUE(duplex.isAvailable(context)) << duplex.unavailableReason(context).value_or("");
        const auto outcome = duplex.run(queue, std::nullopt, std::nullopt, false, client);
        EXPECT_TRUE(outcome.succeeded) << outcome.message.value_or("");
        EXPECT_EQ(jobGets(queue, "sides"), "two-sided-long-edge");
        CupsTools::run("/usr/bin/cancel", { "-a", queue });
    }
    if (tried == 0) GTEST_SKIP() << "none of the drivers is installed";
}

TEST(JobVerdicts, CustomValuesAreCheckedForWhatAJobGets)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("custom", "verdicts-office.ppd");
    CupsClient client;
    const auto state = OptionState::load(client, "custom");

    // libcups keeps 40 bytes of a default: 33 after "Custom.".
    const std::string whole(33, 'x');
    for (const std::string key : { "JobLabel", "Password" }) {
        const CustomField* field = fieldOf(state, key);
        ASSERT_NE(field, nullptr) << key;
        EXPECT_EQ(field->hint(), "Up to 33 characters");
        EXPECT_EQ(field->validationError(whole), std::nullopt);
        EXPECT_EQ(field->validationError(whole + "x"), "At most 33 characters");
        EXPECT_EQ(field->validationError("\u00e9" + std::string(32, 'x')), "At most 33 bytes of UTF-8");
    }
    const CustomField* darkness = fieldOf(state, "Darkness");
    ASSERT_NE(darkness, nullptr);
    for (const std::string text : { "nan", "inf", "-inf", "0x2", "1e", ".", "2,5" })
        EXPECT_EQ(darkness->validationError(text), "Number") << text;
    for (const std::string text : { "2.5", "1e0", ".5", "+3." })
        EXPECT_EQ(darkness->validationError(text), std::nullopt) << text;

    // Manual pairs: what libcups would not mark, or not keep, is refused.
    const struct {
        std::string key;
        std::string value;
        std::optional<std::string> error;
    } pairs[] = {
        { "JobLabel", "Custom." + whole, std::nullopt },
        { "JobLabel", "Custom." + whole + "x", "At most 40 characters" },
        { "joblabel", "bogus", "JobLabel has no choice \u201cbogus\u201d" },
        { "PageSize", "Custom.100x200", "PageSize has no choice \u201cCustom.100x200\u201d" },
        { "Darkness", "Custom.0x2", "Number" },
        { "Darkness", "custom.2.5", std::nullopt },
        { "Darkness", "normal", std::nullopt },
        { "job-label", std::string(300, 'x'), std::nullopt },
    };
    for (const auto& p : pairs)
        EXPECT_EQ(state.manualPairError(p.key, p.value), p.error) << p.key << "=" << p.value;

    // Applied whole, the job gets the whole text; longer ones lose the rest.
    auto outcome = OptionApplier::apply(client, "custom", { { "JobLabel", "Custom." + whole, false } });
    EXPECT_TRUE(outcome.readBack.at(0).applied);
    EXPECT_EQ(libcupsReadsQueue("custom", "JobLabel").custom, whole);
    const std::string longer = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    outcome = OptionApplier::apply(client, "custom",
        { { "JobLabel", "Custom." + longer, false }, { "Password", "Custom." + longer, true },
            { "Darkness", "Custom.0x2", false } });
    EXPECT_EQ(outcome.readBack.at(0),
        (OptionReadBack { "JobLabel", false, "Not applied: jobs now get Custom." + longer.substr(0, 33) }));
    EXPECT_EQ(outcome.readBack.at(1).reason, "Not applied: jobs now get Custom." + SecretMasking::secretBullets(whole));
    EXPECT_EQ(outcome.readBack.at(2), (OptionReadBack { "Darkness", false, "Not applied: jobs now get Custom.0" }));
    EXPECT_EQ(libcupsReadsQueue("custom", "JobLabel").custom, longer.substr(0, 33));
    EXPECT_EQ(libcupsReadsQueue("custom", "Darkness").custom, std::to_string(0.0f));

    // A default that libcups marks no choice for gives a job nothing.
    TestSupport::TemporaryDirectory folder;
    std::string text;
    {
        std::ifstream file(TestSupport::supportFile("PPDs/verdicts-office.ppd"));
        text.assign(std::istreambuf_iterator<char>(file), {});
    }
    text.replace(text.find("*DefaultJobLabel: None"), 22, "*DefaultJobLabel: Bogus");
    EXPECT_EQ(libcupsReads(folder.write("bogus.ppd", text), "JobLabel").marked, "");
    const OptionState bogus { "custom", QueueSnapshot { state.snapshot.attributes, PPD(text) }, {} };
    EXPECT_EQ(OptionApplier::verify({ "JobLabel", "Bogus", false }, bogus),
        (OptionReadBack { "JobLabel", false,
            "Not applied: \u201cBogus\u201d is none of the choices of JobLabel, so jobs get none" }));

    // Trailing blanks never reach a job: they are not sent.
    outcome = OptionApplier::apply(client, "custom", { { "JobLabel", "Custom.two words \t ", false } });
    EXPECT_EQ(outcome.changes.at(0).value, "Custom.two words");
    EXPECT_TRUE(outcome.readBack.at(0).applied);
    EXPECT_EQ(libcupsReadsQueue("custom", "JobLabel").custom, "two words");
}

TEST(JobVerdicts, IPPNamesInOtherCaseAreMatchedAsLpadminMatchesThem)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("upper", "verdicts-office.ppd");
    CupsClient client;
    ASSERT_TRUE(OptionApplier::apply(client, "upper", { { "OptionDuplexer", "True", false } }).readBack.at(0).applied);

    const auto outcome = OptionApplier::apply(
        client, "upper", { { "SIDES", "two-sided-long-edge", false }, { "Media", "A4", false } });
    ASSERT_EQ(outcome.result.status, 0) << outcome.result.message();
    ASSERT_EQ(outcome.readBack.size(), 2u);
    for (const auto& verdict : outcome.readBack)
        EXPECT_TRUE(verdict.applied) << verdict.key << ": " << verdict.reason.value_or("");
    EXPECT_EQ(libcupsReadsQueue("upper", "Duplex").marked, "DuplexNoTumble");
    EXPECT_EQ(libcupsReadsQueue("upper", "PageSize").marked, "A4");
    EXPECT_EQ(jobGets("upper", "sides"), "two-sided-long-edge");
    EXPECT_EQ(jobGets("upper", "media"), "iso_a4_210x297mm");
    CupsTools::run("/usr/bin/cancel", { "-a", "upper" });
}

TEST(JobVerdicts, EnumNamesAreSentAsTheirNumbersOrRefused)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueue("enums");
    CupsClient client;
    const auto outcome = OptionApplier::apply(client, "enums",
        { { "orientation-requested-default", "landscape", false }, { "print-quality-default", "High", false } });
    ASSERT_EQ(outcome.result.status, 0) << outcome.result.message();
    EXPECT_EQ(outcome.changes.at(0).value, "4");
    EXPECT_EQ(outcome.changes.at(1).value, "5");
    for (const auto& verdict : outcome.readBack)
        EXPECT_TRUE(verdict.applied) << verdict.key << ": " << verdict.reason.value_or("");
    EXPECT_EQ(jobGets("enums", "orientation-requested"), "landscape");
    EXPECT_EQ(jobGets("enums", "print-quality"), "high");

    // A name the CUPS tools do not know is refused before anything runs.
    const auto state = OptionState::load(client, "enums");
    EXPECT_EQ(state.manualPairError("orientation-requested-default", "sideways"),
        "orientation-requested-default takes a number here, not \u201csideways\u201d");
    EXPECT_EQ(state.manualPairError("orientation-requested-default", "5"), std::nullopt);
    EXPECT_EQ(state.manualPairError("orientation-requested-default", "portrait"), std::nullopt);
    EXPECT_EQ(state.manualPairError("job-hold-until-default", "indefinite"), std::nullopt);
    CupsTools::run("/usr/bin/cancel", { "-a", "enums" });
}

TEST(JobVerdicts, CustomSizesAndLengthsThatLibcupsCannotUseAreRefused)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("sizes", "custom-sizes.ppd");
    CupsClient client;
    const auto state = OptionState::load(client, "sizes");
    const std::string path = TestSupport::supportFile("PPDs/custom-sizes.ppd");
    const std::string form = "Custom sizes read <width>x<height>, in points, or followed by in, ft, mm, cm or m";

    const struct {
        std::string key;
        std::string value;
        // What libcups reads: width and length of the page, or the number.
        double width;
        double length;
        std::optional<std::string> error;
    } cases[] = {
        { "PageSize", "Custom.axb", 0, 0, form },
        { "PageSize", "Custom.200x300", 200, 300, std::nullopt },
        { "PageSize", "Custom.2x3in", 144, 216, std::nullopt },
        // Within the custom size range, but wider than MaxMediaWidth.
        { "PageSize", "Custom.650x300", 650, 300, "Width must be 144 to 612 points" },
        { "PageSize", "Custom.100x300", 100, 300, "Width must be 144 to 612 points" },
        { "PageSize", "Custom.200x2000", 200, 2000, "Height must be 144 to 1008 points" },
        { "StpCDOuterDiameter", "Custom.abc", 0, 0, "A length in points, or followed by in, ft, mm, cm or m" },
        { "StpCDOuterDiameter", "Custom.200", 200, 0, std::nullopt },
        { "StpCDOuterDiameter", "Custom.70mm", 70 * 72 / 25.4, 0, std::nullopt },
        { "StpCDOuterDiameter", "Custom.400", 400, 0, "184 to 340 points" },
        { "Gamma", "Custom.x", 0, 0, "Number" },
        { "Gamma", "Custom.2", 2, 0, std::nullopt },
        { "Gamma", "Custom.9", 9, 0, "0.5 to 4" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value);
        const auto read = libcupsReadsCustom(path, c.key, c.value);
        EXPECT_NEAR(c.key == "PageSize" ? read.width : read.number, c.width, 0.01);
        EXPECT_NEAR(read.length, c.length, 0.01);
        EXPECT_EQ(state.manualPairError(c.key, c.value), c.error);
    }

    // Sent all the same (by a caller that does not ask first), they do not
    // read as verified.
    auto outcome = OptionApplier::apply(
        client, "sizes", { { "PageSize", "Custom.axb", false }, { "StpCDOuterDiameter", "Custom.abc", false } });
    EXPECT_EQ(outcome.readBack.at(0),
        (OptionReadBack {
            "PageSize", false, "Not applied: jobs get Custom.axb, which the driver cannot use (" + form + ")" }));
    EXPECT_EQ(
        outcome.readBack.at(1), (OptionReadBack { "StpCDOuterDiameter", false, "Not applied: jobs now get Custom.0" }));
    const std::string queuePPD = TestSupport::queuePPDPath("sizes");
    EXPECT_EQ(libcupsReadsCustom(queuePPD, "StpCDOuterDiameter", "").number, 0);

    outcome = OptionApplier::apply(
        client, "sizes", { { "PageSize", "Custom.2x3in", false }, { "StpCDOuterDiameter", "Custom.70mm", false } });
    for (const auto& verdict : outcome.readBack)
        EXPECT_TRUE(verdict.applied) << verdict.key << ": " << verdict.reason.value_or("");
    EXPECT_NEAR(libcupsReadsCustom(queuePPD, "StpCDOuterDiameter", "").number, 70 * 72 / 25.4, 0.01);
}

TEST(JobVerdicts, NonASCIICustomValuesAreComparedAsTheBytesTheDriverReads)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    std::string text;
    {
        std::ifstream file(TestSupport::supportFile("PPDs/verdicts-office.ppd"));
        text.assign(std::istreambuf_iterator<char>(file), {});
    }
    // One Latin-1 translation makes the file ISO Latin-1 as a whole.
    const std::string from = "*JobLabel None/None:";
    text.replace(text.find(from), from.size(), "*JobLabel None/Aucune \xe9tiquette:");
    TestSupport::TemporaryDirectory folder;
    const std::string latin = folder.write("latin.ppd", text);
    cupsd.addQueueWithPPD("labelutf", "verdicts-office.ppd");
    cupsd.mustRun(CupsTools::lpadminPath, { "-p", "labellatin", "-E", "-v", "file:///dev/null", "-P", latin });
    CupsClient client;

    const std::string name = "M\u00fcller";
    for (const std::string queue : { "labelutf", "labellatin" }) {
        SCOPED_TRACE(queue);
        auto outcome = OptionApplier::apply(client, queue, { { "JobLabel", "Custom." + name, false } });
        EXPECT_TRUE(outcome.readBack.at(0).applied) << outcome.readBack.at(0).reason.value_or("");
        EXPECT_EQ(libcupsReadsQueue(queue, "JobLabel").custom, name);
        // The same letter in another character set is other bytes.
        outcome = OptionApplier::apply(client, queue, { { "JobLabel", "Custom.M\u00c3\u00bcller", false } });
        EXPECT_TRUE(outcome.readBack.at(0).applied) << outcome.readBack.at(0).reason.value_or("");
        EXPECT_EQ(libcupsReadsQueue(queue, "JobLabel").custom, "M\u00c3\u00bcller");
    }
}

TEST(JobVerdicts, LpOptionsOfTheUserAndTheServerOverrideWhatJobsGet)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("lo", "verdicts-office.ppd");
    cupsd.addQueue("fr");
    CupsClient client;
    ASSERT_TRUE(OptionApplier::apply(client, "lo", { { "OptionDuplexer", "True", false } }).readBack.at(0).applied);

    const std::string userFile = LpOptionsFile::userFileURL();
    const std::string serverFile = LpOptionsFile::serverFileURL();
    std::filesystem::create_directories(std::filesystem::path(userFile).parent_path());
    struct Remove {
        std::string a, b;
        ~Remove()
        {
            std::filesystem::remove(a);
            std::filesystem::remove(b);
        }
    } remove { userFile, serverFile };

    // The user's file names IPP names; jobs get them over the PPD options.
    std::ofstream(userFile) << "Dest lo media=Letter sides=two-sided-long-edge\n";
    auto outcome
        = OptionApplier::apply(client, "lo", { { "PageSize", "A4", false }, { "Duplex", "DuplexTumble", false } });
    EXPECT_EQ(outcome.readBack.at(0),
        (OptionReadBack { "PageSize", false, "Not applied to your jobs: your ~/.cups/lpoptions sets media=Letter" }));
    EXPECT_EQ(outcome.readBack.at(1),
        (OptionReadBack {
            "Duplex", false, "Not applied to your jobs: your ~/.cups/lpoptions sets sides=two-sided-long-edge" }));
    EXPECT_EQ(TestSupport::userOverride(outcome.state, "PageSize"), "Letter");
    auto job = heldJobAttributes("lo");
    EXPECT_EQ(valueOf(job, "media"), "Letter");
    EXPECT_EQ(valueOf(job, "sides"), "two-sided-long-edge");
    // A quick action says so too.
    const auto simplex = QuickAction::named("simplex")->run("lo", std::nullopt, std::nullopt, false, client);
    EXPECT_FALSE(simplex.succeeded);
    // Values that agree with the file read applied.
    outcome = OptionApplier::apply(client, "lo", { { "Duplex", "DuplexNoTumble", false } });
    EXPECT_TRUE(outcome.readBack.at(0).applied) << outcome.readBack.at(0).reason.value_or("");

    // The server's file counts for every user, and the user's wins over it.
    std::filesystem::remove(userFile);
    std::ofstream(serverFile) << "Dest lo sides=two-sided-short-edge\nDefault fr\n";
    outcome = OptionApplier::apply(client, "lo", { { "Duplex", "None", false } });
    EXPECT_EQ(outcome.readBack.at(0),
        (OptionReadBack { "Duplex", false,
            "Not applied: " + serverFile + " sets sides=two-sided-short-edge for every user\u2019s jobs" }));
    EXPECT_EQ(valueOf(heldJobAttributes("lo"), "sides"), "two-sided-short-edge");
    std::ofstream(userFile) << "Dest lo sides=one-sided\n";
    outcome = OptionApplier::apply(client, "lo", { { "Duplex", "None", false } });
    EXPECT_TRUE(outcome.readBack.at(0).applied) << outcome.readBack.at(0).reason.value_or("");
    EXPECT_EQ(valueOf(heldJobAttributes("lo"), "sides"), "one-sided");

    // Its "Default" line is the default destination lp and lpstat -d use.
    const auto makeDefault = QuickAction::named("default")->run("lo", std::nullopt, std::nullopt, false, client);
    EXPECT_FALSE(makeDefault.succeeded);
    EXPECT_EQ(makeDefault.message,
        "Not applied to your jobs: " + serverFile
            + " has \u201cDefault fr\u201d, which lp and lpstat -d use over the server default");
    EXPECT_NE(cupsd.mustRun("/usr/bin/lpstat", { "-d" }).message().find("fr"), std::string::npos);
    std::ofstream(userFile) << "Default lo\n";
    EXPECT_TRUE(QuickAction::named("default")->run("lo", std::nullopt, std::nullopt, false, client).succeeded);
    // The user's own file names another queue only for the user: the server
    // default did change, and the sheet notes the user's line beside it.
    std::ofstream(userFile) << "Default fr\n";
    const auto own = QuickAction::named("default")->run("lo", std::nullopt, std::nullopt, false, client);
    EXPECT_TRUE(own.succeeded) << own.message.value_or("");
    EXPECT_EQ(client.getDefaultPrinter(), "lo");
    CupsTools::run("/usr/bin/cancel", { "-a", "lo" });
}

TEST(JobVerdicts, IPPQualityAndResolutionReachTheDriverOnlyThroughThePPD)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("modes", "quality-outputmode.ppd");
    cupsd.addQueueWithPPD("presets", "verdicts-office.ppd");
    CupsClient client;
    // What cupsd hands the filter for these defaults, as its debug log
    // shows: the job's own attributes and the cupsPrintQuality it adds.
    const std::string handed = "print-quality=5 printer-resolution=600x600dpi cupsPrintQuality=High";
    const std::vector<OptionChange> changes
        = { { "print-quality-default", "5", false }, { "printer-resolution-default", "600dpi", false } };

    // A driver whose quality is its own OutputMode renders as before.
    auto outcome = OptionApplier::apply(client, "modes", changes);
    ASSERT_EQ(outcome.result.status, 0) << outcome.result.message();
    EXPECT_EQ(outcome.readBack.at(0),
        (OptionReadBack { "print-quality-default", false,
            "Not applied: this driver takes no print-quality; its own setting is OutputMode" }));
    EXPECT_EQ(outcome.readBack.at(1),
        (OptionReadBack { "printer-resolution-default", false,
            "Not applied: this driver takes no printer-resolution; its own setting is OutputMode" }));
    EXPECT_EQ(jobGets("modes", "print-quality"), "high");
    EXPECT_EQ(libcupsMarks(TestSupport::queuePPDPath("modes"), handed, "OutputMode"), "Normal");

    // With cupsPrintQuality the quality reaches the driver; the resolution
    // stays the PPD's.
    outcome = OptionApplier::apply(client, "presets", changes);
    EXPECT_TRUE(outcome.readBack.at(0).applied) << outcome.readBack.at(0).reason.value_or("");
    EXPECT_EQ(outcome.readBack.at(1),
        (OptionReadBack { "printer-resolution-default", false,
            "Not applied: jobs render at 300dpi from the PPD\u2019s Resolution" }));
    const std::string presets = TestSupport::queuePPDPath("presets");
    EXPECT_EQ(libcupsMarks(presets, handed, "cupsPrintQuality"), "High");
    EXPECT_EQ(libcupsMarks(presets, handed, "Resolution"), "300dpi");
    CupsTools::run("/usr/bin/cancel", { "-a", "modes", "presets" });
}

TEST(JobVerdicts, RowsShowWhatJobsGetAndChoosingItElseMakesTheChange)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("rows", "quality-outputmode.ppd");
    cupsd.addQueueWithPPD("rowsduplex", "verdicts-office.ppd");
    CupsClient client;
    // lpadmin follows ColorModel=Gray with print-color-mode-default, but
    // not ColorModel=RGB back.
    cupsd.mustRun(CupsTools::lpadminPath, { "-p", "rows", "-o", "ColorModel=Gray" });
    cupsd.mustRun(CupsTools::lpadminPath, { "-p", "rows", "-o", "ColorModel=RGB" });
    ASSERT_EQ(jobGets("rows", "print-color-mode"), "monochrome");
    auto state = OptionState::load(client, "rows");
    EXPECT_EQ(state.queueValue("ColorModel"), "Gray");

    // Choosing Color is a change, and it gives jobs colour.
    const auto outcome = OptionApplier::apply(client, "rows", { { "ColorModel", "RGB", false } });
    EXPECT_TRUE(outcome.readBack.at(0).applied) << outcome.readBack.at(0).reason.value_or("");
    EXPECT_EQ(outcome.state.queueValue("ColorModel"), "RGB");
    EXPECT_EQ(jobGets("rows", "print-color-mode"), "color");

    // A duplex default without the duplex unit prints one-sided.
    cupsd.mustRun(CupsTools::lpadminPath, { "-p", "rowsduplex", "-o", "Duplex=DuplexNoTumble" });
    EXPECT_EQ(libcupsReadsQueue("rowsduplex", "Duplex").marked, "DuplexNoTumble");
    EXPECT_EQ(jobGets("rowsduplex", "sides"), "one-sided");
    EXPECT_EQ(OptionState::load(client, "rowsduplex").queueValue("Duplex"), "None");
    CupsTools::run("/usr/bin/cancel", { "-a", "rows", "rowsduplex" });
}

namespace {

// A small PPD of a driver family: the lines common to all, then `options`
// in the group General and `installable` in the installable options group.
std::string fixturePPD(const std::string& name, const std::string& options, const std::string& installable = {})
{
    std::string text = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                       "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"FIXTURE.PPD\"\n"
                       "*Manufacturer: \"Tarnel Test\"\n*Product: \"("
        + name + ")\"\n*ModelName: \"" + name + "\"\n*ShortNickName: \"" + name + "\"\n*NickName: \"" + name
        + "\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n*DefaultColorSpace: RGB\n"
          "*FileSystem: False\n*Throughput: \"1\"\n*TTRasterizer: Type42\n"
          "*cupsFilter: \"application/vnd.cups-postscript 0 -\"\n*OpenGroup: General/General\n"
        + options + "*CloseGroup: General\n";
    if (!installable.empty())
        text += "*OpenGroup: InstallableOptions/Installable Options\n" + installable
            + "*CloseGroup: InstallableOptions\n";
    return text + "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n";
}

// A PickOne option with its choices (keyword/text) and default.
std::string pickOne(const std::string& keyword, const std::string& fallback, const std::vector<std::string>& choices)
{
    std::string text = "*OpenUI *" + keyword + "/" + keyword + ": PickOne\n*OrderDependency: 20 AnySetup *" + keyword
        + "\n*Default" + keyword + ": " + fallback + "\n";
    for (const auto& choice : choices)
        text += "*" + keyword + " " + choice + "/" + choice + ": \"\"\n";
    return text + "*CloseUI: *" + keyword + "\n";
}

// Letter, A4 and A5 as PageSize and PageRegion.
std::string paperSizes(const std::string& fallback, bool customSizes = false)
{
    std::string text;
    for (const std::string keyword : { "PageSize", "PageRegion" }) {
        text += "*OpenUI *" + keyword + "/Media Size: PickOne\n*OrderDependency: 10 AnySetup *" + keyword + "\n*Default"
            + keyword + ": " + fallback + "\n" + "*" + keyword
            + " Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n" + "*" + keyword
            + " A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n" + "*" + keyword
            + " A5/A5: \"<</PageSize[420 595]>>setpagedevice\"\n*CloseUI: *" + keyword + "\n";
    }
    text += "*DefaultImageableArea: " + fallback
        + "\n*ImageableArea Letter/US Letter: \"12 12 600 780\"\n*ImageableArea A4/A4: \"12 12 583 830\"\n"
          "*ImageableArea A5/A5: \"12 12 408 583\"\n*DefaultPaperDimension: "
        + fallback
        + "\n*PaperDimension Letter/US Letter: \"612 792\"\n*PaperDimension A4/A4: \"595 842\"\n"
          "*PaperDimension A5/A5: \"420 595\"\n";
    if (customSizes) {
        text += "*MaxMediaWidth: \"612\"\n*MaxMediaHeight: \"1008\"\n*HWMargins: 0 0 0 0\n"
                "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice\"\n"
                "*ParamCustomPageSize Width: 1 points 144 612\n*ParamCustomPageSize Height: 2 points 144 1008\n"
                "*ParamCustomPageSize WidthOffset: 3 points 0 0\n*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
                "*ParamCustomPageSize Orientation: 5 int 0 0\n";
    }
    return text;
}

// A page size of a driver: its keyword, its size in points, and its
// margins (none: borderless).
struct Paper {
    std::string keyword;
    std::string size;
    std::string area;
};

// PageSize and PageRegion of these sizes, with their PaperDimension and
// ImageableArea lines, as driver packages write them.
std::string driverPapers(const std::string& fallback, const std::vector<Paper>& papers)
{
    std::string text;
    for (const std::string keyword : { "PageSize", "PageRegion" }) {
        text += "*OpenUI *" + keyword + "/Media Size: PickOne\n*OrderDependency: 10 AnySetup *" + keyword + "\n*Default"
            + keyword + ": " + fallback + "\n";
        for (const auto& paper : papers)
            text += "*" + keyword + " " + paper.keyword + "/" + paper.keyword + ": \"<</PageSize[" + paper.size
                + "]>>setpagedevice\"\n";
        text += "*CloseUI: *" + keyword + "\n";
    }
    text += "*DefaultImageableArea: " + fallback + "\n";
    for (const auto& paper : papers)
        text += "*ImageableArea " + paper.keyword + "/" + paper.keyword + ": \"" + paper.area + "\"\n";
    text += "*DefaultPaperDimension: " + fallback + "\n";
    for (const auto& paper : papers)
        text += "*PaperDimension " + paper.keyword + "/" + paper.keyword + ": \"" + paper.size + "\"\n";
    return text;
}

// Sizes of an HP colour laser's hpcups driver: two of one dimension
// (ExecutiveJIS and FLSA, so FLSA has no name of its own), one that PWG does
// not name (Oufuku), an envelope whose size B5 has already taken (EnvB5),
// and Legal after them.
const std::vector<Paper> laserPapers = {
    { "Letter", "612 792", "18 14.4 594 777.6" },
    { "A4", "595.44 841.68", "18 14.4 577.44 827.28" },
    { "B5", "498.96 708.48", "18 14.4 480.96 694.08" },
    { "ExecutiveJIS", "612 936", "18 14.4 594 921.6" },
    { "FLSA", "612 936", "18 14.4 594 921.6" },
    { "Legal", "612 1008", "18 14.4 594 993.6" },
    { "Oufuku", "567 420", "18 14.4 549 405.6" },
    { "EnvB5", "499 709", "18 14.4 481 694.6" },
};

// Sizes of an inkjet driver (Gutenprint, hpcups): two sizes of one
// dimension and margins (the second has no name), a borderless variant of
// a size, sizes PWG does not name.
const std::vector<Paper> inkjetPapers = {
    { "Letter", "612 792", "0 40 612 783" },
    { "A4", "595 842", "0 40 595 833" },
    { "A4.Borderless", "595 842", "0 0 595 842" },
    { "w252h360", "252 360", "0 40 252 351" },
    { "w252h360J", "252 360", "0 40 252 351" },
    { "w288h432", "288 432", "0 40 288 423" },
    { "w324h495", "324 495", "0 40 324 486" },
};

const std::string duplexUnitOff = pickOne("OptionDuplexer", "False", { "False", "True" });
const std::string duplexOff
    = "*UIConstraints: *Duplex *OptionDuplexer False\n*UIConstraints: *OptionDuplexer False *Duplex\n";

// Adds the queue on the fixture PPD of `options` and `installable`, written
// into `folder`.
void addFixtureQueue(const TestSupport::TemporaryDirectory& folder, const std::string& queue,
    const std::string& options, const std::string& installable = {})
{
    const std::string ppd = folder.write(queue + ".ppd", fixturePPD(queue, options, installable));
    TestSupport::PrivateCupsd::shared().mustRun(
        CupsTools::lpadminPath, { "-p", queue, "-E", "-v", "file:///dev/null", "-P", ppd });
}

} // namespace

TEST(JobVerdicts, AnInstallableOptionRulesOutADefaultWhateverTheLetterCaseOfItsConstraint)
{
    TestSupport::TemporaryDirectory folder;
    const std::string duplex = pickOne("Duplex", "DuplexNoTumble", { "None", "DuplexNoTumble", "DuplexTumble" });
    const struct {
        std::string constraint;
        bool rulesOut;
    } cases[] = {
        { "*UIConstraints: *duplex DuplexNoTumble *optionduplexer False\n", true },
        { "*UIConstraints: *OPTIONDUPLEXER False *DUPLEX\n", true },
        { "*UIConstraints: *Duplex DuplexTumble *OptionDuplexer False\n", false },
        { "*UIConstraints: *OptionDuplexer True *Duplex\n", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.constraint);
        const std::string text = fixturePPD("case", duplex + c.constraint, duplexUnitOff);
        EXPECT_EQ(libcupsReads(folder.write("case.ppd", text), "Duplex").installableConflict, c.rulesOut);
        EXPECT_EQ(JobDefaults::installableConflict(PPD(text), "Duplex").has_value(), c.rulesOut);
    }
}

TEST(JobVerdicts, ColourQuickActionsGiveJobsColourAgainOrSayWhyNot)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    CupsClient client;
    TestSupport::TemporaryDirectory folder;
    struct Case {
        std::string queue;
        std::string colourModels; // the ColorModel option, or the driver (lpinfo -m)
        // The colour choice that "Always Print in Color" sets back; none
        // when the driver has none.
        std::optional<std::string> colour;
        bool driver = false;
    };
    const Case cases[] = {
        // The copier driver itself, where installed.
        { "canon", "openprinting-ppds:0/ppd/openprinting/Canon/cnadvc332lx1g.ppd", "Default", true },
        // A copier driver whose colour choices have no colour model's name.
        { "auto", pickOne("ColorModel", "Default", { "Default", "Gray", "Auto" }), "Default" },
        { "rgb", pickOne("ColorModel", "RGB", { "RGB", "Gray" }), "RGB" },
        { "cmyk", pickOne("ColorModel", "Gray", { "CMYK", "Gray" }), "CMYK" },
        { "greyonly", pickOne("ColorModel", "Gray", { "Gray", "Mono" }), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        if (c.driver) {
            if (!cupsd.listsDriver(c.colourModels, "Canon iR-ADV C3320L")) continue;
            cupsd.addQueue(c.queue, { "-m", c.colourModels });
        } else {
            addFixtureQueue(folder, c.queue, paperSizes("Letter") + c.colourModels);
        }

        const auto bw = QuickAction::named("bw")->run(c.queue, std::nullopt, std::nullopt, false, client);
        EXPECT_TRUE(bw.succeeded) << bw.message.value_or("");
        EXPECT_EQ(jobMarks(c.queue, "ColorModel"), "Gray");

        const auto colour = QuickAction::named("color")->run(c.queue, std::nullopt, std::nullopt, false, client);
        const auto state = OptionState::load(client, c.queue);
        const std::string marked = jobMarks(c.queue, "ColorModel");
        EXPECT_EQ(state.queueValue("ColorModel"), marked);
        if (c.colour) {
            EXPECT_TRUE(colour.succeeded) << colour.message.value_or("") << " " << colour.command;
            EXPECT_EQ(marked, *c.colour);
        } else {
            EXPECT_FALSE(colour.succeeded);
            EXPECT_EQ(colour.message, "Not applied: jobs get ColorModel Gray from the PPD");
            EXPECT_EQ(marked, "Gray");
        }

        // The same in the options editor: the IPP colour mode alone, after
        // the PPD's grey.
        ASSERT_TRUE(OptionApplier::apply(client, c.queue, { { "ColorModel", "Gray", false } }).readBack.at(0).applied);
        const auto outcome = OptionApplier::apply(client, c.queue, { { "print-color-mode-default", "color", false } });
        EXPECT_EQ(outcome.readBack.at(0).applied, c.colour.has_value()) << outcome.readBack.at(0).reason.value_or("");
        EXPECT_EQ(outcome.state.queueValue("ColorModel"), jobMarks(c.queue, "ColorModel"));
        CupsTools::run("/usr/bin/cancel", { "-a", c.queue });
    }
}

TEST(JobVerdicts, RowsOfPPDOptionsShowTheStoredIPPDefaultsJobsGetAndCanRestoreThem)
{
    TestSupport::PrivateCupsd::shared();
    CupsClient client;
    TestSupport::TemporaryDirectory folder;
    addFixtureQueue(folder, "stored",
        paperSizes("Letter") + pickOne("OutputBin", "Upper", { "Upper", "Lower" })
            + pickOne("cupsPrintQuality", "Normal", { "Draft", "Normal", "High" }));

    // Stored apart from the PPD, each reaches the job and shows in the row of
    // the PPD option it maps onto.
    auto outcome = OptionApplier::apply(client, "stored",
        { { "media-default", "iso_a5_148x210mm", false }, { "output-bin-default", "lower", false },
            { "print-quality-default", "5", false } });
    for (const auto& verdict : outcome.readBack)
        EXPECT_TRUE(verdict.applied) << verdict.key << ": " << verdict.reason.value_or("");
    for (const std::string keyword : { "PageSize", "OutputBin", "cupsPrintQuality" })
        EXPECT_EQ(outcome.state.queueValue(keyword), jobMarks("stored", keyword)) << keyword;
    EXPECT_EQ(outcome.state.queueValue("PageSize"), "A5");
    EXPECT_EQ(outcome.state.queueValue("OutputBin"), "Lower");
    EXPECT_EQ(outcome.state.queueValue("cupsPrintQuality"), "High");

    // Choosing the PPD's own values in those rows gives jobs them again.
    outcome = OptionApplier::apply(client, "stored",
        { { "PageSize", "Letter", false }, { "OutputBin", "Upper", false }, { "cupsPrintQuality", "Normal", false } });
    for (const auto& verdict : outcome.readBack)
        EXPECT_TRUE(verdict.applied) << verdict.key << ": " << verdict.reason.value_or("");
    for (const auto& [keyword, choice] : { std::pair<std::string, std::string> { "PageSize", "Letter" },
             { "OutputBin", "Upper" }, { "cupsPrintQuality", "Normal" } }) {
        EXPECT_EQ(outcome.state.queueValue(keyword), choice);
        EXPECT_EQ(jobMarks("stored", keyword), choice);
    }
    CupsTools::run("/usr/bin/cancel", { "-a", "stored" });
}

namespace {

// The server's and the user's lpoptions files, each with at most one line a
// queue, shared by the sequences that run side by side: a file is written
// whole and put in place at once, so that lp and the reload read it whole.
class SharedLpOptions {
public:
    SharedLpOptions()
    {
        std::filesystem::create_directories(std::filesystem::path(LpOptionsFile::userFileURL()).parent_path());
    }
    ~SharedLpOptions()
    {
        std::filesystem::remove(LpOptionsFile::userFileURL());
        std::filesystem::remove(LpOptionsFile::serverFileURL());
    }

    // Sets the queue's line in one file; an empty text removes it.
    void set(bool server, const std::string& queue, const std::string& options)
    {
        const std::scoped_lock lock(mutex_);
        auto& lines = server ? server_ : user_;
        if (options.empty()) {
            lines.erase(queue);
        } else {
            lines[queue] = options;
        }
        std::string text;
        for (const auto& [name, line] : lines)
            text += "Dest " + name + " " + line + "\n";
        const std::string file = server ? LpOptionsFile::serverFileURL() : LpOptionsFile::userFileURL();
        const std::string next = file + "." + queue;
        std::ofstream(next) << text;
        std::filesystem::rename(next, file);
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> server_;
    std::map<std::string, std::string> user_;
};

// One random sequence of changes on one queue, checked after every step
// against held jobs of both kinds: every row of the PPD options a job marks
// against a job sent with lp without lpoptions, and against a job sent over
// IPP with no attributes of its own where the row says that one gets
// something else; every verdict that says "applied" against a job of the
// user and a job sent over IPP, and every other against the jobs it names.
class JobSequence {
public:
    JobSequence(std::string queue, unsigned seed, SharedLpOptions& lpOptions)
        : queue_(std::move(queue))
        , random_(seed)
        , lpOptions_(lpOptions)
    {
    }

    // Runs `steps` steps; the first disagreement ends the run and is given
    // with every step up to it.
    std::optional<std::string> run(unsigned steps)
    {
        try {
            for (unsigned step = 0; step < steps; ++step) {
                std::vector<OptionReadBack> readBack;
                std::vector<OptionChange> changes;
                takeStep(readBack, changes);
                if (auto problem = check(readBack, changes)) return log_ + "-> " + *problem;
                if (step % 10 == 9) CupsTools::run("/usr/bin/cancel", { "-a", queue_ });
            }
        } catch (const std::exception& error) {
            return log_ + "-> " + error.what();
        }
        return std::nullopt;
    }

private:
    std::string queue_;
    std::mt19937 random_;
    SharedLpOptions& lpOptions_;
    std::string log_;
    CupsClient client_;

    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    template <typename T> const T& pick(const std::vector<T>& list) { return list[below(list.size())]; }

    static std::vector<std::string> supported(const OptionState& state, const std::string& name)
    {
        std::vector<std::string> values;
        if (const IPPAttribute* attribute = state.snapshot.attributes[name + "-supported"]) {
            for (const auto& value : attribute->values) {
                if (auto raw = OptionState::rawValue(value); raw && !raw->starts_with("custom_m"))
                    values.push_back(*raw);
            }
        }
        return values;
    }

    // The changes a step may make on the queue as it is: PPD choices, IPP
    // defaults and IPP names, some with no choice of the PPD behind them.
    static std::vector<OptionChange> candidates(const OptionState& state)
    {
        std::vector<OptionChange> all;
        for (const auto& option : state.ppd()->options()) {
            for (const auto& choice : option.choices)
                all.emplace_back(option.keyword, choice, false);
            if (option.keyword == "PageSize") {
                for (const auto& choice : option.choices)
                    all.emplace_back("PageRegion", choice, false);
            }
        }
        for (const std::string name :
            { "media", "output-bin", "media-source", "media-type", "printer-resolution", "finishings" }) {
            for (const auto& value : supported(state, name))
                all.emplace_back(name + "-default", value, false);
        }
        for (const auto& [key, value] : { std::pair<std::string, std::string> { "media-default", "iso_a3_297x420mm" },
                 { "media-default", "custom_4x6in_4x6in" }, { "media-source-default", "by-pass-tray" },
                 { "media-type-default", "labels" }, { "printer-resolution-default", "720dpi" } })
            all.emplace_back(key, value, false);
        for (const std::string sides : { "one-sided", "two-sided-long-edge", "two-sided-short-edge" }) {
            all.emplace_back("sides-default", sides, false);
            all.emplace_back("sides", sides, false);
        }
        for (const std::string mode : { "color", "monochrome" }) {
            all.emplace_back("print-color-mode-default", mode, false);
            all.emplace_back("print-color-mode", mode, false);
        }
        for (const std::string quality : { "3", "4", "5" })
            all.emplace_back("print-quality-default", quality, false);
        for (const std::string size : { "A4", "Letter", "A5", "na_foolscap_8.5x13in" })
            all.emplace_back("media", size, false);
        return all;
    }

    void takeStep(std::vector<OptionReadBack>& readBack, std::vector<OptionChange>& changes)
    {
        const std::size_t kind = below(12);
        if (kind < 6) {
            const auto all = candidates(OptionState::load(client_, queue_));
            for (std::size_t n = 1 + below(2); n > 0; --n)
                changes.push_back(pick(all));
            std::string shown;
            for (const auto& change : changes)
                shown += " " + change.key + "=" + change.value;
            log_ += "apply" + shown + "\n";
            auto outcome = OptionApplier::apply(client_, queue_, changes);
            shown.clear();
            for (const auto& change : outcome.changes)
                shown += change.removes ? " -R " + change.key : " " + change.key + "=" + change.value;
            log_ += "  ran" + shown + "\n";
            readBack = std::move(outcome.readBack);
            changes = std::move(outcome.changes);
            return;
        }
        if (kind < 8) {
            static const std::vector<std::string> actions = { "color", "bw", "duplex", "simplex", "letter" };
            const std::string& id = pick(actions);
            log_ += "quick action " + id + "\n";
            try {
                auto outcome = QuickAction::named(id)->run(queue_, std::nullopt, std::nullopt, false, client_);
                readBack = std::move(outcome.readBack);
                changes = std::move(outcome.changes);
            } catch (const QuickActionUnavailable& unavailable) {
                log_ += "  unavailable: " + unavailable.reason + "\n";
            }
            return;
        }
        if (kind < 10) {
            // A default stored by hand (lpadmin run by someone else), which
            // jobs sent over IPP get and jobs sent with lp may not.
            const auto state = OptionState::load(client_, queue_);
            std::vector<std::pair<std::string, std::string>> stored;
            for (const std::string name : { "sides", "media", "output-bin", "finishings", "printer-resolution" }) {
                for (const auto& value : supported(state, name))
                    stored.emplace_back(name + "-default", value);
            }
            const auto& [key, value] = pick(stored);
            if (below(4) == 0) {
                log_ += "lpadmin -R " + key + "\n";
                CupsTools::run(CupsTools::lpadminPath, { "-p", queue_, "-R", key });
            } else {
                log_ += "lpadmin -o " + key + "=" + value + "\n";
                CupsTools::run(CupsTools::lpadminPath, { "-p", queue_, "-o", key + "=" + value });
            }
            return;
        }
        // A line for the queue in the server's or the user's lpoptions, of
        // PPD names and IPP names, or none.
        static const std::vector<std::string> settings
            = { "media=A4", "media=Letter", "media=iso_a5_148x210mm", "media=iso_a4_210x297mm",
                  "media=custom_4x6in_4x6in", "PageSize=A5", "PageSize=Letter", "sides=two-sided-long-edge",
                  "sides=one-sided", "Duplex=DuplexTumble", "print-color-mode=monochrome", "print-color-mode=color",
                  "ColorModel=Gray", "output-bin=lower", "OutputBin=Upper", "InputSlot=Tray2", "print-quality=5" };
        const bool server = below(2) == 0;
        std::string line;
        for (std::size_t n = below(3); n > 0; --n)
            line += (line.empty() ? "" : " ") + pick(settings);
        lpOptions_.set(server, queue_, line);
        log_ += std::string(server ? "server" : "user") + " lpoptions: " + (line.empty() ? "none" : line) + "\n";
    }

    static std::string choiceOf(const std::string& value)
    {
        return value.starts_with(PPD::customPrefix) ? std::string("Custom") : value;
    }

    std::string marks(const std::vector<std::pair<std::string, std::string>>& job, const std::string& keyword) const
    {
        return libcupsMarks(TestSupport::queuePPDPath(queue_), filterOptions(job), keyword);
    }

    // Whether an installable option rules the choice out, as libcups reads
    // the queue's PPD: the printer cannot do it, whatever a job marks.
    bool ruledOut(const std::string& keyword, const std::string& choice) const
    {
        const std::string path = TestSupport::queuePPDPath(queue_);
        const std::unique_ptr<ppd_file_t, decltype(&ppdClose)> ppd(ppdOpenFile(path.c_str()), ppdClose);
        if (!ppd) return false;
        ppdMarkDefaults(ppd.get());
        return ppdInstallableConflict(ppd.get(), keyword.c_str(), choice.c_str()) != 0;
    }

    // The choice a change asks of the PPD option `keyword`, as libcups marks
    // it for the value: "" when the value marks none.
    std::string asked(const OptionChange& change, const std::string& keyword) const
    {
        if (change.key == keyword || change.key == "PageRegion") return choiceOf(change.value);
        std::string name(withoutDefaultSuffix(change.key));
        std::string value = change.value;
        if (name == "printer-resolution" && value.find('x') == std::string::npos)
            value = value.substr(0, value.find_first_not_of("0123456789")) + "x" + value;
        // libcups takes a media source or type only from "media".
        if (name == "media-source" || name == "media-type") name = "media";
        return choiceOf(
            DudiVedTests::LibcupsMarking(TestSupport::queuePPDPath(queue_)).marks(name + "=" + value, keyword));
    }

    std::optional<std::string> check(
        const std::vector<OptionReadBack>& readBack, const std::vector<OptionChange>& changes)
    {
        const auto state = OptionState::load(client_, queue_);
        const PPD& ppd = *state.ppd();
        // Rows are the queue's: what a job sent with lp gets without
        // anyone's lpoptions, and where a note says so, what a job sent over
        // IPP gets.
        const auto queueWide = TestSupport::queueWideHeldJobAttributes(queue_);
        const auto overIPP = TestSupport::ippHeldJobAttributes(queue_);
        for (const std::string keyword : { "PageSize", "ColorModel", "Duplex", "OutputBin", "InputSlot", "MediaType",
                 "cupsPrintQuality", "Resolution", "StapleLocation" }) {
            if (!ppd.findOption(keyword)) continue;
            const std::string row = choiceOf(state.queueValue(keyword).value_or(""));
            const std::string job = marks(queueWide, keyword);
            if (!ASCII::equalIgnoringCase(row, job) && !ruledOut(keyword, job))
                return "the " + keyword + " row shows " + row + ", jobs sent with lp get " + job;
            const auto note = state.ippJobsValue(keyword);
            const std::string ippRow = note ? choiceOf(note->value) : row;
            const std::string ippJob = marks(overIPP, keyword);
            if (!ASCII::equalIgnoringCase(ippRow, ippJob) && !ruledOut(keyword, ippJob))
                return "the " + keyword + " row says jobs sent over IPP get " + ippRow + ", they get " + ippJob;
        }

        // A change reads applied exactly when the user's job (with both
        // lpoptions) and a job sent over IPP get it; one not applied names
        // the jobs that do not get it, or none of them does. An installable
        // option that rules out the choice marked is the driver's business.
        const auto user = heldJobAttributes(queue_);
        const JobResolver jobs(state.snapshot);
        for (std::size_t i = 0; i < readBack.size() && i < changes.size(); ++i) {
            const OptionChange& change = changes[i];
            const std::string reason = readBack[i].reason.value_or("");
            if (change.removes || reason.find("can\u2019t be used while") != std::string::npos) continue;
            const std::string base(withoutDefaultSuffix(change.key));
            const PPD::Option* own = ppd.findOption(change.key == "PageRegion" ? "PageSize" : change.key);
            const PPD::Option* governed = own ? own : jobs.governedOption(base);
            if (!governed) continue;
            const std::string wanted = base == "print-color-mode" ? std::string() : asked(change, governed->keyword);
            // A value that marks nothing leaves the PPD's default: nothing
            // to tell a job that got it from one that did not.
            if (wanted.empty() && base != "print-color-mode" && base != "printer-resolution") continue;
            // A job gets the choice that libcups marks, or none of it
            // ("None") where an installable option rules it out.
            const auto gets = [&](const std::vector<std::pair<std::string, std::string>>& job) {
                std::string marked = marks(job, governed->keyword);
                if (!governed->isInstallable && ruledOut(governed->keyword, marked)) marked = "None";
                if (base == "print-color-mode") return IPPMapping::isGrey(marked) == (change.value == "monochrome");
                if (wanted.empty()) return QueueSnapshot::matches(marked, change.value);
                return ASCII::equalIgnoringCase(marked, wanted);
            };
            const bool userGets = gets(user);
            const bool lpGets = gets(queueWide);
            const bool ippGets = gets(overIPP);
            bool agrees;
            if (readBack[i].applied) {
                agrees = userGets && ippGets;
            } else if (reason.find("lpoptions") != std::string::npos) {
                agrees = !userGets;
            } else if (reason.find("to jobs sent over IPP") != std::string::npos) {
                agrees = !ippGets && lpGets;
            } else if (reason.find("to jobs sent with lp") != std::string::npos) {
                agrees = !lpGets && ippGets;
            } else {
                agrees = !lpGets && !ippGets;
            }
            if (!agrees) {
                return change.key + "=" + change.value + " reads "
                    + (readBack[i].applied ? std::string("applied") : "\u201c" + reason + "\u201d") + ", but on "
                    + governed->keyword + " the user\u2019s job gets it: " + (userGets ? "yes" : "no")
                    + ", every user\u2019s lp job: " + (lpGets ? "yes" : "no")
                    + ", a job sent over IPP: " + (ippGets ? "yes" : "no");
            }
        }
        return std::nullopt;
    }
};

unsigned environmentNumber(const char* name, unsigned fallback)
{
    const char* text = std::getenv(name);
    return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

} // namespace

// Random changes through the applier, the quick actions, lpadmin run by hand
// and both lpoptions files on PPDs shaped like the driver families, one queue
// a thread; after every step each row and each verdict agrees with held jobs
// sent with lp and over IPP.
// TARNEL_JOB_SEQUENCE_STEPS runs longer, TARNEL_JOB_SEQUENCE_SEED another
// sequence.
TEST(JobVerdicts, RandomSequencesAgreeWithTheJob)
{
    TestSupport::PrivateCupsd::shared();
    TestSupport::TemporaryDirectory folder;
    const std::string lowerBinOff = "*UIConstraints: *OutputBin Lower *OptionLowerBin False\n"
                                    "*UIConstraints: *OptionLowerBin False *OutputBin Lower\n"
                                    "*UIConstraints: *InputSlot Tray2 *OptionTray2 False\n";
    const std::string duplex = pickOne("Duplex", "None", { "None", "DuplexNoTumble", "DuplexTumble" });
    const struct {
        std::string queue;
        std::string options;
        std::string installable = {};
    } shapes[] = {
        { "seqcopier", paperSizes("Letter") + pickOne("ColorModel", "Default", { "Default", "Gray", "Auto" }) },
        { "seqgrayrgb",
            paperSizes("A4") + pickOne("ColorModel", "Gray", { "Gray", "RGB" })
                + pickOne("cupsPrintQuality", "Normal", { "Draft", "Normal", "High" }) },
        { "seqcmyk",
            paperSizes("Letter") + pickOne("ColorModel", "CMYK", { "CMYK", "Gray" })
                + pickOne("OutputBin", "Upper", { "Upper", "Lower" })
                + pickOne("InputSlot", "Tray1", { "Tray1", "Tray2" }) + lowerBinOff,
            pickOne("OptionLowerBin", "False", { "False", "True" })
                + pickOne("OptionTray2", "False", { "False", "True" }) },
        { "seqmono", paperSizes("Letter", true) + pickOne("MediaType", "Plain", { "Plain", "Transparency" }) },
        { "seqduplex", paperSizes("Letter") + duplex + duplexOff, duplexUnitOff },
        { "seqgrayscale", paperSizes("A4") + pickOne("ColorModel", "RGB", { "RGB", "Grayscale" }) + duplex },
        // hpcups colour laser: more sizes than names, a duplex unit, sources
        // and types that cupsd names.
        { "seqlaser",
            driverPapers("Letter", laserPapers) + pickOne("ColorModel", "RGB", { "RGB", "Gray" }) + duplex
                + pickOne("InputSlot", "Auto", { "Auto", "Upper", "Lower", "Manual" })
                + pickOne("MediaType", "Plain", { "Plain", "Glossy", "Transparency" }) },
        // Gutenprint inkjet: sizes of one dimension, a borderless variant,
        // custom sizes, and resolutions of which only those spelt
        // "<x>x<y>dpi" are marked for a job's printer-resolution.
        { "seqinkjet",
            driverPapers("Letter", inkjetPapers)
                + "*MaxMediaWidth: \"612\"\n*MaxMediaHeight: \"1008\"\n*HWMargins: 0 0 0 0\n"
                  "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]>>setpagedevice\"\n"
                  "*ParamCustomPageSize Width: 1 points 144 612\n*ParamCustomPageSize Height: 2 points 144 1008\n"
                  "*ParamCustomPageSize WidthOffset: 3 points 0 0\n*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
                  "*ParamCustomPageSize Orientation: 5 int 0 0\n"
                + pickOne("Resolution", "361x360dpi", { "361x360dpi", "360x180dpi", "360dpi", "720x360dpi", "720dpi" })
                + pickOne("ColorModel", "RGB", { "Gray", "RGB" }) },
        // PostScript copier: duplex and a finisher whose finishings the PPD
        // maps.
        { "seqcopierps",
            paperSizes("A4") + duplex + pickOne("StapleLocation", "None", { "None", "UpperLeft", "UpperRight" })
                + "*cupsIPPFinishings 20/staple-top-left: \"*StapleLocation UpperLeft\"\n"
                  "*cupsIPPFinishings 22/staple-top-right: \"*StapleLocation UpperRight\"\n"
                + pickOne("OutputBin", "Default", { "Default", "Upper", "Shift" }) },
    };
    const unsigned seed = environmentNumber("TARNEL_JOB_SEQUENCE_SEED", 34);
    const unsigned steps = environmentNumber("TARNEL_JOB_SEQUENCE_STEPS", 50);
    SharedLpOptions lpOptions;
    for (const auto& shape : shapes)
        addFixtureQueue(folder, shape.queue, shape.options, shape.installable);
    std::vector<std::optional<std::string>> problems(std::size(shapes));
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < std::size(shapes); ++i) {
            threads.emplace_back([&, i] {
                JobSequence sequence(shapes[i].queue, seed + static_cast<unsigned>(i), lpOptions);
                problems[i] = sequence.run(steps);
                CupsTools::run("/usr/bin/cancel", { "-a", shapes[i].queue });
            });
        }
    }
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        if (problems[i])
            ADD_FAILURE() << "seed " << seed + i << " on " << shapes[i].queue << ", " << steps << " steps:\n"
                          << *problems[i];
    }
}

TEST(JobVerdicts, AFinishingsDefaultReachesJobsThroughThePPDsFinishingChoices)
{
    TestSupport::PrivateCupsd::shared();
    CupsClient client;
    TestSupport::TemporaryDirectory folder;
    addFixtureQueue(folder, "finish",
        paperSizes("Letter") + "*cupsIPPFinishings 4/staple: \"*StapleLocation SinglePortrait\"\n"
            + pickOne("StapleLocation", "None", { "None", "SinglePortrait" }));

    // cupsd gives jobs finishings "none"; the PPD's staple choice staples.
    auto outcome = OptionApplier::apply(client, "finish", { { "finishings-default", "staple", false } });
    EXPECT_EQ(outcome.changes.back(), (OptionChange { "StapleLocation", "SinglePortrait", false }));
    for (const auto& verdict : outcome.readBack)
        EXPECT_TRUE(verdict.applied) << verdict.key << ": " << verdict.reason.value_or("");
    EXPECT_EQ(jobMarks("finish", "StapleLocation"), "SinglePortrait");
    EXPECT_EQ(outcome.state.queueValue("finishings-default"), "4");

    // No choice of the PPD gives jobs "none" back: they still staple.
    outcome = OptionApplier::apply(client, "finish", { { "finishings-default", "none", false } });
    EXPECT_EQ(outcome.readBack.at(0), (OptionReadBack { "finishings-default", false, "Not applied: still 4" }));
    EXPECT_EQ(jobMarks("finish", "StapleLocation"), "SinglePortrait");
    CupsTools::run("/usr/bin/cancel", { "-a", "finish" });
}

// A change reaches both kinds of job: one sent with lp and one sent over IPP
// with no attributes of its own, which cupsd gives the defaults stored for
// the queue. A stored default that would give the IPP jobs something else is
// set to agree, or removed where no value gives them the choice; where the
// two still differ (set by hand) the row says so. Paper pairs by size,
// resolutions and PageRegion are judged by what the jobs get.
TEST(JobVerdicts, BothKindsOfJobGetAChangeOrItsVerdictSaysWhichDoNot)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    CupsClient client;
    TestSupport::TemporaryDirectory folder;
    const std::string duplex = pickOne("Duplex", "None", { "None", "DuplexNoTumble", "DuplexTumble" });
    addFixtureQueue(folder, "bothlaser", driverPapers("Letter", laserPapers) + duplex);
    addFixtureQueue(folder, "bothcopier",
        paperSizes("A4") + duplex + pickOne("StapleLocation", "None", { "None", "UpperLeft", "UpperRight" }));
    addFixtureQueue(folder, "bothinkjet",
        driverPapers("Letter", inkjetPapers)
            + pickOne("Resolution", "361x360dpi", { "361x360dpi", "360x180dpi", "360dpi", "720dpi" }));

    // What a job of each kind gets of a PPD option, as libcups marks it.
    const auto bothGet = [&](const std::string& queue, const std::string& keyword) {
        const std::string path = TestSupport::queuePPDPath(queue);
        return std::pair { libcupsMarks(path, filterOptions(TestSupport::queueWideHeldJobAttributes(queue)), keyword),
            libcupsMarks(path, filterOptions(TestSupport::ippHeldJobAttributes(queue)), keyword) };
    };
    using Both = std::pair<std::string, std::string>;
    const auto set = [&](const std::string& queue, const std::string& option) {
        cupsd.mustRun(CupsTools::lpadminPath, { "-p", queue, "-o", option });
    };
    const auto allApplied = [](const OptionApplier::Outcome& outcome) {
        return std::all_of(outcome.readBack.begin(), outcome.readBack.end(), [](const auto& v) { return v.applied; });
    };

    // Duplex while the queue keeps sides-default=one-sided: both duplex.
    set("bothcopier", "sides-default=one-sided");
    ASSERT_EQ(bothGet("bothcopier", "Duplex"), (Both { "None", "None" }));
    const auto duplexed = QuickAction::named("duplex")->run("bothcopier", std::nullopt, std::nullopt, false, client);
    EXPECT_EQ(duplexed.changes,
        (std::vector<OptionChange> {
            { "Duplex", "DuplexNoTumble", false }, { "sides-default", "two-sided-long-edge", false } }));
    EXPECT_NE(duplexed.command.find("sides-default=two-sided-long-edge"), std::string::npos);
    EXPECT_TRUE(duplexed.succeeded) << duplexed.message.value_or("");
    EXPECT_EQ(bothGet("bothcopier", "Duplex"), (Both { "DuplexNoTumble", "DuplexNoTumble" }));

    // Set apart by hand, the row says what jobs sent over IPP get, and a
    // verdict names them.
    set("bothcopier", "sides-default=one-sided");
    auto state = OptionState::load(client, "bothcopier");
    EXPECT_EQ(state.queueValue("Duplex"), "DuplexNoTumble");
    ASSERT_TRUE(state.ippJobsValue("Duplex"));
    EXPECT_EQ(state.ippJobsValue("Duplex")->value, "None");
    EXPECT_EQ(OptionApplier::verify({ "Duplex", "DuplexNoTumble", false }, state),
        (OptionReadBack { "Duplex", false,
            "Not applied to jobs sent over IPP: they get None (one-sided from the queue\u2019s sides-default)" }));
    EXPECT_EQ(bothGet("bothcopier", "Duplex"), (Both { "DuplexNoTumble", "None" }));

    // A finishing that cupsd maps onto the PPD's standard choices.
    auto outcome = OptionApplier::apply(client, "bothcopier", { { "finishings-default", "20", false } });
    EXPECT_EQ(outcome.changes.back(), (OptionChange { "StapleLocation", "UpperLeft", false }));
    EXPECT_TRUE(allApplied(outcome)) << outcome.readBack.at(0).reason.value_or("");
    EXPECT_EQ(valueOf(TestSupport::ippHeldJobAttributes("bothcopier"), "finishings"), "staple-top-left");
    EXPECT_EQ(bothGet("bothcopier", "StapleLocation"), (Both { "UpperLeft", "UpperLeft" }));
    // A PPD choice that the stored finishing would undo for jobs sent over
    // IPP takes that finishing away.
    outcome = OptionApplier::apply(client, "bothcopier", { { "StapleLocation", "UpperRight", false } });
    EXPECT_EQ(outcome.changes.back(), OptionChange::removal("finishings-default"));
    EXPECT_TRUE(allApplied(outcome)) << outcome.readBack.at(0).reason.value_or("");
    EXPECT_EQ(valueOf(TestSupport::ippHeldJobAttributes("bothcopier"), "finishings"), "");
    EXPECT_EQ(bothGet("bothcopier", "StapleLocation"), (Both { "UpperRight", "UpperRight" }));

    // PageRegion, which lpadmin writes as the PageSize default.
    outcome = OptionApplier::apply(client, "bothcopier", { { "PageRegion", "a5", false } });
    EXPECT_EQ(outcome.readBack.at(0), (OptionReadBack { "PageRegion", true, std::nullopt }));
    EXPECT_EQ(bothGet("bothcopier", "PageSize"), (Both { "A5", "A5" }));

    // Paper by size: Legal while the queue keeps media-default A4; FLSA,
    // which shares its size (and so its name) with ExecutiveJIS, has no name
    // of its own, and the queue's own default goes.
    set("bothlaser", "media-default=iso_a4_210x297mm");
    outcome = OptionApplier::apply(client, "bothlaser", { { "PageSize", "Legal", false } });
    EXPECT_EQ(outcome.changes.back(), (OptionChange { "media-default", "na_legal_8.5x14in", false }));
    EXPECT_TRUE(allApplied(outcome));
    EXPECT_EQ(bothGet("bothlaser", "PageSize"), (Both { "Legal", "Legal" }));
    outcome = OptionApplier::apply(client, "bothlaser", { { "PageSize", "FLSA", false } });
    EXPECT_EQ(outcome.changes.back(), OptionChange::removal("media-default"));
    EXPECT_NE(OptionApplier::displayCommand("bothlaser", outcome.changes).find("-R media-default"), std::string::npos);
    EXPECT_TRUE(allApplied(outcome));
    EXPECT_EQ(bothGet("bothlaser", "PageSize"), (Both { "FLSA", "FLSA" }));
    EXPECT_EQ(outcome.state.queueValue("media-default"), "FLSA");

    // Resolutions: one spelt as cupsd writes a job's is marked, a square one
    // written "720dpi" is not.
    outcome = OptionApplier::apply(client, "bothinkjet", { { "printer-resolution-default", "360x180dpi", false } });
    EXPECT_EQ(outcome.readBack.at(0), (OptionReadBack { "printer-resolution-default", true, std::nullopt }));
    EXPECT_EQ(outcome.state.queueValue("Resolution"), "360x180dpi");
    EXPECT_EQ(bothGet("bothinkjet", "Resolution"), (Both { "360x180dpi", "360x180dpi" }));
    outcome = OptionApplier::apply(client, "bothinkjet", { { "Resolution", "720dpi", false } });
    EXPECT_EQ(outcome.changes.back(), OptionChange::removal("printer-resolution-default"));
    EXPECT_TRUE(allApplied(outcome));
    EXPECT_EQ(bothGet("bothinkjet", "Resolution"), (Both { "720dpi", "720dpi" }));
    outcome = OptionApplier::apply(client, "bothinkjet",
        { { "Resolution", "361x360dpi", false }, { "printer-resolution-default", "720dpi", false } });
    EXPECT_EQ(outcome.readBack.at(1),
        (OptionReadBack { "printer-resolution-default", false,
            "Not applied: jobs render at 361x360dpi from the PPD\u2019s Resolution" }));
    EXPECT_EQ(bothGet("bothinkjet", "Resolution"), (Both { "361x360dpi", "361x360dpi" }));

    // The user's own paper by PWG name, of a size or a custom one of it,
    // overrides "Use Letter Paper" for the user's jobs.
    const std::string userFile = LpOptionsFile::userFileURL();
    std::filesystem::create_directories(std::filesystem::path(userFile).parent_path());
    struct Remove {
        std::string file;
        ~Remove() { std::filesystem::remove(file); }
    } remove { userFile };
    for (const std::string media : { "iso_a4_210x297mm", "custom_4x6in_4x6in" }) {
        SCOPED_TRACE(media);
        std::ofstream(userFile) << "Dest bothinkjet media=" + media + "\n";
        const auto letter = QuickAction::named("letter")->run("bothinkjet", std::nullopt, std::nullopt, false, client);
        EXPECT_EQ(letter.message, "Not applied to your jobs: your ~/.cups/lpoptions sets media=" + media);
        EXPECT_NE(jobMarks("bothinkjet", "PageSize"), "Letter");
    }
    CupsTools::run("/usr/bin/cancel", { "-a", "bothlaser", "bothcopier", "bothinkjet" });
}
