/*
 * Reads one queue's printer attributes and PPD into a snapshot, decoding a PPD that is not UTF-8
 * in the charset it declares, and compares values read back with the ones a QueueSpec asked for.
 * settings builds one SettingCheck per requested setting; for options it uses lookup, which tries
 * the job's IPP attribute, then the PPD option's default, then the "<key>-default" attribute, and
 * matches compares both sides after normalising them. After an lpadmin run, replacedQueue and
 * settleReplacedQueue compare the printer-uuid of the before and after snapshots to tell a queue
 * that was made again, and may delete it. requireOpenedQueue refuses a change when the uuid now
 * differs from the one a view opened.
 */
#include "DudiVed/Options/QueueSnapshot.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/PPDEncoding.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/Base/TarnelError.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/CupsAccess/Format.h"
#include "DudiVed/Options/OptionState.h"

#include <clocale>
#include <cwctype>
#include <functional>
#include <locale.h>

namespace DudiVed {

namespace {

    // Names of checks shown to the user, each pairing the IPP attribute read back with the lpadmin
    // flag that sets it.
    constexpr const char* deviceURIName = "device-uri (-v)";
    constexpr const char* descriptionName = "printer-info (-D)";
    constexpr const char* locationName = "printer-location (-L)";

    // A locale with Unicode case tables, independent of the process locale.
    locale_t unicodeLocale()
    {
        // Built once, on first use; falls back to the "C" locale when "C.UTF-8" cannot be made,
        // and may still be null, which lowercased checks before calling towlower_l.
        static const locale_t locale = [] {
            locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
            if (l == static_cast<locale_t>(nullptr)) l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
            return l;
        }();
        return locale;
    }

    // Lower-cases every scalar of UTF-8 text; bytes that are not valid UTF-8 are
    // kept as they are.
    std::string lowercased(std::string_view text)
    {
        std::string out;
        out.reserve(text.size());
        const locale_t locale = unicodeLocale();
        for (std::size_t i = 0; i < text.size();) {
            const auto b0 = static_cast<unsigned char>(text[i]);
            // ASCII bytes never consult the locale, so plain ASCII text lowers the same whatever
            // locale is available.
            if (b0 < 0x80) {
                out += ASCII::lowercased(text[i]);
                ++i;
                continue;
            }
            // The scalar and its byte length; whenever lowering does not apply, exactly those
            // `length` original bytes are copied, so the input is never re-encoded unless the case
            // really changed.
            const auto [c, length] = UTF8::decodeAt(text, i);
            if (locale != static_cast<locale_t>(nullptr)) {
                const auto lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
                // Only a real case change is re-encoded: an unchanged scalar, a zero or a value
                // beyond U+10FFFF keeps the original bytes; "É" becomes "é".
                if (lower != c && lower != 0 && lower <= 0x10FFFF) {
                    UTF8::append(out, lower);
                    i += length;
                    continue;
                }
            }
            out.append(text.substr(i, length));
            i += length;
        }
        return out;
    }

    // Folds the boolean spellings yes/on and no/off into "true"/"false" after lower-casing, so
    // "Yes" read back matches "on" or "TRUE" wanted.
    std::string normalised(std::string_view text)
    {
        std::string lower = lowercased(text);
        if (lower == "yes" || lower == "on") return "true";
        if (lower == "no" || lower == "off") return "false";
        return lower;
    }

    // Every value of the attribute as `text` gives it, joined with ",".
    std::string joined(const IPPAttribute& attribute, const std::function<std::string(const IPPValue&)>& text)
    {
        std::string result;
        // The comma goes only between values; an attribute with no values gives "".
        for (std::size_t i = 0; i < attribute.values.size(); ++i) {
            if (i != 0) result += ',';
            result += text(attribute.values[i]);
        }
        return result;
    }

    // A resolution as cupsd reads one: "<x>dpi", "<x>x<y>dpi" or the same
    // with "dpcm" (lower case), one value standing for x and y alike.
    struct Resolution {
        std::int64_t x = 0;
        std::int64_t y = 0;
        bool dpcm = false;
        bool operator==(const Resolution&) const = default;
    };

