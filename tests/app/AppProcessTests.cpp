// The built app, started as a user starts it, under the test run's X display,
// with the virtual M-Deck plugged in.
#include "TestSupport.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "firmware/FirmwareImage.h"
#include "interfaces/hid/VirtualDeviceFixture.h"
#include "interfaces/HIDUSBInterfaceClass.h"
#include "lookandfeel/Palette.h"

#include <gtest/gtest.h>

// The app as a process, driven with xdotool, is POSIX-only here: under wine,
// scripts/test-windows drives the Windows app the same way from outside.
#ifndef _WIN32
#include "MainWindowGeometry.h"

#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    /** The main window as a user sees it, from the file the scripts that drive
        it read too (scripts/main-window.txt, made a header by tests/CMakeLists.txt). */
    const juce::String mainTitle { REFLASHOR_WINDOW_TITLE };
    constexpr int mainWidth = REFLASHOR_WINDOW_WIDTH, mainHeight = REFLASHOR_WINDOW_HEIGHT;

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

        /** Starts a command (the app, under setpriv say) with some variables of
            the environment changed and its standard error into a file.
        */
        bool start (const juce::StringArray& command, const juce::StringPairArray& changes, const juce::File& errors)
        {
            std::vector<std::string> environment, arguments;

            for (char** e = environ; *e != nullptr; ++e)
                if (! changes.getAllKeys().contains (juce::String (*e).upToFirstOccurrenceOf ("=", false, false)))
                    environment.emplace_back (*e);

            for (const auto& key : changes.getAllKeys())
                if (changes[key].isNotEmpty())
                    environment.push_back ((key + "=" + changes[key]).toStdString());

            for (const auto& a : command)
                arguments.push_back (a.toStdString());

            std::vector<char*> argv, envp;
            for (auto& a : arguments)   argv.push_back (a.data());
            for (auto& e : environment) envp.push_back (e.data());
            argv.push_back (nullptr);
            envp.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 2, errors.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ended = false;
            const auto started = ::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
            posix_spawn_file_actions_destroy (&actions);
            return started;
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

            // The single instance and the virtual product's lock hold across the
            // machine: a key of this session's keeps other test runs out of its way.
            setenv ("REFLASHOR_INSTANCE_LOCK_KEY", home.getFileName().toRawUTF8(), 1);
            setenv ("REFLASHOR_DEVICE_LOCK_KEY", home.getFileName().toRawUTF8(), 1);
        }

        ~AppSession()
        {
            for (auto* p : { &app, &second, &third })
                if (p->isRunning())
                    p->kill();
            home.deleteRecursively();
            unsetenv ("REFLASHOR_DEVICE");
            unsetenv ("REFLASHOR_DEVICE_LOG");
            unsetenv ("REFLASHOR_INSTANCE_LOCK_KEY");
            unsetenv ("REFLASHOR_DEVICE_LOCK_KEY");
            setenv ("HOME", originalHome.toRawUTF8(), 1);
        }

        bool start (AppProcess& process)
        {
            return process.start();
        }

        /** The main window's id, once it has its size and has stayed where it
            is for a moment: the app's window can be found before it has its size
            (128 by 128 for a moment under a slow build), and is centred after.
            A first start on a fresh machine can take a while.
        */
        juce::String waitForWindow()
        {
            juce::String id;
            juce::Rectangle<int> lastSeen;
            const auto found = TestSupport::pumpUntil ([&] {
                id = run ({ "xdotool", "search", "--name", "^" + mainTitle + "$" }).upToFirstOccurrenceOf ("\n", false, false);
                if (id.isEmpty() || ! id.containsOnly ("0123456789"))
                    return false;

                const auto seen = geometry (id);
                const auto settled = seen.getWidth() == mainWidth && seen.getHeight() == mainHeight && seen == lastSeen;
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

        /** Clicks the update button until the product hears from the app: the
            button stays disabled until the app has found the product, which a
            loaded machine can make later than the window's first paint. A click
            while the update runs hits a disabled button and does nothing.
        */
        bool startUpdate (const juce::String& id, const juce::File& deviceLog)
        {
            const auto heard = [&] { return deviceLog.existsAsFile() && deviceLog.getSize() > 0; };
            return TestSupport::pumpUntil ([&] {
                click (updateButton (geometry (id)));
                return TestSupport::pumpUntil (heard, 2000);
            }, 30000);
        }

        static juce::Point<int> updateButton (juce::Rectangle<int> window)   { return window.getPosition() + juce::Point<int> (REFLASHOR_WINDOW_UPDATE_X, REFLASHOR_WINDOW_UPDATE_Y); }
        static juce::Point<int> closeButton (juce::Rectangle<int> window)    { return { window.getRight() - REFLASHOR_WINDOW_CLOSE_FROM_RIGHT, window.getY() + REFLASHOR_WINDOW_CLOSE_Y }; }

        int loggedMessages() { return juce::StringArray::fromLines (log.loadFileAsString().trim()).size(); }

        juce::String originalHome { std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "/root" };
        juce::File home { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("reflashor-home", "", false) };
        juce::File log { home.getChildFile ("device.log") };
        /** The ids of every main window. */
        static juce::StringArray mainWindows()
        {
            auto ids = juce::StringArray::fromLines (run ({ "xdotool", "search", "--name", "^" + mainTitle + "$" }));
            ids.removeEmptyStrings();
            return ids;
        }

        AppProcess app, second, third;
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
    const auto id = s.waitForWindow();
    ASSERT_TRUE (id.isNotEmpty()) << "no main window";

    const auto window = s.geometry (id);
    EXPECT_EQ (window.getWidth(), mainWidth);
    EXPECT_EQ (window.getHeight(), mainHeight);

    // A second start exits at once with 0 and opens no window.
    ASSERT_TRUE (s.start (s.second));
    ASSERT_TRUE (s.second.waitForProcessToFinish (15000));
    EXPECT_EQ (s.second.getEnding(), "exit 0");
    EXPECT_EQ (juce::StringArray::fromLines (run ({ "xdotool", "search", "--name", "^" + mainTitle + "$" })).size(), 1);

    ASSERT_TRUE (s.startUpdate (id, s.log)) << "no upload reached the device";
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return s.loggedMessages() > 100; }, 30000)) << "the upload stopped";
    EXPECT_TRUE (s.app.isRunning());
}

