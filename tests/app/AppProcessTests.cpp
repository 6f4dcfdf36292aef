// The built app, started as a user starts it, under the test run's X display,
// with the virtual M-Deck plugged in.
#include "TestSupport.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "firmware/FirmwareImage.h"
#include "interfaces/hid/VirtualDeviceFixture.h"
#include "lookandfeel/Palette.h"

#include <gtest/gtest.h>

// The app as a process, driven with xdotool, is POSIX-only here: under wine,
// scripts/test-windows drives the Windows app the same way from outside.
#ifndef _WIN32
#include <cstdlib>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    /** A tool's standard output; what it says on its error stream (X errors
        about windows that went away while it looked at them) is not output. */
    juce::String run (const juce::StringArray& command, int timeoutMs = 20000)
    {
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return {};
        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (timeoutMs);
        return output.trim();
    }

    /** The app as a child process, whose end is seen as it is: the framework's
        ChildProcess reports a process killed by a signal (a crash) as exit code 0.
    */
    struct AppProcess
    {
        bool start()
        {
            char* const argv[] = { const_cast<char*> (REFLASHOR_APP_PATH), nullptr };
            ended = false;
            return ::posix_spawn (&pid, REFLASHOR_APP_PATH, nullptr, nullptr, argv, environ) == 0;
        }

        bool isRunning()
        {
            if (pid > 0 && ! ended && ::waitpid (pid, &status, WNOHANG) == pid)
                ended = true;
            return pid > 0 && ! ended;
        }

        bool waitForProcessToFinish (int timeoutMs)
        {
            return TestSupport::pumpUntil ([this] { return ! isRunning(); }, timeoutMs);
        }

        /** "exit <code>" or "signal <number>", once it has ended. */
        juce::String getEnding() const
        {
            if (! ended)                return "running";
            if (WIFSIGNALED (status))   return "signal " + juce::String (WTERMSIG (status));
            return "exit " + juce::String (WEXITSTATUS (status));
        }

        void kill()
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            ended = true;
        }

        pid_t pid = 0;
        int status = 0;
        bool ended = false;
    };

    /** An app process with its own home folder (where its single-instance lock
        lives) and its own device log.
    */
    struct AppSession
    {
        AppSession()
        {
            home.createDirectory();
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            setenv ("REFLASHOR_DEVICE", "virtual", 1);
            setenv ("REFLASHOR_DEVICE_LOG", log.getFullPathName().toRawUTF8(), 1);
        }

        ~AppSession()
        {
            for (auto* p : { &app, &second })
                if (p->isRunning())
                    p->kill();
            home.deleteRecursively();
            unsetenv ("REFLASHOR_DEVICE");
            unsetenv ("REFLASHOR_DEVICE_LOG");
            setenv ("HOME", originalHome.toRawUTF8(), 1);
        }

        bool start (AppProcess& process)
        {
            return process.start();
        }

        /** The id of the window with this exact title, once it has the given
            size and has stayed where it is for a moment: the app's window can be
            found before it has its size (128 by 128 for a moment under a slow
            build), and is centred after. A first start on a fresh machine can
            take a while.
        */
        juce::String waitForWindow (const juce::String& title, int width, int height)
        {
            juce::String id;
            juce::Rectangle<int> lastSeen;
            const auto found = TestSupport::pumpUntil ([&] {
                id = run ({ "xdotool", "search", "--name", "^" + title + "$" }).upToFirstOccurrenceOf ("\n", false, false);
                if (id.isEmpty() || ! id.containsOnly ("0123456789"))
                    return false;

                const auto seen = geometry (id);
                const auto settled = seen.getWidth() == width && seen.getHeight() == height && seen == lastSeen;
                lastSeen = seen;
                if (! settled)
                    juce::Thread::sleep (250);
                return settled;
            }, 60000);
            return found ? id : juce::String();
        }

        juce::Rectangle<int> geometry (const juce::String& id)
        {
            juce::StringPairArray values;
            for (auto line : juce::StringArray::fromLines (run ({ "xdotool", "getwindowgeometry", "--shell", id })))
                values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
            return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
        }

        void click (juce::Point<int> p)
        {
            run ({ "xdotool", "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
        }

        /** The update button's centre: 4-pixel border, 26-pixel title bar, then the panel's layout. */
        static juce::Point<int> updateButton (juce::Rectangle<int> window)   { return window.getPosition() + juce::Point<int> (4 + 538 + 47, 4 + 26 + 315 + 15); }
        static juce::Point<int> closeButton (juce::Rectangle<int> window)    { return { window.getRight() - 4 - 12, window.getY() + 4 + 13 }; }

        int loggedMessages() { return juce::StringArray::fromLines (log.loadFileAsString().trim()).size(); }

        juce::String originalHome { std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "/root" };
        juce::File home { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("reflashor-home", "", false) };
        juce::File log { home.getChildFile ("device.log") };
        AppProcess app, second;
    };
}
#endif

TEST (CommandLine, GivesTheOnePathTheUserMeant)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const struct { juce::StringArray args; juce::String path; } cases[] = {
        { {}, {} },
        { { "   " }, {} },
        { { "/tmp/update.syx" }, "/tmp/update.syx" },
        { { "  /tmp/update.syx  " }, "/tmp/update.syx" },
        { { "/tmp/my firmware.syx" }, "/tmp/my firmware.syx" },
        { { "/tmp/my", "firmware.syx" }, "/tmp/my firmware.syx" },     // split by the shell
        { { "\"/tmp/my firmware.syx\"" }, "/tmp/my firmware.syx" },   // quoted twice
        { { "'/tmp/update.syx'" }, "/tmp/update.syx" },
        { { "update.syx" }, cwd.getChildFile ("update.syx").getFullPathName() },
        { { "sub dir/update.syx" }, cwd.getChildFile ("sub dir/update.syx").getFullPathName() },
    };
    // (on Windows a path from the root is on the current drive)
    for (const auto& c : cases)
        EXPECT_EQ (CommandLine::toFirmwarePath (c.args), c.path.isEmpty() ? c.path : cwd.getChildFile (c.path).getFullPathName())
            << c.args.joinIntoString ("|");
}

