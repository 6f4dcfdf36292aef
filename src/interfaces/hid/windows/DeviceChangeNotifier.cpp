#include "interfaces/hid/windows/DeviceChangeNotifier.h"
#include "interfaces/hid/windows/WindowsFailure.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dbt.h>
// mingw-w64's HID headers declare the functions without C linkage.
extern "C"
{
#include <hidsdi.h>
}

namespace
{
    LRESULT CALLBACK notifierWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (auto* notifier = reinterpret_cast<DeviceChangeNotifier*> (GetWindowLongPtrA (window, GWLP_USERDATA)))
            return (LRESULT) notifier->handleMessage (message, (juce::pointer_sized_uint) wParam, (juce::pointer_sized_int) lParam);

        return DefWindowProcA (window, message, wParam, lParam);
    }
}

DeviceChangeNotifier::DeviceChangeNotifier (Callback callbackToUse)
    : callback (std::move (callbackToUse))
{
    const auto module = GetModuleHandleA (nullptr);

    WNDCLASSEXA windowClass {};
    windowClass.cbSize = sizeof (windowClass);
    windowClass.lpfnWndProc = notifierWindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = className;

    // A second notifier in the process finds the class there already, with the same procedure.
    if (RegisterClassExA (&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    {
        failure = WindowsFailure::problemOf ("RegisterClassExA", className, GetLastError());
        return;
    }

    auto* hwnd = CreateWindowExA (0, className, className, 0, 0, 0, 0, 0, nullptr, nullptr, module, nullptr);

    if (hwnd == nullptr)
    {
        failure = WindowsFailure::problemOf ("CreateWindowExA", className, GetLastError());
        return;
    }

    window = hwnd;
    SetWindowLongPtrA (hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));

    DEV_BROADCAST_DEVICEINTERFACE_A filter {};
    filter.dbcc_size = sizeof (filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid (&filter.dbcc_classguid);

    // Without the registration the app still finds a product present at start.
    registration = RegisterDeviceNotificationA (hwnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);

    if (registration == nullptr)
        failure = WindowsFailure::problemOf ("RegisterDeviceNotificationA", className, GetLastError());
}

DeviceChangeNotifier::~DeviceChangeNotifier()
{
    if (registration != nullptr)
        UnregisterDeviceNotification (registration);

    if (window != nullptr)
    {
        SetWindowLongPtrA ((HWND) window, GWLP_USERDATA, 0);
        DestroyWindow ((HWND) window);
    }

    // Fails harmlessly while another notifier's window still uses the class.
    UnregisterClassA (className, GetModuleHandleA (nullptr));
}

juce::pointer_sized_int DeviceChangeNotifier::handleMessage (unsigned int message, juce::pointer_sized_uint wParam, juce::pointer_sized_int lParam)
{
    if (message != WM_DEVICECHANGE)
        return (juce::pointer_sized_int) DefWindowProcA ((HWND) window, message, (WPARAM) wParam, (LPARAM) lParam);

    // Which device changed is not looked at: the listener searches again.
    if (wParam == DBT_DEVICEARRIVAL)
        callback (true);
    else if (wParam == DBT_DEVICEREMOVECOMPLETE)
        callback (false);

    return 0;
}
