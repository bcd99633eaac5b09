// One requested setting of a queue as read back from cupsd, and whether it
// took.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace DudiVed {

// One requested setting as read back from cupsd.
struct SettingCheck {
    // "device-uri (-v)", "printer-info (-D)", "printer-location (-L)" or the
    // option key.
    std::string name;
    // "ipp", "ppd", "ipp <key>-default" or "not found".
    std::string source;
    // What cupsd reports; absent when nothing was found.
    std::optional<std::string> value;
    // The value asked for. A device URI's password shows as bullets here.
    std::string wanted;
    // How the value read back is compared with the wanted one.
    enum class Match {
        // QueueSnapshot::matches of the two.
        value,
        // Both device URIs without their user-info: cupsd never reports the
        // user-info back.
        withoutUserInfo,
        // Any value counts: a driver took when the queue has a PPD.
        anyValue,
        // The value is the NickName of a PPD that libcups made for an IPP
        // Everywhere printer ("<make and model> - IPP Everywhere").
        ippEverywhere,
    };
    Match match = Match::value;
    // Which setting of the spec asked for the value: its field, or one of
    // its options.
    enum class Setting { deviceURI, description, location, driver, option };
    Setting setting = Setting::option;

    // The names of the driver's check: for a model ("-m") and for a PPD file
    // ("-P").
    static constexpr const char* driverModelName = "driver (-m)";
    static constexpr const char* driverFileName = "driver (-P)";

    // The value read back counts as the value wanted (QueueSnapshot::matches).
    bool applied() const;
};

} // namespace DudiVed
