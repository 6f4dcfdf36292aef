#pragma once

#include "interfaces/hid/DeviceProblem.h"

#include <juce_core/juce_core.h>

#include <functional>

/** A hidden window of the class "SWUpdaterSystemChangeNotifier", registered for
    device-change notifications of HID device interfaces.

    Windows sends WM_DEVICECHANGE to the thread that made the window, through
    its message loop: made on the message thread, the callback runs there.
    Arrivals (DBT_DEVICEARRIVAL) and completed removals (DBT_DEVICEREMOVECOMPLETE)
    reach the callback; every other message goes to DefWindowProcA. Destroying
    the notifier unregisters the notification and destroys the window, so no
    notification arrives afterwards.
*/
class DeviceChangeNotifier
{
public:
    /** The window's class name, and its name. */
    static constexpr const char* className = "SWUpdaterSystemChangeNotifier";

    /** Called with true for an arrival, false for a removal. */
    using Callback = std::function<void (bool arrived)>;

    explicit DeviceChangeNotifier (Callback callback);
    ~DeviceChangeNotifier();

    /** False if the notification registration failed (its reason in getFailure()). */
    bool isRegistered() const noexcept { return registration != nullptr; }

    /** Why the window or its registration failed; of kind none when neither did. */
    DeviceProblem getFailure() const { return failure; }

    /** Handles one message for the window; what the window procedure returns. */
    juce::pointer_sized_int handleMessage (unsigned int message, juce::pointer_sized_uint wParam, juce::pointer_sized_int lParam);

private:
    Callback callback;
    void* window = nullptr;       // HWND
    void* registration = nullptr; // HDEVNOTIFY
    DeviceProblem failure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceChangeNotifier)
};
