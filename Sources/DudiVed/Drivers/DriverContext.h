// What the system knows about the driver of one queue: its parsed PPD, when
// cupsd has one, and the driver-related printer attributes cupsd reports.
#pragma once

#include "DudiVed/CupsAccess/IPPTypes.h"
#include "DudiVed/Drivers/PPD.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace DudiVed {

class CupsClient;

// An immutable value; copies are independent and may cross threads. The
// derived texts are computed on every call.
struct DriverContext {
    // The queue's parsed PPD; absent when cupsd delivers none for the queue.
    std::optional<PPD> ppd;
    // The printer attributes read for the queue; load() always sets them.
    std::optional<IPPGroup> attributes;

    // The printer attributes load() requests, in this order.
    static constexpr std::array<std::string_view, 7> requestedAttributes = {
        "printer-make-and-model",
        "print-color-mode-supported",
        "print-color-mode-default",
        "sides-supported",
        "sides-default",
        "media-supported",
        "media-default",
    };

    // Reads the queue's driver attributes, then its PPD. Blocks the calling
    // (worker) thread. Throws the attribute request's error unchanged (and
    // then requests no PPD), or the PPD download's error; a queue without a
    // PPD is no failure.
    static DriverContext load(CupsClient& client, const std::string& queue);

    // The PPD's "Manufacturer"; the printer attributes are not consulted.
    std::optional<std::string> manufacturer() const;
    // The PPD's "NickName", else the text of "printer-make-and-model".
    std::optional<std::string> nickName() const;
    // The name messages use for the driver: NickName, make and model,
    // Manufacturer, else "this driver".
    std::string driverName() const;

    // Whether the queue's driver accepts key=value: a PPD option of that
    // keyword decides alone (its choices, or for "Custom." values whether it
    // has custom parameters); otherwise a "<name>-default" key is checked
    // against the printer attribute "<name>-supported".
    bool supports(std::string_view key, std::string_view value) const;
};

} // namespace DudiVed
