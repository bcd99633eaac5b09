// Classifies arbitrary leading bytes of a filter file, as read from disk.
#include "DudiVed/Drivers/DriverFilters.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Only the first bytes of a file are ever classified.
    const auto header = std::span(data, size).first(std::min(size, DudiVed::DriverFilterCheck::headerSize));
    const auto status = DudiVed::DriverFilterCheck::status(header);
    // The report texts of a filter with that status.
    const DudiVed::DriverFilterReport report { { DudiVed::DriverFilter {
        "cupsFilter", "application/pdf 0 filter", "filter", "/filter", status } } };
    (void)report.warning();
    return 0;
}
