// Verdicts against the strongest witnesses: the job printed next to the queue
// (held, and read with Get-Job-Attributes) and the queue's PPD as libcups
// reads it (ppdOpenFile and ppdMarkDefaults, as a filter does for every job).
// A change reads applied exactly when the job gets it.
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/Drivers/DriverContext.h"
#include "DudiVed/Options/JobDefaults.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Options/OptionApplier.h"
#include "DudiVed/Options/OptionRows.h"
#include "DudiVed/Options/OptionState.h"
#include "DudiVed/Queues/QuickActions.h"
#include "Support/JobWitness.h"
#include "Support/OptionPrinting.h"
#include "Support/PrivateCupsd.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using namespace DudiVed;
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

// The choice libcups marks for `keyword` on a PPD file after ppdMarkDefaults
// and cupsMarkOptions of `options` (as a filter marks a job's options).
std::string libcupsMarks(const std::string& path, const std::string& options, const std::string& keyword)
{
    const std::unique_ptr<ppd_file_t, decltype(&ppdClose)> ppd(ppdOpenFile(path.c_str()), ppdClose);
    if (!ppd) throw std::runtime_error("libcups cannot open " + path);
    ppdMarkDefaults(ppd.get());
    cups_option_t* parsed = nullptr;
    const int count = cupsParseOptions(options.c_str(), 0, &parsed);
    cupsMarkOptions(ppd.get(), count, parsed);
    cupsFreeOptions(count, parsed);
    const ppd_choice_t* choice = ppdFindMarkedChoice(ppd.get(), keyword.c_str());
    return choice ? choice->choice : "";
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
        // ... and the PPD's sides and output bin, the last.
        { { "sides-default", "two-sided-long-edge", false }, "sides", "two-sided-long-edge", "one-sided" },
        { { "output-bin-default", "lower", false }, "output-bin", "lower", "upper" },
        // cupsd reports finishings twice on every queue, and jobs get the
        // last: the "none" it adds itself.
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
        ASSERT_EQ(outcome.readBack.size(), cases.size());
        if (ppdQueue) {
            ASSERT_EQ(TestSupport::ippValues(queue, "Get-Printer-Attributes", "media-default").size(), 2u);
            ASSERT_EQ(TestSupport::ippValues(queue, "Get-Printer-Attributes", "sides-default").size(), 2u);
        }
        const auto job = heldJobAttributes(queue);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(queue + " " + c.change.key);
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
                EXPECT_EQ(outcome.readBack[i].reason, "Not applied: still 3");
            } else {
                EXPECT_EQ(shown, gets);
                const std::string option = c.jobAttribute == "sides" ? "Duplex" : "OutputBin";
                EXPECT_EQ(outcome.readBack[i].reason, "Not applied: jobs get " + gets + " from the PPD’s " + option);
            }
        }
    }
    CupsTools::run("/usr/bin/cancel", { "-a", "jobraw", "jobppd" });
}

TEST(JobVerdicts, APPDDefaultThatTheQueuesOwnIPPDefaultOverridesIsNotApplied)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("shadow", "verdicts-office.ppd");
    CupsClient client;
    ASSERT_TRUE(OptionApplier::apply(client, "shadow", { { "media-default", "iso_a4_210x297mm", false } })
                    .readBack.at(0)
                    .applied);

    // "Use Letter Paper" sets PageSize=Letter, but jobs keep the A4 that
    // lpadmin -o media-default stored apart from the PPD.
    const auto outcome = QuickAction::named("letter")->run("shadow", std::nullopt, std::nullopt, false, client);
    ASSERT_EQ(outcome.changes.at(0), (OptionChange { "PageSize", "Letter", false }));
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.readBack.at(0),
        (OptionReadBack {
            "PageSize", false, "Not applied: jobs get iso_a4_210x297mm from the queue’s media-default" }));
    EXPECT_EQ(libcupsReadsQueue("shadow", "PageSize").marked, "Letter");
    EXPECT_EQ(jobGets("shadow", "media"), "iso_a4_210x297mm");

    // Set to the same paper, the two agree and the job gets it.
    const auto both = OptionApplier::apply(
        client, "shadow", { { "PageSize", "A4", false }, { "media-default", "iso_a4_210x297mm", false } });
    EXPECT_TRUE(both.readBack.at(0).applied) << both.readBack.at(0).reason.value_or("");
    EXPECT_TRUE(both.readBack.at(1).applied);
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
    const auto installed = CupsTools::models();
    int tried = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        if (std::none_of(installed.begin(), installed.end(), [&](const auto& m) { return m.first == c.model; }))
            continue;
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
    EXPECT_EQ(outcome.state.userOverride("PageSize"), "Letter");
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
