// The Windows inhibitor: the thread's execution state and a shutdown block reason.
#include "common/PowerInhibitor.h"

#if JUCE_WINDOWS

 #include "common/Diagnostics.h"

 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>

namespace
{
    // These wrappers give the system calls the plain types of the WindowsCalls table, which the
    // header can declare without windows.h.
    unsigned long systemSetThreadExecutionState (unsigned long flags)
    {
        return SetThreadExecutionState ((EXECUTION_STATE) flags);
    }

    int systemShutdownBlockReasonCreate (void* window, const wchar_t* reason)
    {
        return ShutdownBlockReasonCreate ((HWND) window, reason);
    }

    int systemShutdownBlockReasonDestroy (void* window)
    {
        return ShutdownBlockReasonDestroy ((HWND) window);
    }

    // Call it straight after the failure, since a later system call may overwrite the thread's
    // last error.
    juce::String lastErrorText()
    {
        return "error " + juce::String ((int) GetLastError());
    }

    // The two holds are independent: either can fail while the other stays, and the destructor
    // undoes just those that were taken.
    class WindowsInhibitor : public PowerInhibitor
    {
    public:
        WindowsInhibitor (const juce::String& why, juce::Component* window)
        {
            auto& calls = windowsCalls();

            // ES_CONTINUOUS makes the state last until the next such call; the result is the
            // previous state, and 0 means failure.
            awake = calls.setThreadExecutionState (ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;

            if (! awake)
                Diagnostics::write ("sleep is not held off during the update: SetThreadExecutionState failed (" + lastErrorText() + ")");

            // Without a window, or with one not on the desktop, there is no native handle and the
            // reason is skipped.
            if (auto* peer = window != nullptr ? window->getPeer() : nullptr)
            {
                hwnd = peer->getNativeHandle();

                if (calls.shutdownBlockReasonCreate (hwnd, why.toWideCharPointer()) == 0)
                {
                    Diagnostics::write ("no reason is shown for holding up shutdown: ShutdownBlockReasonCreate failed (" + lastErrorText() + ")");
                    // Tells the destructor that there is no reason to remove.
                    hwnd = nullptr;
                }
            }
        }

        ~WindowsInhibitor() override
        {
            auto& calls = windowsCalls();

            // ES_CONTINUOUS alone drops the system requirement, for the calling thread only, so
            // this must run on the thread that constructed the object.
            if (awake)
                calls.setThreadExecutionState (ES_CONTINUOUS);

            if (hwnd != nullptr)
                calls.shutdownBlockReasonDestroy (hwnd);
        }

        // Covers the sleep hold only; a missing shutdown reason doesn't change it.
        bool isHeld() const override { return awake; }

    private:
        bool awake = false;
        void* hwnd = nullptr;
    };
}

PowerInhibitor::WindowsCalls& PowerInhibitor::windowsCalls()
{
    // Returned by reference, so a replaced entry applies to later calls, including the destructor
    // of an inhibitor that already exists.
    static WindowsCalls calls { systemSetThreadExecutionState, systemShutdownBlockReasonCreate, systemShutdownBlockReasonDestroy };
    return calls;
}

std::unique_ptr<PowerInhibitor> PowerInhibitor::createNative (const juce::String& why, juce::Component* window)
{
    return std::make_unique<WindowsInhibitor> (why, window);
}

#endif
