// Reading a whole file that must be a regular file. A FIFO, a device or a
// directory is refused without reading, and opening never waits for a writer.
#pragma once

#include "DudiVed/Base/FileDescriptor.h"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace DudiVed::RegularFile {

enum class Failure {
    // Missing, unreadable, or a read error.
    unreadable,
    // A FIFO, socket, device or directory.
    notRegular,
    // More than the limit, found before or while reading.
    tooLarge,
};

// A regular file opened for reading, with its size when it was opened.
struct Opened {
    FileDescriptor file;
    std::size_t size = 0;
};

// The file opened for reading when it is a regular file of at most `limit`
// bytes, or why it cannot be read.
std::variant<Opened, Failure> open(const std::string& path, std::size_t limit);

// The file's bytes, or why they cannot be had.
std::variant<std::string, Failure> read(const std::string& path, std::size_t limit);

// Reads up to `room` bytes of an open file into `into`, again when a signal
// cuts the read short: how many came (0 at the end), or nothing on an error.
std::optional<std::size_t> readSome(int file, char* into, std::size_t room);

// What is at `path` when it is there but is no regular file, for the user:
// "a named pipe (FIFO)", "a device", "a directory", "a socket", "a special
// file" (symbolic links followed). Nothing for a regular file or a path that cannot be looked
// at. Never opens it, so it never waits for a writer.
std::optional<std::string> otherKind(const std::string& path);

} // namespace DudiVed::RegularFile