    // "300x600dpi" gives x 300, y 600; "600dpi" gives x = y = 600 and so equals "600x600dpi";
    // "150dpcm" sets dpcm. A sign, an empty side ("x600dpi") or any other suffix gives nothing.
    std::optional<Resolution> resolution(std::string_view text)
    {
        Resolution result;
        if (text.ends_with("dpcm")) {
            result.dpcm = true;
            text.remove_suffix(4);
        } else if (text.ends_with("dpi")) {
            text.remove_suffix(3);
        } else {
            return std::nullopt;
        }
        const auto x = text.find('x');
        const auto digits = [](std::string_view part) -> std::optional<std::int64_t> {
            if (part.empty() || part.front() == '+' || part.front() == '-') return std::nullopt;
            return NumberText::integer(part);
        };
        const auto first = digits(text.substr(0, x));
        const auto second = x == std::string_view::npos ? first : digits(text.substr(x + 1));
        if (!first || !second) return std::nullopt;
        result.x = *first;
        result.y = *second;
        return result;
    }

    // A check of one IPP attribute, sourced "ipp" and compared by value; an attribute the snapshot
    // lacks leaves the value absent, so the check does not count as applied.
    SettingCheck ippCheck(const IPPGroup& attributes, std::string name, std::string_view attribute,
        const std::string& wanted, SettingCheck::Setting setting)
    {
        return SettingCheck { std::move(name), "ipp", attributes.string(attribute), wanted, SettingCheck::Match::value,
            setting };
    }

} // namespace

QueueSnapshot QueueSnapshot::load(CupsClient& client, const std::string& queue)
{
    QueueSnapshot snapshot;
    // Attributes first, then the PPD; an exception from either propagates, so no partly filled
    // snapshot escapes. No PPD bytes (a raw queue) leaves ppd empty.
    snapshot.attributes = client.getPrinterAttributes(queue, { "all" });
    if (const auto bytes = client.getPPDBytes(queue)) {
        // A UTF-8 PPD is parsed as is and ppdCharset stays empty; otherwise the file is decoded in
        // its declared charset, which is kept so sameBytesInPPD can decode sent texts the same
        // way.
        if (UTF8::isValid(*bytes)) {
            snapshot.ppd.emplace(*bytes);
        } else {
            snapshot.ppdCharset = PPDEncoding::named(PPDEncoding::declared(*bytes));
            snapshot.ppd.emplace(PPDEncoding::decode(*bytes, *snapshot.ppdCharset));
        }
    }
    return snapshot;
}

bool QueueSnapshot::sameBytesInPPD(std::string_view read, std::string_view sent) const
{
    // Without a charset the parsed texts are the file's bytes, so byte equality; otherwise `sent`
    // is decoded as the file was, putting both sides in one form.
    if (!ppdCharset) return read == sent;
    return PPDEncoding::decode(sent, *ppdCharset) == read;
}

std::string QueueSnapshot::join(const IPPAttribute& attribute)
{
    return joined(attribute, [&](const IPPValue& value) { return Format::value(value, attribute.name); });
}

std::string QueueSnapshot::rawJoin(const IPPAttribute& attribute)
{
    return joined(attribute, [&](const IPPValue& value) {
        // The lpadmin form where rawValue has one, else the display text, so every value yields
        // some text.
        return OptionState::rawValue(value).value_or(Format::value(value, attribute.name));
    });
}

std::optional<QueueSnapshot::Current> QueueSnapshot::lookup(std::string_view option) const
{
    // The order decides which source wins: a key that is both an IPP attribute and a PPD option
    // reports the IPP value; "?" marks a PPD option with no default.
    if (const IPPAttribute* attribute = jobAttribute(attributes, option)) return Current { rawJoin(*attribute), "ipp" };
    if (ppd) {
        if (const PPD::Option* ppdOption = ppd->findOption(option)) {
            return Current { ppdOption->defaultChoice.value_or("?"), "ppd" };
        }
    }
    const std::string defaultName = std::string(option) + "-default";
    if (const IPPAttribute* attribute = jobAttribute(attributes, defaultName))
        return Current { rawJoin(*attribute), "ipp " + defaultName };
    return std::nullopt;
}

const IPPAttribute* QueueSnapshot::jobAttribute(const IPPGroup& attributes, std::string_view name)
{
    // These three take the last reported instance, as the header explains; every other name uses
    // the group's plain lookup by name.
    if (name == "sides-default" || name == "output-bin-default" || name == "finishings-default")
        return attributes.last(name);
    return attributes[name];
}

bool QueueSnapshot::matches(const std::optional<std::string>& value, std::string_view wanted)
{
    if (!value) return false;
    // Both sides normalised first: read "Yes" and wanted "on" both become "true" and match here.
    const std::string v = normalised(*value);
    const std::string w = normalised(wanted);
    if (v == w) return true;
    // cupsd reads "600x600dpi" and "600dpi" as one resolution.
    if (const auto r = resolution(v); r && r == resolution(w)) return true;
    // A wanted list is compared only whole; the piece rule below is for single wanted values.
    if (w.find(',') != std::string::npos) return false;
    std::size_t pieces = 0;
    std::size_t start = 0;
    // `<=` lets a piece after the last comma be visited; empty pieces (",," or a trailing comma)
    // are skipped and not counted. "none,none" against "none" gives two equal pieces; "none,3"
    // fails at "3".
    while (start <= v.size()) {
        std::size_t comma = v.find(',', start);
        if (comma == std::string::npos) comma = v.size();
        if (comma > start) {
            if (std::string_view(v).substr(start, comma - start) != w) return false;
            ++pieces;
        }
        start = comma + 1;
    }
    // Two pieces at least: "none," holds only one non-empty piece and does not count.
    return pieces >= 2;
}

std::vector<SettingCheck> QueueSnapshot::settings(const QueueSpec& spec) const
{
    std::vector<SettingCheck> checks;
    if (spec.deviceURI) {
        SettingCheck check
            = ippCheck(attributes, deviceURIName, "device-uri", *spec.deviceURI, SettingCheck::Setting::deviceURI);
        // Both sides are masked so no password is shown; with user-info in the wanted URI the
        // comparison ignores it, since cupsd never reports it back.
        if (check.value) check.value = SecretMasking::maskedURI(*check.value);
        check.wanted = SecretMasking::maskedURI(*spec.deviceURI);
        if (SecretMasking::hasUserInfo(*spec.deviceURI)) check.match = SettingCheck::Match::withoutUserInfo;
        checks.push_back(std::move(check));
    }
    if (spec.description) {
        checks.push_back(ippCheck(
            attributes, descriptionName, "printer-info", *spec.description, SettingCheck::Setting::description));
    }
    if (spec.location) {
        checks.push_back(
            ippCheck(attributes, locationName, "printer-location", *spec.location, SettingCheck::Setting::location));
    }
    for (const auto& option : spec.options) {
        // Starts as "not found" with no value and takes lookup's value and source when the key is
        // found.
        SettingCheck check { option.key, "not found", std::nullopt, option.value };
        if (const auto current = lookup(option.key)) {
            check.value = current->value;
            check.source = current->source;
        }
        checks.push_back(std::move(check));
    }
    // lpadmin can exit 0 and leave a queue without a driver (a printer that
    // does not answer "-m everywhere"); the PPD is what shows the driver took.
    // A raw queue ("-m raw") has no PPD by design.
    const std::optional<std::string>& driver = spec.model ? spec.model : spec.ppdFile;
    // An absent model compares unequal to "raw", so a PPD-file driver is always checked.
    if (driver && spec.model != "raw") {
        SettingCheck check { spec.model ? SettingCheck::driverModelName : SettingCheck::driverFileName, "ppd",
            std::nullopt, *driver, SettingCheck::Match::anyValue, SettingCheck::Setting::driver };
        // Without a PPD the value stays absent, so anyValue and ippEverywhere checks both fail.
        if (ppd) check.value = ppd->attribute("NickName").value_or("PPD");
        // cupsd makes the PPD from the printer's answer; when there is none,
        // lpadmin still exits 0 and the queue keeps the PPD it had.
        if (spec.model == "everywhere") check.match = SettingCheck::Match::ippEverywhere;
        checks.push_back(std::move(check));
    }
    return checks;
}

namespace {