TEST (AppProcess, ClosingDuringAnUpdateQuitsWithinTheBoundedWait)
{
    AppSession s;
    ASSERT_TRUE (s.start (s.app));
    const auto id = s.waitForWindow();
    ASSERT_TRUE (id.isNotEmpty());
    const auto window = s.geometry (id);

    ASSERT_TRUE (s.startUpdate (id, s.log));
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return s.loggedMessages() > 100; }, 30000));

    s.click (AppSession::closeButton (window));
    // The window waits at most 5000 ms for the update thread, then the app quits.
    ASSERT_TRUE (s.app.waitForProcessToFinish (15000)) << "still running after close";
    EXPECT_EQ (s.app.getEnding(), "exit 0");
}

namespace
{
    /** The built app, copied where every user may run it: the build folder
        may sit below one that other users can't enter.
    */
    struct AppForEveryUser
    {
        AppForEveryUser()
        {
            folder.createDirectory();
            ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
            juce::File (REFLASHOR_APP_PATH).copyFileTo (app);
            ::chmod (app.getFullPathName().toRawUTF8(), 0755);
            home.createDirectory();
            ::chmod (home.getFullPathName().toRawUTF8(), 0777);
        }

        ~AppForEveryUser() { folder.deleteRecursively(); }

        juce::StringArray command (bool asNobody) const
        {
            juce::StringArray c;
            if (asNobody)
                c.addArray ({ "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" });
            c.add (app.getFullPathName());
            return c;
        }

        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("reflashor-app", "", false) };
        juce::File app { folder.getChildFile ("Reflashor") };
        juce::File home { folder.getChildFile ("home") };
    };
}

