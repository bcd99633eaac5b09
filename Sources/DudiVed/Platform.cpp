/*
 * Finds the locations and identity the program depends on. The CUPS socket and server root come
 * from the environment, with fixed fallbacks. The login name and home directory come from the
 * password database. privateTemporaryDirectory prefers XDG_RUNTIME_DIR; otherwise it makes one
 * directory per process with mkdtemp, guarded by a mutex and removed at exit if it is still
 * private.
 */
#include "DudiVed/Platform.h"

#include "DudiVed/IPP/CupsClient.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace DudiVed::Platform {

namespace {

std::string passwordEntryField(bool wantHome)
{
    // sysconf returns -1 when it has no limit, so any answer below 1024 is replaced by 16384. A
    // buffer that proves too small is doubled until getpwuid_r stops returning ERANGE.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size < 1024) size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd entry{};
    passwd* result = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // With no entry for the effective user, the login name falls back to the numeric user ID and
    // the home directory to an empty string.
    if (result == nullptr) return wantHome ? std::string() : std::to_string(geteuid());
    return wantHome ? std::string(entry.pw_dir ? entry.pw_dir : "") : std::string(entry.pw_name ? entry.pw_name : "");
}

bool isPrivateDirectory(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a symbolic link is never accepted. The directory must belong
    // to the effective user and have no group or other permission bits.
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

std::string cupsSocketPath()
{
    const char* server = std::getenv("CUPS_SERVER");
    // Only an absolute path counts; a CUPS_SERVER that names a host is ignored here.
    if (server != nullptr && server[0] == '/') return server;
#ifdef __APPLE__
    return "/private/var/run/cupsd";
#else
    return "/run/cups/cups.sock";
#endif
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
    if (runtime != nullptr && runtime[0] == '/' && isPrivateDirectory(runtime)) return runtime;

    // One directory per process, made on first use and removed with what it
    // holds when the program ends.
    struct MadeDirectory {
        std::string path;
        ~MadeDirectory()
        {
            std::error_code ignored;
            if (!path.empty() && isPrivateDirectory(path)) std::filesystem::remove_all(path, ignored);
        }
    };
    static std::mutex mutex;
    static MadeDirectory madeDirectory;
    std::string& made = madeDirectory.path;
    std::lock_guard lock(mutex);
    // The made directory is reused while it is still private; if it was removed or changed, a new
    // one is made.
    if (!made.empty() && isPrivateDirectory(made)) return made;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    std::string pattern = base + "/tarnel-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp replaces the X's and creates the directory with mode 0700; on failure, errno gives
    // the reason shown.
    if (mkdtemp(buffer.data()) == nullptr) {
        throw TarnelError::failed("cannot create a temporary directory in " + base + ": " + std::strerror(errno));
    }
    made = buffer.data();
    return made;
}

} // namespace DudiVed::Platform
