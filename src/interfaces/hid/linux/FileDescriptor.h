#pragma once

#include <utility>

#include <unistd.h>

/** Owns one file descriptor and closes it when it goes. */
class FileDescriptor
{
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor (int descriptorToOwn) noexcept : fd (descriptorToOwn) {}

    FileDescriptor (FileDescriptor&& other) noexcept : fd (other.release()) {}

    FileDescriptor& operator= (FileDescriptor&& other) noexcept
    {
        reset (other.release());
        return *this;
    }

    ~FileDescriptor() { reset(); }

    /** The descriptor, or -1 for none. */
    int get() const noexcept { return fd; }
    bool isValid() const noexcept { return fd >= 0; }

    /** Closes the descriptor held and takes another (or none). */
    void reset (int descriptorToOwn = -1) noexcept
    {
        if (fd >= 0)
            ::close (fd);

        fd = descriptorToOwn;
    }

    /** Gives the descriptor up without closing it. */
    int release() noexcept { return std::exchange (fd, -1); }

private:
    int fd = -1;

    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;
};