    // What the queue there after a run is like, as far as the read shows it:
    // " (stopped, rejecting jobs, without its driver)", or nothing.
    std::string replacementFacts(const QueueSnapshot& before, const QueueSnapshot& after)
    {
        std::vector<std::string> facts;
        // Each fact needs its attribute present: a missing printer-is-accepting-jobs adds nothing.
        // Stopped and rejecting gives " (stopped, rejecting jobs)".
        if (after.attributes.integer("printer-state") == PrinterState::stopped) facts.emplace_back("stopped");
        if (after.attributes.boolean("printer-is-accepting-jobs") == false) facts.emplace_back("rejecting jobs");
        if (before.ppd && !after.ppd) facts.emplace_back("without its driver");
        std::string text;
        for (std::size_t i = 0; i < facts.size(); ++i)
            text += (i == 0 ? " (" : ", ") + facts[i];
        if (!facts.empty()) text += ")";
        return text;
    }

    constexpr std::string_view unchanged = "; nothing of this change reached the queue you were changing";

    // How a verdict on a queue that lpadmin made again begins.
    std::string madeAgain(const std::string& queue)
    {
        return "Not applied: " + queue + " was deleted before lpadmin ran, so lpadmin made a new queue " + queue;
    }

} // namespace

std::optional<std::string> QueueSnapshot::replacedQueue(
    const std::string& queue, const QueueSnapshot& before, const QueueSnapshot& after)
{
    const auto was = before.attributes.string("printer-uuid");
    const auto is = after.attributes.string("printer-uuid");
    // Both reads need a printer-uuid and they must differ; otherwise the queue counts as the same
    // one.
    if (!was || !is || *was == *is) return std::nullopt;
    return madeAgain(queue) + replacementFacts(before, after) + std::string(unchanged);
}

std::optional<std::string> QueueSnapshot::settleReplacedQueue(CupsClient& client, const std::string& queue,
    const QueueSnapshot& before, const QueueSnapshot& after, const QueueChangeWatch& watch)
{
    auto text = replacedQueue(queue, before, after);
    if (!text) return text;
    // Appended whenever the new queue is left in place.
    const std::string howToDelete = ". Unless someone else added the new " + queue + ", delete it: Delete Printer… on "
        + queue + ", or " + CupsTools::commandLine(CupsTools::lpadminPath, { "-x", queue });
    // Without events it cannot be told who added the queue, so it is left and the user told how to
    // delete it.
    const auto events = watch.events(client);
    if (!events) return *text + howToDelete;
    // Another party added it: each event is listed by its text, or its kind when the text is
    // empty, space-separated, and the queue is not touched.
    if (!QueueChangeWatch::addedByOneRun(*events)) {
        std::string reported;
        for (const auto& event : *events)
            reported += (reported.empty() ? "" : " ") + (event.text.empty() ? event.kind : event.text);
        return "Not applied: " + queue + " was deleted before lpadmin ran, and cupsd reports that someone else added "
            + queue + " again meanwhile (" + reported + "): the queue " + queue + " there now"
            + replacementFacts(before, after) + " may be theirs, changed by lpadmin" + std::string(unchanged);
    }
    // The queue is this run's own: no one else has a use for it. One
    // replaced again since `after` was read is left alone.
    try {
        // Throws if the queue was replaced again since `after` was read; the catch below then
        // leaves it. An `after` without a printer-uuid gives no Opened and passes.
        requireOpenedQueue(client, queue, Opened::of(after.attributes, "lpadmin made it", {}));
        CupsTools::deleteQueue(queue);
        // Success is claimed only when the queue is gone after the delete; if it still exists, or
        // anything threw, the advice text below is returned.
        if (!client.queueExists(queue))
            return madeAgain(queue) + ", which Tarnel deleted again" + std::string(unchanged);
    } catch (const std::exception&) {
        // Left as it is, and said so.
    }
    return *text + howToDelete;
}

std::optional<QueueSnapshot::Opened> QueueSnapshot::Opened::of(
    const IPPGroup& attributes, std::string since, std::string advice)
{
    auto uuid = attributes.string("printer-uuid");
    // No uuid gives no Opened, which makes both requireOpenedQueue overloads pass.
    if (!uuid) return std::nullopt;
    return Opened { std::move(*uuid), std::move(since), std::move(advice) };
}

void QueueSnapshot::requireOpenedQueue(
    const std::string& queue, const IPPGroup& now, const std::optional<Opened>& opened)
{
    const auto uuid = now.string("printer-uuid");
    // Passes without `opened`, when `now` has no uuid, or when the uuids agree.
    if (!opened || !uuid || *uuid == opened->uuid) return;
    throw TarnelError::failed("Not applied: " + queue + " was deleted and added again since " + opened->since
        + ", so nothing was changed on the new queue " + queue + ". " + opened->advice);
}

void QueueSnapshot::requireOpenedQueue(
    CupsClient& client, const std::string& queue, const std::optional<Opened>& opened)
{
    if (!opened) return;
    IPPGroup now;
    try {
        // Asks only for printer-uuid; a not-found error lets the queue pass, any other error
        // propagates.
        now = client.getPrinterAttributes(queue, { "printer-uuid" });
    } catch (const TarnelError& error) {
        if (error.isNotFound()) return;
        throw;
    }
    requireOpenedQueue(queue, now, opened);
}

} // namespace DudiVed
