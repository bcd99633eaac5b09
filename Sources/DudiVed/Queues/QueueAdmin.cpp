#include "DudiVed/Queues/QueueAdmin.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/CupsAccess/Format.h"
#include "DudiVed/Options/OptionEncoding.h"
#include "DudiVed/Options/OptionState.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <functional>
#include <locale.h>

namespace DudiVed {

namespace {

    constexpr const char* deviceURIName = "device-uri (-v)";
    constexpr const char* descriptionName = "printer-info (-D)";
    constexpr const char* locationName = "printer-location (-L)";
    constexpr const char* driverModelName = "driver (-m)";
    constexpr const char* driverFileName = "driver (-P)";
    // How libcups ends the NickName of the PPD it makes for an IPP Everywhere
    // printer.
    constexpr std::string_view everywhereNickNameSuffix = " - IPP Everywhere";

    // A locale with Unicode case tables, independent of the process locale.
    locale_t unicodeLocale()
    {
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
            if (b0 < 0x80) {
                out += ASCII::lowercased(text[i]);
                ++i;
                continue;
            }
            const auto [c, length] = UTF8::decodeAt(text, i);
            if (locale != static_cast<locale_t>(nullptr)) {
                const auto lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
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

    SettingCheck ippCheck(
        const IPPGroup& attributes, std::string name, std::string_view attribute, const std::string& wanted)
    {
        return SettingCheck { std::move(name), "ipp", attributes.string(attribute), wanted };
    }

} // namespace

// MARK: QueueSpec

bool QueueSpec::isEmpty() const
{
    return !deviceURI && !model && !ppdFile && !description && !location && options.empty();
}

std::vector<std::string> QueueSpec::lpadminArguments(const std::string& queue) const
{
    std::vector<std::string> arguments { "-p", queue };
    const std::pair<const char*, const std::optional<std::string>*> fields[]
        = { { "-v", &deviceURI }, { "-m", &model }, { "-P", &ppdFile }, { "-D", &description }, { "-L", &location } };
    for (const auto& [flag, field] : fields) {
        if (!field->has_value()) continue;
        arguments.emplace_back(flag);
        arguments.push_back(**field);
    }
    for (const auto& option : options) {
        arguments.emplace_back("-o");
        arguments.push_back(OptionEncoding::argument(option.key, option.value));
    }
    return arguments;
}

// MARK: SettingCheck

bool SettingCheck::applied() const
{
    switch (match) {
    case Match::value:
        break;
    case Match::withoutUserInfo: {
        std::optional<std::string> bare;
        if (value) bare = QueueAdmin::deviceURIWithoutUserInfo(*value);
        return QueueSnapshot::matches(bare, QueueAdmin::deviceURIWithoutUserInfo(wanted));
    }
    case Match::anyValue:
        return value.has_value();
    case Match::ippEverywhere:
        return value && value->ends_with(everywhereNickNameSuffix);
    }
    return QueueSnapshot::matches(value, wanted);
}

// MARK: QueueSnapshot

QueueSnapshot QueueSnapshot::load(CupsClient& client, const std::string& queue)
{
    QueueSnapshot snapshot;
    snapshot.attributes = client.getPrinterAttributes(queue, { "all" });
    if (const auto text = client.getPPD(queue)) snapshot.ppd.emplace(*text);
    return snapshot;
}

std::string QueueSnapshot::join(const IPPAttribute& attribute)
{
    return joined(attribute, [&](const IPPValue& value) { return Format::value(value, attribute.name); });
}

std::string QueueSnapshot::rawJoin(const IPPAttribute& attribute)
{
    return joined(attribute, [&](const IPPValue& value) {
        return OptionState::rawValue(value).value_or(Format::value(value, attribute.name));
    });
}

std::optional<QueueSnapshot::Current> QueueSnapshot::lookup(std::string_view option) const
{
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
    if (name == "sides-default" || name == "output-bin-default") return attributes.last(name);
    return attributes[name];
}

bool QueueSnapshot::matches(const std::optional<std::string>& value, std::string_view wanted)
{
    if (!value) return false;
    const std::string v = normalised(*value);
    const std::string w = normalised(wanted);
    if (v == w) return true;
    // cupsd reads "600x600dpi" and "600dpi" as one resolution.
    if (const auto r = resolution(v); r && r == resolution(w)) return true;
    if (w.find(',') != std::string::npos) return false;
    std::size_t pieces = 0;
    std::size_t start = 0;
    while (start <= v.size()) {
        std::size_t comma = v.find(',', start);
        if (comma == std::string::npos) comma = v.size();
        if (comma > start) {
            if (std::string_view(v).substr(start, comma - start) != w) return false;
            ++pieces;
        }
        start = comma + 1;
    }
    return pieces >= 2;
}

std::vector<SettingCheck> QueueSnapshot::settings(const QueueSpec& spec) const
{
    std::vector<SettingCheck> checks;
    if (spec.deviceURI) {
        SettingCheck check = ippCheck(attributes, deviceURIName, "device-uri", *spec.deviceURI);
        if (check.value) check.value = QueueAdmin::maskedDeviceURI(*check.value);
        check.wanted = QueueAdmin::maskedDeviceURI(*spec.deviceURI);
        if (SecretMasking::hasUserInfo(*spec.deviceURI)) check.match = SettingCheck::Match::withoutUserInfo;
        checks.push_back(std::move(check));
    }
    if (spec.description) checks.push_back(ippCheck(attributes, descriptionName, "printer-info", *spec.description));
    if (spec.location) checks.push_back(ippCheck(attributes, locationName, "printer-location", *spec.location));
    for (const auto& option : spec.options) {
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
    if (driver && spec.model != "raw") {
        SettingCheck check { spec.model ? driverModelName : driverFileName, "ppd", std::nullopt, *driver,
            SettingCheck::Match::anyValue };
        if (ppd) check.value = ppd->attribute("NickName").value_or("PPD");
        // cupsd makes the PPD from the printer's answer; when there is none,
        // lpadmin still exits 0 and the queue keeps the PPD it had.
        if (spec.model == "everywhere") check.match = SettingCheck::Match::ippEverywhere;
        checks.push_back(std::move(check));
    }
    return checks;
}

// MARK: QueueAdmin

namespace QueueAdmin {

    std::vector<std::string> addArguments(const std::string& queue, const QueueSpec& spec)
    {
        auto arguments = spec.lpadminArguments(queue);
        arguments.emplace_back("-E");
        return arguments;
    }

    std::optional<std::string> queueNameProblem(std::string_view name)
    {
        if (!UTF8::isValid(name)) return std::string("not valid UTF-8");
        bool valid = !name.empty() && name.size() <= 127;
        for (const char ch : name) {
            if (!valid) break;
            const auto byte = static_cast<unsigned char>(ch);
            // Bytes below 0x80 are whole ASCII scalars in UTF-8, so this checks
            // every scalar: controls, space, DEL and the six reserved characters.
            if (byte < 0x21 || byte == 0x7F || ch == '/' || ch == '\\' || ch == '?' || ch == '\'' || ch == '"'
                || ch == '#') {
                valid = false;
            }
        }
        if (!valid) return std::string("no spaces, / \\ ? ' \" #, max 127 bytes");
        // The CUPS tools that take a queue as a plain argument would read it as
        // an option ("cancel -a -a" cancels every job of every queue).
        if (name.front() == '-') return std::string("may not begin with -");
        // cupsd creates such a queue but answers every request for its
        // resource with HTTP 403.
        if (name.find('<') != std::string_view::npos || name == "..")
            return std::string("cupsd refuses requests for a queue named like this (no <, not ..)");
        return std::nullopt;
    }

    void validateQueueName(std::string_view name)
    {
        if (const auto problem = queueNameProblem(name))
            throw TarnelError::usage("invalid queue name " + UTF8::decode(name) + ": " + *problem);
    }

    QueueSpec prepareAdd(CupsClient& client, const std::string& queue, const QueueSpec& spec, bool shared)
    {
        validateQueueName(queue);
        if (!spec.deviceURI) throw TarnelError::usage("add needs -v <device-uri>");
        QueueSpec prepared = spec;
        const auto existing = std::find_if(prepared.options.begin(), prepared.options.end(),
            [](const QueueSpec::Option& option) { return option.key == "printer-is-shared"; });
        if (existing == prepared.options.end()) {
            prepared.options.push_back({ "printer-is-shared", shared ? "true" : "false" });
        } else if (shared && !QueueSnapshot::matches(existing->value, "true")) {
            throw TarnelError::usage("--shared conflicts with -o printer-is-shared=" + existing->value);
        }
        if (client.queueExists(queue)) {
            throw TarnelError::failed("queue " + queue + " already exists (use set to change it)");
        }
        return prepared;
    }

    QueueSnapshot confirmAdded(CupsClient& client, const std::string& queue, std::int32_t lpadminStatus)
    {
        if (lpadminStatus != 0) {
            throw TarnelError::failed("lpadmin exited " + std::to_string(lpadminStatus) + "; queue not added");
        }
        if (!client.queueExists(queue)) throw TarnelError::failed("lpadmin exited 0 but " + queue + " does not exist");
        return QueueSnapshot::load(client, queue);
    }

    QueueSnapshot requireExistingQueue(CupsClient& client, const std::string& queue)
    {
        try {
            return QueueSnapshot::load(client, queue);
        } catch (const TarnelError& error) {
            if (error.isNotFound()) throw TarnelError::failed("no such queue " + queue);
            throw;
        }
    }

    QueueSnapshot prepareSet(CupsClient& client, const std::string& queue, const QueueSpec& spec)
    {
        if (spec.isEmpty()) throw TarnelError::usage("set needs at least one of -o, -v, -D, -L, -m, -P");
        return requireExistingQueue(client, queue);
    }

    std::vector<SettingCheck> confirmSet(CupsClient& client, const std::string& queue, const QueueSpec& spec,
        const QueueSnapshot& before, std::int32_t lpadminStatus, const std::string& toolMessage)
    {
        if (lpadminStatus != 0) {
            std::string text = "lpadmin exited " + std::to_string(lpadminStatus) + "; nothing verified";
            if (!toolMessage.empty()) text += ": " + SecretMasking::maskedText(toolMessage);
            throw TarnelError::failed(text);
        }
        const QueueSnapshot after = QueueSnapshot::load(client, queue);
        if (auto replaced = replacedQueue(queue, before, after)) throw TarnelError::failed(std::move(*replaced));
        return after.settings(spec);
    }

    std::optional<std::string> addedWithoutDriver(const std::string& queue, const std::vector<SettingCheck>& checks)
    {
        const auto driver = std::find_if(checks.begin(), checks.end(),
            [](const SettingCheck& check) { return check.name == driverModelName || check.name == driverFileName; });
        if (driver == checks.end() || driver->applied() || driver->value) return std::nullopt;
        return queue + " was added all the same, as a raw queue without a driver, so the name " + queue
            + " is taken: modify the queue to choose a driver, or delete it";
    }

    std::optional<std::string> replacedQueue(
        const std::string& queue, const QueueSnapshot& before, const QueueSnapshot& after)
    {
        const auto was = before.attributes.string("printer-uuid");
        const auto is = after.attributes.string("printer-uuid");
        if (!was || !is || *was == *is) return std::nullopt;
        // What the new queue is like, as far as the read shows it.
        std::vector<std::string> facts;
        if (after.attributes.integer("printer-state") == PrinterState::stopped) facts.emplace_back("stopped");
        if (after.attributes.boolean("printer-is-accepting-jobs") == false) facts.emplace_back("rejecting jobs");
        if (before.ppd && !after.ppd) facts.emplace_back("without its driver");
        std::string text
            = "Not applied: " + queue + " was deleted before lpadmin ran, so lpadmin made a new queue " + queue;
        for (std::size_t i = 0; i < facts.size(); ++i)
            text += (i == 0 ? " (" : ", ") + facts[i];
        if (!facts.empty()) text += ")";
        return text + "; nothing of this change reached the queue you were changing";
    }

    std::string deviceURIWithoutUserInfo(std::string_view uri) { return SecretMasking::withoutUserInfo(uri); }

    std::string maskedDeviceURI(std::string_view uri) { return SecretMasking::maskedURI(uri); }

    std::string displayCommand(const std::vector<std::string>& lpadminArguments)
    {
        std::vector<std::string> shown = lpadminArguments;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::string& flag = shown[i];
            const bool takesValue = flag == "-p" || flag == "-v" || flag == "-m" || flag == "-P" || flag == "-D"
                || flag == "-L" || flag == "-o";
            if (!takesValue || i + 1 >= shown.size()) continue;
            if (flag == "-v") shown[i + 1] = maskedDeviceURI(shown[i + 1]);
            ++i;
        }
        return CupsTools::commandLine(CupsTools::lpadminPath, shown);
    }

} // namespace QueueAdmin

} // namespace DudiVed
