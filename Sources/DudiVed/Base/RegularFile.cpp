#include "DudiVed/Base/RegularFile.h"

#include "DudiVed/Base/FileDescriptor.h"
#include "DudiVed/Base/FreshPages.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace DudiVed::RegularFile {

namespace {

    // A large file's fresh pages come in with one call before it is read
    // (FreshPages), rather than a fault per page, which costs its first read
    // several times its copy.
    void prefault(char* block, std::size_t size)
    {
        constexpr std::size_t page = 4096;
        if (size >= 16 * page) FreshPages::bringIn(block, size);
    }

} // namespace

std::variant<Opened, Failure> open(const std::string& path, std::size_t limit)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) return Failure::unreadable;
    struct stat info { };
    if (::fstat(file.get(), &info) != 0) return Failure::unreadable;
    if (!S_ISREG(info.st_mode)) return Failure::notRegular;
    if (static_cast<std::uint64_t>(info.st_size) > limit) return Failure::tooLarge;
    return Opened { std::move(file), static_cast<std::size_t>(info.st_size) };
}

std::variant<std::string, Failure> read(const std::string& path, std::size_t limit)
{
    auto opened = open(path, limit);
    if (const auto* failure = std::get_if<Failure>(&opened)) return *failure;
    const FileDescriptor& file = std::get<Opened>(opened).file;
    // The size is a first guess: the file may grow while it is read. One byte
    // more than the size lets the end be seen without another allocation.
    std::string content;
    content.reserve(std::get<Opened>(opened).size + 1);
    prefault(content.data(), content.capacity());
    // Read through a small buffer that stays in the processor's cache and
    // appended, each byte of the text is written once: sizing the text first
    // would write it all with zeros before the read writes it again.
    std::array<char, 16 * 1024> piece;
    for (;;) {
        const auto n = readSome(file.get(), piece.data(), piece.size());
        if (!n) return Failure::unreadable;
        if (*n == 0) break;
        if (*n > limit - content.size()) return Failure::tooLarge;
        content.append(piece.data(), *n);
    }
    return content;
}

std::optional<std::size_t> readSome(int file, char* into, std::size_t room)
{
    for (;;) {
        const ssize_t n = ::read(file, into, room);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::nullopt;
    }
}

std::optional<std::string> otherKind(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
    if (S_ISFIFO(info.st_mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (S_ISDIR(info.st_mode)) return "a directory";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    return "a special file";
}

} // namespace DudiVed::RegularFile
