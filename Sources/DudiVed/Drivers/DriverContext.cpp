/*
 * Fills a DriverContext from two cupsd requests, printer attributes first and then the PPD, and
 * answers questions about the queue's driver from it, preferring the PPD and falling back to the
 * attributes.
 */
#include "DudiVed/Drivers/DriverContext.h"

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/Drivers/PPD.h"

#include <algorithm>
#include <utility>

namespace DudiVed {

namespace {

    // Nothing when no attributes were loaded or they lack printer-make-and-model.
    std::optional<std::string> makeAndModel(const std::optional<IPPGroup>& attributes)
    {
        if (!attributes) return std::nullopt;
        return attributes->string("printer-make-and-model");
    }

} // namespace

DriverContext DriverContext::load(CupsClient& client, const std::string& queue)
{
    const std::vector<std::string> requested(requestedAttributes.begin(), requestedAttributes.end());
    IPPGroup group = client.getPrinterAttributes(queue, requested);
    std::optional<PPD> ppd;
    // Handed over, the text is kept by the PPD rather than copied from.
    if (auto text = client.getPPD(queue)) ppd.emplace(std::move(*text));
    return DriverContext { std::move(ppd), std::move(group) };
}

std::optional<std::string> DriverContext::manufacturer() const
{
    if (!ppd) return std::nullopt;
    return ppd->attribute("Manufacturer");
}

std::optional<std::string> DriverContext::nickName() const
{
    if (ppd) {
        if (auto name = ppd->attribute("NickName")) return name;
    }
    return makeAndModel(attributes);
}

std::string DriverContext::driverName() const
{
    // Order matters: NickName, then make and model, outrank Manufacturer, so a PPD with only a
    // Manufacturer still names the driver.
    if (auto name = nickName()) return *name;
    if (auto name = manufacturer()) return *name;
    return "this driver";
}

bool DriverContext::supports(std::string_view key, std::string_view value) const
{
    if (ppd) {
        // An option of this keyword decides alone: a choice it lacks gives false even when the
        // printer attributes list the value.
        if (const auto* option = ppd->findOption(key)) {
            if (value.starts_with(PPD::customPrefix)) return !option->customParameters.empty();
            return std::find(option->choices.begin(), option->choices.end(), value) != option->choices.end();
        }
    }
    // Only keys ending in defaultSuffix get this fallback; the suffix gives way to "-supported",
    // and the value must equal one of that attribute's strings exactly.
    if (key.ends_with(defaultSuffix) && attributes) {
        std::string supported(withoutDefaultSuffix(key));
        supported += "-supported";
        const auto values = attributes->strings(supported);
        return std::find(values.begin(), values.end(), value) != values.end();
    }
    return false;
}

} // namespace DudiVed
