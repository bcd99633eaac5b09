// The reader of the user's lpoptions file ("~/.cups/lpoptions"), where CUPS
// keeps a user's own option defaults per queue. Read only; nothing here
// reports an error.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace DudiVed::LpOptionsFile {

using Options = std::map<std::string, std::string>;

// $HOME/.cups/lpoptions (the password entry's home when HOME is unset).
std::string userFileURL();
// lpoptions in the CUPS server root ($CUPS_SERVERROOT, else /etc/cups),
// which lpoptions run as root writes: defaults for every user's jobs.
std::string serverFileURL();
// The options the file at `path` sets for the queue; empty when the file is
// missing, unreadable, not a regular file or not UTF-8.
Options optionsFromFile(std::string_view queue, const std::string& path);
// The options of every "Dest"/"Default" line for the queue, merged in file
// order so that later values win, as CUPS reads the file: lines end at line
// feed or carriage return, "#" starts a comment, the keyword and the queue
// name are compared ignoring letter case, and an instance "queue/inst" is
// another destination.
Options options(std::string_view queue, std::string_view text);
// The queue named by the first "Default" line of the text (its queue part,
// without an instance), as CUPS reads the file; nothing without one.
std::optional<std::string> defaultDestination(std::string_view text);
// The same for the file at `path`; nothing when it cannot be read.
std::optional<std::string> defaultDestinationFromFile(const std::string& path);

// Where a user's default destination comes from, as the CUPS tools take it
// (lp, lpstat -d): LPDEST in this process's environment, else PRINTER
// (unless it is "lp"), else the user's file, else the server's.
struct DefaultDestination {
    // The queue part of the destination, without an instance (empty when a
    // variable set empty names none).
    std::string queue;
    // The file that names it; empty when the environment does.
    std::string file;
    // The environment variable that names it, "LPDEST" or "PRINTER"; empty
    // when a file does.
    std::string variable;
};
std::optional<DefaultDestination> defaultDestination();

// One setting of the server's or the user's lpoptions for a queue.
struct Setting {
    // The option name and value as the file writes them.
    std::string name;
    std::string value;
    // True for the server's file, false for the user's.
    bool serverFile = false;
};

// The option parser of lpoptions lines: name=value pairs with quotes,
// backslashes and braces, separated by spaces and tabs; a lone name means
// "true".
Options parse(std::string_view text);

} // namespace DudiVed::LpOptionsFile
