#include "interfaces/hid/HidPlatform.h"
#include "common/Diagnostics.h"
#include "interfaces/hid/virtual/VirtualHidPlatform.h"

#if REFLASHOR_HID_LINUX
 #include "interfaces/hid/linux/LinuxHidPlatform.h"
#elif REFLASHOR_HID_WINDOWS
 #include "interfaces/hid/windows/WindowsHidPlatform.h"
#endif

#include <juce_events/juce_events.h>

#include <mutex>

namespace
{
    std::mutex currentLock;

    /** Holds the current platform until the framework shuts down, so that it goes
        while the message manager still exists and before the leak checks at exit.
    */
    struct CurrentPlatform : juce::DeletedAtShutdown
    {
        ~CurrentPlatform() override
        {
            std::unique_ptr<HidPlatform> leaving;

            {
                const std::lock_guard<std::mutex> lock (currentLock);
                std::swap (leaving, platform);
                instance = nullptr;
            }
        }

        std::unique_ptr<HidPlatform> platform;
        static CurrentPlatform* instance;
    };

    CurrentPlatform* CurrentPlatform::instance = nullptr;

    std::unique_ptr<HidPlatform>& currentPlatform()
    {
        if (CurrentPlatform::instance == nullptr)
            CurrentPlatform::instance = new CurrentPlatform();

        return CurrentPlatform::instance->platform;
    }
}

HidPlatform& HidPlatform::getCurrent()
{
    const std::lock_guard<std::mutex> lock (currentLock);
    auto& platform = currentPlatform();

    if (platform == nullptr)
        platform = createDefault();

    return *platform;
}

std::unique_ptr<HidPlatform> HidPlatform::setCurrent (std::unique_ptr<HidPlatform> platform)
{
    const std::lock_guard<std::mutex> lock (currentLock);
    std::swap (platform, currentPlatform());
    return platform;
}

std::unique_ptr<HidPlatform> HidPlatform::createDefault()
{
    if (juce::SystemStats::getEnvironmentVariable ("REFLASHOR_DEVICE", {}) == "virtual")
    {
        // A demo run must never pass for a real update.
        static std::once_flag told;
        std::call_once (told, []
        {
            Diagnostics::write ("REFLASHOR_DEVICE=virtual: updating the virtual M-Deck, not a real device");
        });

        return VirtualHidPlatform::createFromEnvironment();
    }

   #if REFLASHOR_HID_LINUX
    return createLinuxHidPlatform();
   #elif REFLASHOR_HID_WINDOWS
    return std::make_unique<WindowsHidPlatform>();
   #else
    // No HID access on this platform yet: a bus with nothing plugged in.
    return std::make_unique<VirtualHidPlatform>();
   #endif
}
