#pragma once

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <cstdint>
#include <vector>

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

    /** The bytes of a report descriptor fixture in tests/data/report-descriptors
        (also the fuzzer's seeds); empty if there is no such file.
    */
    inline std::vector<std::uint8_t> readReportDescriptorFile (const char* name)
    {
        juce::MemoryBlock block;
        juce::File (REFLASHOR_TEST_DATA_DIR).getChildFile ("report-descriptors").getChildFile (name).loadFileAsData (block);
        const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
        return { bytes, bytes + block.getSize() };
    }

    /** True if the message loop watches fd, once. */
    inline bool isWatchedByTheMessageLoop (int fd)
    {
        const auto fds = juce::LinuxEventLoopInternal::getRegisteredFds();
        return std::count (fds.begin(), fds.end(), fd) == 1;
    }
}