TEST (MainWindowTitle, NamesTheProductAndVersion)
{
    const struct { juce::String name; double version; int revision; juce::String title; } cases[] = {
        { "M-Deck", 3.0, 0, "M-Deck version 3.00" },
        { "update", 0.0, 0, "update version 0.00" },
        { "M-Deck", 2.125, 2, "M-Deck version 2.13 - R2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MainWindow::buildTitle (FirmwareImage (c.name, c.version, c.revision)), c.title);
}

TEST (MainWindow, CarriesTheWindowColours)
{
    VirtualDeviceFixture bus;
    const MainWindow window { juce::String() };
    EXPECT_EQ (window.getBackgroundColour(), Palette::windowBackground);
    EXPECT_EQ (window.getTitleBarColour(), Palette::windowTitleBar);
}

#ifndef _WIN32
TEST (AppProcess, StartsUploadsOnClickAndKeepsOneInstance)
{
    AppSession s;
    ASSERT_TRUE (s.start (s.app));
    const auto id = s.waitForWindow ("M-Deck version 3.00", 650, 400);
    ASSERT_TRUE (id.isNotEmpty()) << "no main window";

    const auto window = s.geometry (id);
    EXPECT_EQ (window.getWidth(), 650);
    EXPECT_EQ (window.getHeight(), 400);

    // A second start exits at once with 0 and opens no window.
    ASSERT_TRUE (s.start (s.second));
    ASSERT_TRUE (s.second.waitForProcessToFinish (15000));
    EXPECT_EQ (s.second.getEnding(), "exit 0");
    EXPECT_EQ (juce::StringArray::fromLines (run ({ "xdotool", "search", "--name", "^M-Deck version 3.00$" })).size(), 1);

    s.click (AppSession::updateButton (window));
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return s.loggedMessages() > 100; }, 30000)) << "no upload reached the device";
    EXPECT_TRUE (s.app.isRunning());
}

TEST (AppProcess, ClosingDuringAnUpdateQuitsWithinTheBoundedWait)
{
    AppSession s;
    ASSERT_TRUE (s.start (s.app));
    const auto id = s.waitForWindow ("M-Deck version 3.00", 650, 400);
    ASSERT_TRUE (id.isNotEmpty());
    const auto window = s.geometry (id);

    s.click (AppSession::updateButton (window));
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return s.loggedMessages() > 100; }, 30000));

    s.click (AppSession::closeButton (window));
    // The window waits at most 5000 ms for the update thread, then the app quits.
    ASSERT_TRUE (s.app.waitForProcessToFinish (15000)) << "still running after close";
    EXPECT_EQ (s.app.getEnding(), "exit 0");
}
#endif
