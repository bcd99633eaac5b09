/*
 * Finds what the library needs from the host: the cupsd socket to use, CUPS's configuration and
 * state directories from their environment variables or platform defaults, the user's login name
 * and home directory from the password database, and a private temporary directory. cupsServer
 * reads CUPS_SERVER and the user's and the system's client.conf and hands them to
 * resolveCupsServer, which keeps the first that names a server. privateTemporaryDirectory shares
 * one directory, made on first use under a mutex, among all its callers.
 */
#include "DudiVed/Base/Platform.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/RegularFile.h"
#include "DudiVed/Base/TarnelError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <sstream>
#include <variant>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace DudiVed::Platform {

namespace {

    // Looks up the effective user with getpwuid_r, doubling the buffer for as long as it reports
    // ERANGE. When the user has no entry, the home is empty and the name is the numeric user id.
    std::string passwordEntryField(bool wantHome)
    {
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf gives -1 when it knows no limit and may give a small value; in either case the
        // lookup starts with 16384 bytes.
        if (size < 1024) size = 16384;
        std::vector<char> buffer(static_cast<std::size_t>(size));
        passwd entry {};
        passwd* result = nullptr;
        while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE) {
            buffer.resize(buffer.size() * 2);
        }
        if (result == nullptr) return wantHome ? std::string() : std::to_string(geteuid());
        return wantHome ? std::string(entry.pw_dir ? entry.pw_dir : "")
                        : std::string(entry.pw_name ? entry.pw_name : "");
    }

    bool isPrivateDirectory(const std::string& path)
    {
        struct stat st { };
        // lstat rather than stat, so a symbolic link never counts; the directory must belong to
        // the effective user and give the group and others no permission bits.
        if (lstat(path.c_str(), &st) != 0) return false;
        return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
    }

    // The largest client.conf read; CUPS's own holds a few lines.
    constexpr std::size_t maximumClientConfSize = 1024 * 1024;

    // The value of the last ServerName line of a client.conf, as cupsd's client
    // library reads it (the directive in any letter case; "#" starts a comment).
    // What is not a regular file of a sensible size names no server.
    std::optional<std::string> serverName(const std::string& path)
    {
        const auto content = RegularFile::read(path, maximumClientConfSize);
        const auto* text = std::get_if<std::string>(&content);
        if (!text) return std::nullopt;
        std::optional<std::string> value;
        std::istringstream lines(*text);
        std::string line;
        // Each ServerName line overrides the one before, so the last wins; a directive with
        // nothing after it is skipped.
        while (std::getline(lines, line)) {
            const std::size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#') continue;
            const std::size_t nameEnd = line.find_first_of(" \t", start);
            if (nameEnd == std::string::npos) continue;
            if (!ASCII::equalIgnoringCase(std::string_view(line).substr(start, nameEnd - start), "ServerName"))
                continue;
            const std::size_t valueStart = line.find_first_not_of(" \t", nameEnd);
            // The '\r' of a CRLF file is trimmed with the blanks: "  servername  host:631 \r"
            // gives "host:631", while "ServerName \r" leaves valueEnd before valueStart and is
            // skipped.
            const std::size_t valueEnd = line.find_last_not_of(" \t\r");
            if (valueStart == std::string::npos || valueEnd < valueStart) continue;
            value = line.substr(valueStart, valueEnd + 1 - valueStart);
        }
        return value;
    }

    bool isLoopback(std::string host)
    {
        // "host/version=1.1" and "host:port" name the host before them.
        host = host.substr(0, host.find('/'));
        // Brackets hold an IPv6 address ("[::1]:631" gives "::1"); a bare address with several
        // colons such as "::1" stays whole, and only a single colon marks a port.
        if (host.starts_with('[')) {
            const std::size_t close = host.find(']');
            host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        } else if (std::count(host.begin(), host.end(), ':') == 1) {
            host = host.substr(0, host.find(':'));
        }
        host = ASCII::lowercased(std::move(host));
        if (host == "localhost" || host == "localhost." || host == "::1") return true;
        in_addr address {};
        return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
    }

} // namespace

CupsServer resolveCupsServer(
    const std::optional<std::string>& environment, const std::string& userConfig, const std::string& systemConfig)
{
    std::optional<std::string> value;
    std::string source;
    // An empty CUPS_SERVER counts as unset, so the client.conf files are read next.
    if (environment && !environment->empty()) {
        value = environment;
        source = "CUPS_SERVER";
    } else if ((value = serverName(userConfig))) {
        source = "ServerName in " + userConfig;
    } else if ((value = serverName(systemConfig))) {
        source = "ServerName in " + systemConfig;
    }
    if (!value) return { defaultCupsSocket, std::nullopt };
    // A value starting with '/' is a socket path and is used as given.
    if (value->starts_with('/')) return { *value, std::nullopt };
    if (isLoopback(*value)) return { defaultCupsSocket, std::nullopt };
    // A remote server is not used: the default socket comes back with a message naming where the
    // value came from, e.g. "... but CUPS_SERVER names the server printhost:631".
    return { defaultCupsSocket, "Tarnel manages the local cupsd only, but " + source + " names the server " + *value };
}

CupsServer cupsServer()
{
    const char* environment = std::getenv("CUPS_SERVER");
    return resolveCupsServer(environment ? std::optional<std::string>(environment) : std::nullopt,
        homeDirectory() + "/.cups/client.conf", cupsServerRoot() + "/client.conf");
}

std::string cupsServerRoot()
{
#ifdef __APPLE__
    return "/private/etc/cups";
#else
    const char* root = std::getenv("CUPS_SERVERROOT");
    if (root != nullptr && root[0] != '\0') return root;
    return "/etc/cups";
#endif
}

std::string cupsStateDirectory()
{
    const char* directory = std::getenv("CUPS_STATEDIR");
    if (directory != nullptr && directory[0] != '\0') return directory;
#ifdef __APPLE__
    return "/private/var/run/cups";
#else
    return "/run/cups";
#endif
}

std::string loginName() { return passwordEntryField(false); }

std::string homeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    return passwordEntryField(true);
}

std::string privateTemporaryDirectory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it is absolute and passes isPrivateDirectory; otherwise a
    // directory is made.
    if (runtime != nullptr && runtime[0] == '/' && isPrivateDirectory(runtime)) return runtime;

    // One directory per process, made on first use and removed with what it
    // holds when the program ends.
    struct MadeDirectory {
        std::string path;
        // Runs at program exit and removes the directory with its contents only while it still
        // passes isPrivateDirectory, so a path that has become a link or another user's directory
        // is left alone.
        ~MadeDirectory()
        {
            std::error_code ignored;
            if (!path.empty() && isPrivateDirectory(path)) std::filesystem::remove_all(path, ignored);
        }
    };
    static std::mutex mutex;
    static MadeDirectory madeDirectory;
    std::string& made = madeDirectory.path;
    // Threads asking at once make only one directory between them.
    std::lock_guard lock(mutex);
    // A directory already made is reused while it stays private; once it is removed or changed, a
    // new one is made.
    if (!made.empty() && isPrivateDirectory(made)) return made;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    std::string pattern = base + "/tarnel-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp rewrites the XXXXXX in place, hence the writable NUL-ended copy, and makes the
    // directory for the owner alone.
    if (mkdtemp(buffer.data()) == nullptr) {
        throw TarnelError::failed("cannot create a temporary directory in " + base + ": " + std::strerror(errno));
    }
    made = buffer.data();
    return made;
}

} // namespace DudiVed::Platform
