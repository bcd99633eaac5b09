// The values that differ between the platforms Tarnel runs on, chosen in one
// place. Linux is the platform we build, run and test.
#pragma once

#include <optional>
#include <string>

namespace DudiVed::Platform {

// The cupsd that Tarnel manages, found as the CUPS tools find their server.
struct CupsServer {
    // cupsd's Unix socket.
    std::string socketPath;
    // Set when the server named is another host: Tarnel manages the local
    // cupsd only. The text says what named it.
    std::optional<std::string> refusal;
};

// The system's cupsd socket.
#ifdef __APPLE__
inline constexpr const char* defaultCupsSocket = "/private/var/run/cupsd";
#else
inline constexpr const char* defaultCupsSocket = "/run/cups/cups.sock";
#endif

// The server from the first of: `environment` (the value of CUPS_SERVER),
// ServerName in the file `userConfig`, ServerName in the file `systemConfig`;
// else the default socket. An absolute path is the socket; "localhost" or a
// loopback address (with or without a port) is the default socket; any other
// host is refused.
CupsServer resolveCupsServer(
    const std::optional<std::string>& environment, const std::string& userConfig, const std::string& systemConfig);
// resolveCupsServer of CUPS_SERVER, ~/.cups/client.conf and client.conf in the
// CUPS server root.
CupsServer cupsServer();
// The CUPS server root (queue PPD files live in its "ppd" folder).
std::string cupsServerRoot();
// cupsd's state directory, where its local certificates live ("certs/0" is
// root's): $CUPS_STATEDIR, else the system's.
std::string cupsStateDirectory();
// The login name of the user the program runs as (from the password
// database, never from the environment).
std::string loginName();
// The user's home directory: $HOME, else the password entry's.
std::string homeDirectory();
// A private directory of the user's (mode 0700) for temporary files:
// $XDG_RUNTIME_DIR when usable, else one made with mkdtemp. Throws
// TarnelError::failed when none can be had.
std::string privateTemporaryDirectory();

// Texts that name the platform.
inline constexpr const char* adminGroup = "lpadmin";
inline constexpr const char* thisMachine = "this computer";
inline constexpr const char* fileViewer = "File Manager";
inline constexpr const char* ppdChooserFolder = "/usr/share/ppd";

} // namespace DudiVed::Platform
