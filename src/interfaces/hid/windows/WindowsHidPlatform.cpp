#include "interfaces/hid/windows/WindowsHidPlatform.h"
#include "interfaces/hid/windows/DeviceChangeNotifier.h"
#include "interfaces/hid/windows/WindowsHidDevice.h"

#include <juce_events/juce_events.h>

// mingw-w64's HID headers declare the functions without C linkage.
extern "C"
{
#include <hidsdi.h>
}
#include <setupapi.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
    struct DeviceInfoListDeleter
    {
        void operator() (HDEVINFO set) const { SetupDiDestroyDeviceInfoList (set); }
    };

    using DeviceInfoList = std::unique_ptr<std::remove_pointer_t<HDEVINFO>, DeviceInfoListDeleter>;

    // Windows ends an enumeration with ERROR_NO_MORE_ITEMS; this only guards
    // against a set that never says so.
    constexpr DWORD maxInterfaces = 1024;
}

WindowsHidPlatform::WindowsHidPlatform() = default;

WindowsHidPlatform::~WindowsHidPlatform()
{
    setListener (nullptr);
}

std::vector<juce::String> WindowsHidPlatform::enumerateDevicePaths()
{
    GUID hidClass;
    HidD_GetHidGuid (&hidClass);

    const auto rawSet = SetupDiGetClassDevsA (&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);

    if (rawSet == INVALID_HANDLE_VALUE)
    {
        failure.note ("SetupDiGetClassDevsA", "the HID device interfaces", GetLastError());
        return {};
    }

    const DeviceInfoList set (rawSet);
    std::vector<juce::String> paths;

    for (DWORD index = 0; index < maxInterfaces; ++index)
    {
        SP_DEVICE_INTERFACE_DATA interfaceData {};
        interfaceData.cbSize = sizeof (interfaceData);

        if (! SetupDiEnumDeviceInterfaces (set.get(), nullptr, &hidClass, index, &interfaceData))
        {
            const auto error = GetLastError();

            if (error == ERROR_NO_MORE_ITEMS)
                break;

            failure.note ("SetupDiEnumDeviceInterfaces", "HID interface " + juce::String ((int) index), error);
            paths.emplace_back();
            continue;
        }

        // First the size of the detail record, then the record with the path.
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailA (set.get(), &interfaceData, nullptr, 0, &size, nullptr);

        if (size < sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_A))
        {
            failure.note ("SetupDiGetDeviceInterfaceDetailA", "HID interface " + juce::String ((int) index), GetLastError());
            paths.emplace_back();
            continue;
        }

        juce::HeapBlock<char> storage (size, true);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*> (storage.get());
        detail->cbSize = sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_A);

        if (! SetupDiGetDeviceInterfaceDetailA (set.get(), &interfaceData, detail, size, nullptr, nullptr))
        {
            failure.note ("SetupDiGetDeviceInterfaceDetailA", "HID interface " + juce::String ((int) index), GetLastError());
            paths.emplace_back();
            continue;
        }

        paths.emplace_back (detail->DevicePath);
    }

    while (! paths.empty() && paths.back().isEmpty())
        paths.pop_back();

    lastSnapshot = paths;
    return paths;
}

std::unique_ptr<HidDevice> WindowsHidPlatform::open (const juce::String& devicePath)
{
    // Every failed open records its own reason, so that none is reported stale.
    if (devicePath.isEmpty())
    {
        openFailure.noteProblem (DeviceProblem::make (DeviceProblem::Kind::other, "CreateFileA", "an empty device path",
                                                      "no device path given"));
        return nullptr;
    }

    return WindowsHidDevice::open (devicePath, openFailure);
}

void WindowsHidPlatform::setListener (Listener* newListener)
{
    // The notifier window belongs to the thread that makes it, and Windows
    // delivers its messages through that thread's message loop.
    JUCE_ASSERT_MESSAGE_THREAD

    listener = newListener;

    if (listener == nullptr)
    {
        notifier.reset();
        return;
    }

    if (notifier != nullptr)
        return;

    notifier = std::make_unique<DeviceChangeNotifier> ([this] (bool arrived) {
        if (listener == nullptr)
            return;

        if (arrived)
            listener->hidDeviceArrived();
        else
            listener->hidDeviceRemoved();
    });

    if (! notifier->isRegistered())
        failure.noteProblem (notifier->getFailure());
}

bool WindowsHidPlatform::isWatchingForChanges() const noexcept
{
    return notifier != nullptr && notifier->isRegistered();
}

bool WindowsHidPlatform::getIdentifiersWithoutOpening (const juce::String& devicePath,
                                                       std::uint16_t& vendorId, std::uint16_t& productId)
{
    // Only a device that is present: a path alone proves nothing. The paths
    // asked about come from the latest enumeration, so that snapshot answers
    // without enumerating again for every device that can't be opened.
    if (devicePath.isEmpty() || std::find (lastSnapshot.begin(), lastSnapshot.end(), devicePath) == lastSnapshot.end())
        return false;

    const auto hexAfter = [&devicePath] (const char* key, std::uint16_t& value)
    {
        const auto at = devicePath.indexOfIgnoreCase (key);

        if (at < 0)
            return false;

        const auto digits = devicePath.substring (at + (int) std::strlen (key)).substring (0, 4);

        if (digits.length() != 4 || ! digits.containsOnly ("0123456789abcdefABCDEF"))
            return false;

        value = (std::uint16_t) digits.getHexValue32();
        return true;
    };

    return hexAfter ("vid_", vendorId) && hexAfter ("pid_", productId);
}
