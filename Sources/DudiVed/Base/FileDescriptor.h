// A file descriptor that closes itself; a failure to close is ignored.
#pragma once

#include <unistd.h>

#include <utility>

namespace DudiVed {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    // The source is left at -1, so only one of the two ever closes the descriptor.
    FileDescriptor(FileDescriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            // The descriptor held before is closed first, before the other one is taken over.
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    // Only a non-negative descriptor is closed, so a default-made or moved-from object calls
    // nothing; get then returns -1.
    void reset()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

} // namespace DudiVed