TEST (AppProcess, OneInstanceForEveryUserWhateverAnEarlierRunLeft)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "starts the app as root and as nobody";

    AppSession s;
    AppForEveryUser shared;

    // The lock's real name: no key of the tests'.
    juce::StringPairArray environment;
    environment.set ("REFLASHOR_INSTANCE_LOCK_KEY", {});
    environment.set ("HOME", shared.home.getFullPathName());
    const auto errors = s.home.getChildFile ("errors.txt");

    const auto startsAtOnceWithoutAWindow = [&] (bool asNobody)
    {
        AppProcess p;
        EXPECT_TRUE (p.start (shared.command (asNobody), environment, errors));
        EXPECT_TRUE (p.waitForProcessToFinish (15000)) << "a second start still runs";
        EXPECT_EQ (p.getEnding(), "exit 0");
        EXPECT_TRUE (errors.loadFileAsString().contains ("another Reflashor is running")) << errors.loadFileAsString();
        if (p.isRunning())
            p.kill();
        EXPECT_EQ (AppSession::mainWindows().size(), 1);
    };

    // Root first, then nobody twice: one window, the later starts end at once.
    ASSERT_TRUE (s.app.start (shared.command (false), environment, errors));
    ASSERT_TRUE (s.waitForWindow().isNotEmpty()) << errors.loadFileAsString();
    startsAtOnceWithoutAWindow (true);
    startsAtOnceWithoutAWindow (true);

    // A killed instance leaves nothing that blocks the next start, nobody's.
    s.app.kill();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return AppSession::mainWindows().isEmpty(); }, 15000));
    ASSERT_TRUE (s.second.start (shared.command (true), environment, s.home.getChildFile ("nobody.txt")));
    ASSERT_TRUE (s.waitForWindow().isNotEmpty()) << s.home.getChildFile ("nobody.txt").loadFileAsString();
    EXPECT_EQ (AppSession::mainWindows().size(), 1);

    // Nobody's instance holds it for root too, and once killed, root starts.
    startsAtOnceWithoutAWindow (false);
    s.second.kill();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return AppSession::mainWindows().isEmpty(); }, 15000));
    ASSERT_TRUE (s.third.start (shared.command (false), environment, errors));
    ASSERT_TRUE (s.waitForWindow().isNotEmpty()) << errors.loadFileAsString();
    EXPECT_EQ (AppSession::mainWindows().size(), 1);
}

TEST (AppProcess, TwoUpdatersOfOneProductOneUpdatesTheOtherSeesItInUse)
{
    // Two instances (each with a lock key of its own) and one virtual product
    // (one device lock key): the second one can't open it and writes nothing.
    AppSession s;
    const auto firstErrors = s.home.getChildFile ("first.txt"), secondErrors = s.home.getChildFile ("second.txt");
    const auto secondLog = s.home.getChildFile ("second-device.log");

    juce::StringPairArray firstEnvironment, secondEnvironment;
    firstEnvironment.set ("REFLASHOR_INSTANCE_LOCK_KEY", s.home.getFileName() + "-first");
    secondEnvironment.set ("REFLASHOR_INSTANCE_LOCK_KEY", s.home.getFileName() + "-second");
    secondEnvironment.set ("REFLASHOR_DEVICE_LOG", secondLog.getFullPathName());

    ASSERT_TRUE (s.app.start ({ REFLASHOR_APP_PATH }, firstEnvironment, firstErrors));
    const auto firstWindow = s.waitForWindow();
    ASSERT_TRUE (firstWindow.isNotEmpty());

    ASSERT_TRUE (s.second.start ({ REFLASHOR_APP_PATH }, secondEnvironment, secondErrors));
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return AppSession::mainWindows().size() == 2; }, 60000));
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return secondErrors.loadFileAsString().contains ("held by another process"); }, 30000))
        << secondErrors.loadFileAsString();
    EXPECT_TRUE (secondErrors.loadFileAsString().contains ("close the other updater"));

    // The second window (on top, where both are centred) is clicked: nothing reaches the product.
    juce::String secondWindow;
    for (const auto& id : AppSession::mainWindows())
        if (id != firstWindow)
            secondWindow = id;
    ASSERT_TRUE (secondWindow.isNotEmpty());
    TestSupport::pumpUntil ([&] { return s.geometry (secondWindow).getWidth() == mainWidth; }, 15000);
    s.click (AppSession::updateButton (s.geometry (secondWindow)));
    juce::Thread::sleep (2000);
    EXPECT_FALSE (secondLog.existsAsFile() && secondLog.getSize() > 0) << secondLog.loadFileAsString().substring (0, 300);
    EXPECT_EQ (s.loggedMessages(), 0);

    // The first lets go (it ends): the second finds the product by itself and updates it.
    s.app.kill();
    juce::Thread::sleep (3 * HIDUSBInterfaceClass::inUseRetryMs);
    run ({ "xdotool", "key", "--window", secondWindow, "Escape" }); // an alert the earlier click may have opened
    ASSERT_TRUE (s.startUpdate (secondWindow, secondLog)) << secondErrors.loadFileAsString();
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return juce::StringArray::fromLines (secondLog.loadFileAsString().trim()).size() > 100; }, 30000))
        << secondErrors.loadFileAsString();
}
#endif
