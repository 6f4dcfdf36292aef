/*
 * Checks what the native power inhibitor does when the system grants the hold and when it refuses.
 * On Linux the system bus address is pointed at a socket that isn't there, and stderr and the
 * temporary log are read back. On Windows the table of system calls is swapped for recorders, so a
 * test can compare the exact calls and their order, first for taking the hold and then for letting
 * it go. The last test leaves the table alone and goes through the real calls.
 */
#include "LogSupport.h"
#include "common/PowerInhibitor.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
TEST (PowerInhibitor, WithoutASystemBusTheUpdateGoesOnAfterOneLine)
{
    const auto previous = juce::SystemStats::getEnvironmentVariable ("DBUS_SYSTEM_BUS_ADDRESS", {});
    LogSupport::TempStateFolder state;
    // Nothing creates "no-bus" in the fresh folder, so connecting fails with the "No such file or
    // directory" expected below.
    LogSupport::setEnvironment ("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + state.folder.getChildFile ("no-bus").getFullPathName());

    testing::internal::CaptureStderr();
    auto inhibitor = PowerInhibitor::createNative ("Updating the M-Deck's firmware", nullptr);
    const auto said = juce::String (testing::internal::GetCapturedStderr());
    // If the variable was unset before, previous is empty and setEnvironment unsets it again.
    LogSupport::setEnvironment ("DBUS_SYSTEM_BUS_ADDRESS", previous);

    EXPECT_FALSE (inhibitor->isHeld());
    EXPECT_EQ (said, "Reflashor: sleep and shutdown are not held off during the update: "
                     "the system bus can't be reached (No such file or directory)\n");
    EXPECT_EQ (state.lines().size(), 1) << "the line reaches the log too";
    inhibitor.reset(); // releasing what was never held is harmless
}
#endif

#if JUCE_WINDOWS
namespace
{
    /** Replaces the Windows calls with recorders for as long as it lives. */
    struct RecordedCalls
    {
        // The recorders are plain functions without an object, so they reach this one through
        // current, which must be set before the table points at them. saved is filled by its
        // initialiser before this body runs and so holds the table as it was. Only one instance
        // may live at a time, as the destructor clears current.
        RecordedCalls()  { current = this; PowerInhibitor::windowsCalls() = { setState, reasonCreate, reasonDestroy }; }
        ~RecordedCalls() { PowerInhibitor::windowsCalls() = saved; current = nullptr; }

        static unsigned long setState (unsigned long flags)
        {
            // Widening to 64 bits keeps the top bit from reading as a sign: 0x80000001 is recorded
            // as "state 80000001".
            current->calls.add ("state " + juce::String::toHexString ((juce::int64) flags));
            return current->stateResult;
        }

        static int reasonCreate (void* window, const wchar_t* reason)
        {
            current->calls.add ("create " + juce::String ((juce::pointer_sized_int) window) + " " + juce::String (reason));
            return 1;
        }

        static int reasonDestroy (void* window)
        {
            current->calls.add ("destroy " + juce::String ((juce::pointer_sized_int) window));
            return 1;
        }

        static inline RecordedCalls* current = nullptr;
        const PowerInhibitor::WindowsCalls saved = PowerInhibitor::windowsCalls();
        juce::StringArray calls;
        // SetThreadExecutionState returns zero on failure, so any other value here plays a granted
        // request.
        unsigned long stateResult = 0x80000000ul;
    };

    struct DesktopWindow
    {
        // The window needs a native peer before handle() can ask for one, and addToDesktop creates
        // it.
        DesktopWindow()  { window.setSize (100, 100); window.addToDesktop (0); }
        juce::String handle() { return juce::String ((juce::pointer_sized_int) window.getPeer()->getNativeHandle()); }
        juce::Component window;
    };
}

TEST (PowerInhibitor, WindowsKeepsTheSystemAwakeAndGivesAShutdownReasonUntilReleased)
{
    // Declared first so that it is destroyed last: the inhibitor's release still meets the
    // recorders, even if the test ends early.
    RecordedCalls recorded;
    DesktopWindow desktop;

    auto inhibitor = PowerInhibitor::createNative ("Updating the M-Deck's firmware", &desktop.window);
    EXPECT_TRUE (inhibitor->isHeld());
    EXPECT_EQ (recorded.calls, juce::StringArray ({ "state 80000001", "create " + desktop.handle() + " Updating the M-Deck's firmware" }));

    // Emptied so that the next comparison sees the release calls alone.
    recorded.calls.clear();
    inhibitor.reset();
    EXPECT_EQ (recorded.calls, juce::StringArray ({ "state 80000000", "destroy " + desktop.handle() }));
}

TEST (PowerInhibitor, WindowsWithoutAWindowOrWithARefusalSaysSoAndGoesOn)
{
    RecordedCalls recorded;
    // Must be set before createNative, which makes the call during creation.
    recorded.stateResult = 0;
    LogSupport::TempStateFolder state;

    auto inhibitor = PowerInhibitor::createNative ("Updating the M-Deck's firmware", nullptr);
    EXPECT_FALSE (inhibitor->isHeld());
    // Released before the calls are compared, so that an undo of a hold never taken would show up
    // as an extra entry.
    inhibitor.reset();

    EXPECT_EQ (recorded.calls, juce::StringArray ({ "state 80000001" })) << "nothing to undo, no window for a reason";
    ASSERT_EQ (state.lines().size(), 1);
    EXPECT_TRUE (state.lines()[0].contains ("sleep is not held off during the update: SetThreadExecutionState failed"));
}

TEST (PowerInhibitor, WindowsSystemCallsTakeTheHold)
{
    DesktopWindow desktop;
    auto inhibitor = PowerInhibitor::createNative ("Updating the M-Deck's firmware", &desktop.window);
    EXPECT_TRUE (inhibitor->isHeld());
}
#endif
