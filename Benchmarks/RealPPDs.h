// Real PPDs for the benchmarks, made by the driver programs of Debian's driver
// packages (openprinting-ppds, Gutenprint, hpcups through cups-driverd) as
// cupsd makes a queue's PPD: a fixed list of named files, so that a figure
// does not change with what else is installed. A file whose driver is not
// installed is simply not made; the caller says so.
#pragma once

#include "DudiVed/CupsAccess/CupsTools.h"

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

namespace RealPPDs {

struct Source {
    const char* label;
    // The driver program, or a glob-free prefix of its name in
    // /usr/lib/cups/driver when its name carries a version.
    const char* program;
    // The PPD's name as the program lists it; "%s" stands for the version.
    const char* name;
};

// The largest PPDs of openprinting-ppds: the Canon iPR C650 (636 KB, 9,286
// constraint lines) and the 610 KB family of the Ricoh Pro C7200S, and two
// more of the largest.
constexpr Source canonIPRC650 { "Canon iPR C650", "/usr/lib/cups/driver/openprinting-ppds",
    "openprinting-ppds:0/ppd/openprinting/Canon/cnprc650x1g.ppd" };
constexpr Source ricohProC7200S { "Ricoh Pro C7200S PS", "/usr/lib/cups/driver/openprinting-ppds",
    "openprinting-ppds:0/ppd/openprinting/Ricoh/PS/Ricoh-Pro_C7200S_PS.ppd" };
constexpr Source ricohPro8210S { "Ricoh Pro 8210S PS", "/usr/lib/cups/driver/openprinting-ppds",
    "openprinting-ppds:0/ppd/openprinting/Ricoh/PS/Ricoh-Pro_8210S_PS.ppd" };
constexpr Source lexmarkCS920 { "Lexmark CS920", "/usr/lib/cups/driver/openprinting-ppds",
    "openprinting-ppds:0/ppd/openprinting/Lexmark/Lexmark_CS920_Series.ppd" };
// Gutenprint's largest, and an ordinary office laser of it.
constexpr Source epsonP9000C { "Epson P9000 Commercial", "/usr/lib/cups/driver/gutenprint.",
    "gutenprint.%s://escp2-p9000c/expert" };
constexpr Source hpLaserJet4 { "HP LaserJet 4 (Gutenprint)", "/usr/lib/cups/driver/gutenprint.",
    "gutenprint.%s://pcl-4/expert" };
// hpcups, compiled by cups-driverd from hpcups.drv.
constexpr Source hpOfficejet6800 { "HP Officejet 6800", "/usr/lib/cups/daemon/cups-driverd",
    "drv:///hpcups.drv/hp-officejet_6800.ppd" };
constexpr Source hpLaserJetP2015 { "HP LaserJet P2015dn", "/usr/lib/cups/daemon/cups-driverd",
    "drv:///hpcups.drv/hp-laserjet_p2015dn_series.ppd" };
// An ordinary office copier of openprinting-ppds.
constexpr Source canonC3320L { "Canon iR-ADV C3320L", "/usr/lib/cups/driver/openprinting-ppds",
    "openprinting-ppds:0/ppd/openprinting/Canon/cnadvc332lx1g.ppd" };

// The program and the PPD name of a source, the version of a versioned
// program filled in; nothing when it is not installed.
inline std::optional<std::pair<std::string, std::string>> locate(const Source& source)
{
    namespace fs = std::filesystem;
    std::string program = source.program;
    std::string name = source.name;
    if (program.back() == '.') {
        std::error_code error;
        std::string found;
        for (const auto& entry : fs::directory_iterator(fs::path(program).parent_path(), error)) {
            const std::string path = entry.path().string();
            if (path.starts_with(program) && (found.empty() || path > found)) found = path;
        }
        if (found.empty()) return std::nullopt;
        const std::string version = found.substr(program.size());
        program = found;
        name.replace(name.find("%s"), 2, version);
    }
    if (::access(program.c_str(), X_OK) != 0) return std::nullopt;
    return std::pair { program, name };
}

// The PPD's text as its driver program writes it; nothing when the driver
// is not installed or writes no PPD.
inline std::optional<std::string> make(const Source& source)
{
    const auto located = locate(source);
    if (!located) return std::nullopt;
    const DudiVed::ToolResult made
        = DudiVed::CupsTools::run(located->first, { "cat", located->second }, DudiVed::CupsTools::Output::whole);
    // Anything shorter is an error message, not a PPD.
    if (!made.succeeded() || made.standardOutput.size() < 1000) return std::nullopt;
    return std::string(made.standardOutput.begin(), made.standardOutput.end());
}

} // namespace RealPPDs
