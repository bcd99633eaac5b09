// The values that differ between the platforms Tarnel runs on, chosen in one
// place. Linux is the platform we build, run and test.
#pragma once

#include <string>

namespace DudiVed::Platform {

// cupsd's Unix socket: CUPS_SERVER when it holds an absolute path, else the
// system's socket.
std::string cupsSocketPath();
// The CUPS server root (queue PPD files live in its "ppd" folder).
std::string cupsServerRoot();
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
