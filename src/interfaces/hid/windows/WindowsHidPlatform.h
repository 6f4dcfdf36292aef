#pragma once

#include "interfaces/hid/HidPlatform.h"
#include "interfaces/hid/windows/WindowsFailure.h"

#include <memory>

class DeviceChangeNotifier;

/** HID access through SetupDi, HidD and HidP, with overlapped file I/O.

    A device path is the interface's detail path (\\?\hid#vid_...). The
    enumeration is a snapshot of the present HID device interfaces, taken
    with SetupDiGetClassDevsA and read index by index; an index that can't be
    read is a gap, and the snapshot ends where Windows says there are no more.

    While a listener is set, a hidden notifier window, made on the message
    thread, receives the device-change notifications and passes arrivals and
    removals on there.
*/
class WindowsHidPlatform : public HidPlatform
{
public:
    WindowsHidPlatform();
    ~WindowsHidPlatform() override;

    //==============================================================================
    std::vector<juce::String> enumerateDevicePaths() override;
    std::unique_ptr<HidDevice> open (const juce::String& devicePath) override;
    void setListener (Listener* listener) override;
    DeviceProblem getLastOpenFailure() const override { return openFailure.getProblem(); }

    /** Read from the path, which names them (\\?\hid#vid_fff0&pid_0004...), for
        a path of the latest enumeration.
    */
    bool getIdentifiersWithoutOpening (const juce::String& devicePath,
                                       std::uint16_t& vendorId, std::uint16_t& productId) override;

    //==============================================================================
    /** Why the last enumeration or notifier set-up failed (an open's failure is
        getLastOpenFailure()'s); empty while none has.
    */
    juce::String getLastFailure() const { return failure.get(); }

    /** True while the notifier window exists and is registered for HID notifications. */
    bool isWatchingForChanges() const noexcept;

private:
    Listener* listener = nullptr;
    std::unique_ptr<DeviceChangeNotifier> notifier;
    WindowsFailure failure, openFailure;
    std::vector<juce::String> lastSnapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowsHidPlatform)
};
