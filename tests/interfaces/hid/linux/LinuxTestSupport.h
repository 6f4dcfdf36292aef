#pragma once

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>

#include <dirent.h>

/** Observations of the process that the Linux backend's tests make. */
namespace LinuxTestSupport
{
    /** How many descriptors the process has open now. */
    inline int countOpenDescriptors()
    {
        int count = 0;

        if (auto* dir = ::opendir ("/proc/self/fd"))
        {
            while (::readdir (dir) != nullptr)
                ++count;

            ::closedir (dir);
        }

        return count;
    }

    /** True if the message loop watches fd, once. */
    inline bool isWatchedByTheMessageLoop (int fd)
    {
        const auto fds = juce::LinuxEventLoopInternal::getRegisteredFds();
        return std::count (fds.begin(), fds.end(), fd) == 1;
    }
}
