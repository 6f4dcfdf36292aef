/*
 * Takes the lock in the constructor by binding a socket to the name, and holds it for as long as
 * that descriptor stays open. The descriptor is the whole state: 0 or more is a bound socket, -1
 * means not had, and -2 stands for platforms without a lock, which the destructor must not close.
 */
#include "common/SystemWideLock.h"

#if ! defined (_WIN32)

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

struct SystemWideLock::Native
{
    int fd = -1;
    ~Native() { if (fd >= 0) ::close (fd); }
};

SystemWideLock::SystemWideLock (const juce::String& name)
    : native (std::make_unique<Native>())
{
   #if defined (__linux__)
    const auto fullName = "reflashor/" + name;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;

    // The abstract namespace: a first byte of 0, then the name, no terminator.
    const auto length = std::min (std::strlen (fullName.toRawUTF8()), sizeof (address.sun_path) - 1);
    std::memcpy (address.sun_path + 1, fullName.toRawUTF8(), length);

    native->fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (native->fd < 0)
    {
        failure = "socket on " + fullName + ": " + juce::String (std::strerror (errno));
        return;
    }

    // The length counts the leading 0 and the name alone: with the whole struct, its trailing
    // zeros would become part of the name.
    if (::bind (native->fd, reinterpret_cast<const sockaddr*> (&address),
                (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + length)) != 0)
    {
        // Kept at once, since later calls may change errno.
        const int error = errno;
        failure = error == EADDRINUSE ? juce::String (heldElsewhereText)
                                      : "bind on " + fullName + ": " + juce::String (std::strerror (error));
        ::close (native->fd);
        native->fd = -1;
    }
   #else
    juce::ignoreUnused (name);
    native->fd = -2; // no system-wide lock here: had by everyone
   #endif
}

SystemWideLock::~SystemWideLock() = default;

bool SystemWideLock::isHeld() const noexcept
{
    return native != nullptr && native->fd != -1;
}

#endif
