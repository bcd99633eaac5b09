// Decodes arbitrary text as a driver profile document and matches what it
// yields against a small driver context.
#include "DudiVed/Drivers/DriverProfiles.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<DudiVed::DriverProfile> profiles;
    try {
        profiles = DudiVed::DriverProfiles::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const DudiVed::DriverProfiles::DecodeError&) {
        return 0;
    }
    static const DudiVed::DriverContext context {
        DudiVed::PPD("*PPD-Adobe: \"4.3\"\n*Manufacturer: \"RICOH\"\n*NickName: \"RICOH M C251FW PS\"\n"),
        std::nullopt,
    };
    (void)DudiVed::DriverProfiles::matching(context, profiles);
    return 0;
}
