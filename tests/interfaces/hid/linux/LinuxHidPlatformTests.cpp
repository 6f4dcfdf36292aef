// The hidraw platform on this machine, which may have no hidraw devices and no
// running udev.
#include "interfaces/hid/linux/LinuxHidPlatform.h"

#include "LinuxTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <libudev.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
    // Only counts the notices, so a test can tell whether a listener was called at all.
    struct CountingListener : HidPlatform::Listener
    {
        void hidDeviceArrived() override { ++arrivals; }
        void hidDeviceRemoved() override { ++removals; }

        int arrivals = 0, removals = 0;
    };
}

//==============================================================================
TEST (LinuxHidPlatform, EnumerationListsHidrawNodesInNumberOrder)
{
    auto platform = createLinuxHidPlatform();
    ASSERT_NE (platform, nullptr);

    // What the kernel has, read without udev.
    juce::StringArray present;

    // The entries here are links to the devices' directories, so files and directories are both
    // asked for. Without the folder the list is empty, and then the platform must list nothing
    // either.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/sys/class/hidraw"), false, "hidraw*", juce::File::findFilesAndDirectories))
        present.add ("/dev/" + entry.getFile().getFileName());

    const auto paths = platform->enumerateDevicePaths();
    // Not equality: a node that udev hasn't finished setting up is in the kernel's list but may be
    // left out by the platform.
    EXPECT_LE (paths.size(), (std::size_t) present.size());

    // Without a udev daemon nothing would ever finish setting a node up, so every one counts.
    const std::unique_ptr<udev, UdevUnref> context (udev_new());
    ASSERT_NE (context, nullptr);

    if (! LinuxHidPlatform::isUdevDaemonRunning (*context))
    {
        EXPECT_EQ (paths.size(), (std::size_t) present.size());
    }

    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        EXPECT_TRUE (present.contains (paths[i])) << paths[i];

        if (i > 0)
        {
            // Compares numbers, not text: hidraw10 must follow hidraw9, though "10" sorts before
            // "9" as a string. Strictly less also rules out a node listed twice.
            EXPECT_LT (paths[i - 1].fromLastOccurrenceOf ("hidraw", false, false).getIntValue(),
                       paths[i].fromLastOccurrenceOf ("hidraw", false, false).getIntValue());
        }
    }
}

TEST (LinuxHidPlatform, DevicesUdevHasNotSetUpAreLeftOutOnlyWhenAskedFor)
{
    // The memory devices (/dev/null and the like) are there on every machine,
    // in a container too, whether a udev daemon runs or not.
    const std::unique_ptr<udev, UdevUnref> context (udev_new());
    ASSERT_NE (context, nullptr);

    const auto all = LinuxHidPlatform::listDeviceNodes (*context, "mem", false);
    ASSERT_NE (std::find (all.begin(), all.end(), "/dev/null"), all.end());

    // udev keeps a database entry for each device it has set up.
    std::vector<juce::String> setUp;

    // Builds the expected list from udev's own files, named after the type and number of the
    // device: /dev/null, character device 1:3, has c1:3. Going through the full list keeps its
    // order, which the comparison below checks too.
    for (const auto& node : all)
    {
        struct stat status;
        ASSERT_EQ (::stat (node.toRawUTF8(), &status), 0) << node;

        if (juce::File ("/run/udev/data/c" + juce::String ((int) major (status.st_rdev)) + ":" + juce::String ((int) minor (status.st_rdev))).exists())
            setUp.push_back (node);
    }

    // Starts at a value that no count can have, so a call that never sets it is noticed.
    int skipped = -1;
    EXPECT_EQ (LinuxHidPlatform::listDeviceNodes (*context, "mem", true, &skipped), setUp);

    // What is left out is counted: the platform asks for the search again
    // while a node waits for udev to finish it.
    EXPECT_EQ (skipped, (int) (all.size() - setUp.size()));
    // The same variable is passed again: the count must be set to 0, not added to or left as it
    // was.
    LinuxHidPlatform::listDeviceNodes (*context, "mem", false, &skipped);
    EXPECT_EQ (skipped, 0);
}

TEST (LinuxHidPlatform, AFailedOpenNamesTheNodeAndTheCallAndLeaksNothing)
{
    LinuxHidPlatform platform;
    // createTempFile() only picks an unused name, so the folder has to be created here.
    const auto folder = juce::File::createTempFile ("reflashor-hid");
    ASSERT_TRUE (folder.createDirectory());
    const auto plainFile = folder.getChildFile ("hidraw0");
    ASSERT_TRUE (plainFile.replaceWithText ("not a device"));

    // The %s is filled in by replace() below. A plain file and /dev/null can both be opened, but
    // refuse the hidraw request with ENOTTY.
    const auto notHidraw = juce::String ("HIDIOCGRAWINFO on %s: ") + juce::String (std::strerror (ENOTTY));

    // The first three paths fail at or before open(), the folder because a directory can't be
    // opened for writing. The last two get as far as the hidraw request, so a descriptor is open
    // when they fail.
    const struct
    {
        juce::String path, reason;
    } cases[] = {
        { "", "open on an empty device path: no device path given" },
        { "/dev/hidraw-none", juce::String ("open on /dev/hidraw-none: ") + juce::String (std::strerror (ENOENT)) },
        { folder.getFullPathName(), "open on " + folder.getFullPathName() + ": " + juce::String (std::strerror (EISDIR)) },
        { "/dev/null", notHidraw.replace ("%s", "/dev/null") },
        { plainFile.getFullPathName(), notHidraw.replace ("%s", plainFile.getFullPathName()) },
    };

    const int before = LinuxTestSupport::countOpenDescriptors();

    for (const auto& c : cases)
    {
        EXPECT_EQ (platform.open (c.path), nullptr) << c.path;
        // The same platform is used for all cases, so each failure must replace the one before it.
        EXPECT_EQ (platform.getLastOpenFailure().describe(), c.reason);
        // A node that opens but doesn't answer as hidraw is a descriptor problem; a path that
        // can't be opened at all is of the other kind.
        EXPECT_EQ (platform.getLastOpenFailure().kind, c.path.startsWith ("/dev/null") || c.path.endsWith ("hidraw0")
                                                           ? DeviceProblem::Kind::descriptor : DeviceProblem::Kind::other) << c.path;

        std::uint16_t vendor = 0, product = 0;
        EXPECT_FALSE (platform.getIdentifiersWithoutOpening (c.path, vendor, product)) << "not a HID node: " << c.path;
    }

    // The cases that failed after a successful open() are the ones that could have left a
    // descriptor behind.
    EXPECT_EQ (LinuxTestSupport::countOpenDescriptors(), before);
    folder.deleteRecursively();
}

TEST (LinuxHidPlatform, ADescriptorThatCannotBeWalkedLeavesTheLengthsUnknownAndSaysWhy)
{
    // The lengths include the identifier byte: the keyboard's 9 and 2 are 8 bytes of input and 1
    // of output, each plus one.
    const struct
    {
        const char* file;
        int input, output; // 0: unknown
    } cases[] = {
        { "vendor64", 65, 65 },
        { "keyboard", 9, 2 },
        { "collection-left-open", 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto descriptor = LinuxTestSupport::readReportDescriptorFile (c.file);
        ASSERT_FALSE (descriptor.empty());

        // Made anew for each case, so lengths or a failure text from one descriptor can't show up
        // in the next.
        LinuxHidDevice::Properties properties;
        LinuxHidPlatform::applyReportDescriptor ("/dev/hidraw3", descriptor.data(), descriptor.size(), properties);
        const auto& why = properties.lengthsFailure;
        // The reason is empty exactly when the lengths are known, so a caller can tell the two
        // outcomes apart by it.
        EXPECT_EQ (why.isEmpty(), c.input != 0) << why;
        EXPECT_FALSE (properties.numberedReports);

        if (c.input != 0)
        {
            EXPECT_EQ (properties.inputLength, c.input);
            EXPECT_EQ (properties.outputLength, c.output);
        }
        else
        {
            EXPECT_TRUE (why.startsWith ("walk the report descriptor on /dev/hidraw3: ")) << why;
        }
    }
}

TEST (LinuxHidPlatform, TheMonitorIsWatchedExactlyWhileAListenerIsSet)
{
    CountingListener first, second;
    // Kept outside the block because the number is looked up once more after the platform has
    // gone.
    int monitorFd = -1;

    {
        LinuxHidPlatform platform;

        if (! platform.hasMonitor())
        {
            // Without udev the platform still works, it only hears of no changes.
            platform.setListener (&first);
            EXPECT_FALSE (platform.isWatchingForChanges());
            platform.setListener (nullptr);
            return;
        }

        monitorFd = platform.getMonitorFd();
        EXPECT_FALSE (LinuxTestSupport::isWatchedByTheMessageLoop (monitorFd)) << "nothing is watched before a listener is set";

        platform.setListener (&first);
        EXPECT_TRUE (LinuxTestSupport::isWatchedByTheMessageLoop (monitorFd));

        platform.setListener (&second);
        EXPECT_TRUE (LinuxTestSupport::isWatchedByTheMessageLoop (monitorFd)) << "replacing the listener keeps one registration";

        platform.setListener (nullptr);
        // One call must end the watching, even though two listeners were set in a row.
        EXPECT_FALSE (LinuxTestSupport::isWatchedByTheMessageLoop (monitorFd));
        EXPECT_FALSE (platform.isWatchingForChanges());

        // Watching can start again after it was stopped. The listener is left set on purpose, so
        // that the destructor has a registration to remove.
        platform.setListener (&first);
        EXPECT_TRUE (LinuxTestSupport::isWatchedByTheMessageLoop (monitorFd));
    }

    EXPECT_FALSE (LinuxTestSupport::isWatchedByTheMessageLoop (monitorFd)) << "destruction unregisters";
    // Runs whatever the platform may have left in the message queue; a late call to either
    // listener would show in the sum below.
    TestSupport::pumpMessages();
    EXPECT_EQ (first.arrivals + first.removals + second.arrivals + second.removals, 0);
}

TEST (LinuxHidPlatform, ReadsTheIdentifiersOfAHidId)
{
    struct Case
    {
        const char* text;
        bool valid;
        std::uint16_t vendor, product;
    };

    // The text is bus, vendor and product in hexadecimal, in either case: "0005:0000046d:0000B33D"
    // gives 0x046d and 0xb33d. Exactly three fields are accepted. The last entry is refused for
    // its 11 digits, though its value, 0xfff0, would fit into 16 bits.
    const Case cases[] = {
        { "0003:0000FFF0:00000004", true, 0xfff0, 0x0004 },
        { "0005:0000046d:0000B33D", true, 0x046d, 0xb33d },
        { "", false, 0, 0 },
        { "0003:0000FFF0", false, 0, 0 },
        { "0003:0000FFF0:00000004:01", false, 0, 0 },
        { "0003::00000004", false, 0, 0 },
        { "0003:00010000:00000004", false, 0, 0 },   // wider than 16 bits
        { "0003:00000FFG:00000004", false, 0, 0 },
        { "0003:0000000FFF0:00000004", false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        std::uint16_t vendor = 0, product = 0;
        ASSERT_EQ (LinuxHidPlatform::parseHidId (c.text, vendor, product), c.valid) << c.text;

        // The identifiers are only looked at after a success; what a refused text leaves in them
        // is not part of the test.
        if (c.valid)
        {
            EXPECT_EQ (vendor, c.vendor) << c.text;
            EXPECT_EQ (product, c.product) << c.text;
        }
    }
}

TEST (LinuxHidPlatform, TheDeniedAccessProblemNamesTheNodeAndTheRule)
{
    // Built from a path and an error number alone, so no such node has to exist and the test needs
    // no particular user.
    const auto problem = LinuxHidPlatform::describeDeniedAccess ("/dev/hidraw3", EACCES);

    EXPECT_EQ (problem.kind, DeviceProblem::Kind::permission);
    EXPECT_EQ (problem.describe(), "open on /dev/hidraw3: " + juce::String (std::strerror (EACCES)));
    EXPECT_TRUE (problem.whatToDo.contains ("/usr/lib/udev/rules.d/69-reflashor.rules"));
    EXPECT_TRUE (problem.whatToDo.contains ("unplug and replug"));
    // The advice is part of the problem too, and must not break the one-line form into several.
    EXPECT_FALSE (problem.toLine().containsAnyOf ("\r\n"));
}

TEST (LinuxHidPlatform, ANodeAnotherOpenerHoldsIsInUseAndAFailedOpenHoldsNothing)
{
    LinuxHidPlatform platform;
    const auto node = juce::File::createTempFile ("hidraw");
    ASSERT_TRUE (node.replaceWithText ("a stand-in node"));
    const auto path = node.getFullPathName();

    // The other updater: an open file of the node with the lock every updater takes.
    FileDescriptor other (::open (path.toRawUTF8(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE (other.isValid());
    // A flock() lock belongs to the open file, not to the process, so the platform's own open() of
    // the same path conflicts with it even within this one process.
    ASSERT_EQ (::flock (other.get(), LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ (platform.open (path), nullptr);
    auto problem = platform.getLastOpenFailure();
    // The lock is tried before the hidraw request: a plain file would otherwise be reported as a
    // descriptor problem here.
    EXPECT_EQ (problem.kind, DeviceProblem::Kind::inUse);
    EXPECT_EQ (problem.describe(), "flock on " + path + ": " + juce::String (std::strerror (EWOULDBLOCK)));
    EXPECT_TRUE (problem.whatToDo.contains ("close the other updater"));

    // Let go, the open gets past the lock (and then fails: a file is no hidraw
    // node), and what failed let its lock go too.
    ASSERT_EQ (::flock (other.get(), LOCK_UN), 0);
    EXPECT_EQ (platform.open (path), nullptr);
    EXPECT_EQ (platform.getLastOpenFailure().call, "HIDIOCGRAWINFO");
    // Succeeds only if the platform closed its descriptor after the failure, since its lock would
    // still stand otherwise.
    EXPECT_EQ (::flock (other.get(), LOCK_EX | LOCK_NB), 0);

    node.deleteFile();
}

TEST (LinuxHidPlatform, ANodeThisUserMayNotOpenIsAPermissionProblemNamingTheRule)
{
    // Root opens every node whatever its mode: the open runs in a child that
    // has become nobody. (Run as an ordinary user, the test is that user's.)
    const auto folder = juce::File::createTempFile ("reflashor-perm");
    ASSERT_TRUE (folder.createDirectory());
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    const auto node = folder.getChildFile ("hidraw9");
    ASSERT_TRUE (node.replaceWithText ("x"));
    // Mode 0 refuses even the owner, unless that is root. The folder itself stays open to all, so
    // the refusal comes from the node and not from the path to it.
    ASSERT_EQ (::chmod (node.getFullPathName().toRawUTF8(), 0), 0);

    // Carries the child's findings back: a check that failed in the child would be recorded in the
    // child's memory only.
    int results[2];
    ASSERT_EQ (::pipe (results), 0);
    const auto pid = ::fork();

    if (pid == 0)
    {
        // The user id goes last, because after giving it up the process may no longer change its
        // groups. Code 2 keeps this failure apart from 1, an open that succeeded.
        if (::geteuid() == 0 && (::setgroups (0, nullptr) != 0 || ::setgid (65534) != 0 || ::setuid (65534) != 0))
            ::_exit (2);

        LinuxHidPlatform platform;
        const auto opened = platform.open (node.getFullPathName()) != nullptr;
        const auto problem = platform.getLastOpenFailure();
        // Three fields parted by "|", which must not occur in the texts themselves, as the parent
        // expects exactly three.
        const auto text = juce::String ((int) problem.kind) + "|" + problem.describe() + "|" + problem.whatToDo;
        [[maybe_unused]] const auto written = ::write (results[1], text.toRawUTF8(), text.getNumBytesAsUTF8());
        ::_exit (opened ? 1 : 0);
    }

    ::close (results[1]);
    std::string got;
    char buffer[512];

    // Reads until the child has ended. That end is only seen because the parent closed its own
    // copy of the writing end first.
    for (ssize_t n; (n = ::read (results[0], buffer, sizeof (buffer))) > 0;)
        got.append (buffer, (size_t) n);

    ::close (results[0]);
    int status = 0;
    ::waitpid (pid, &status, 0);
    // False if a signal ended the child, in which case there is no exit code to read.
    ASSERT_TRUE (WIFEXITED (status));
    ASSERT_EQ (WEXITSTATUS (status), 0) << "the child opened the node, or could not become nobody";

    const auto fields = juce::StringArray::fromTokens (juce::String (got), "|", {});
    // Checked before the fields are used, with the whole text shown if the child sent something
    // else.
    ASSERT_EQ (fields.size(), 3) << got;
    EXPECT_EQ (fields[0].getIntValue(), (int) DeviceProblem::Kind::permission);
    EXPECT_EQ (fields[1], "open on " + node.getFullPathName() + ": " + juce::String (std::strerror (EACCES)));
    EXPECT_TRUE (fields[2].contains ("/usr/lib/udev/rules.d/69-reflashor.rules"));
    EXPECT_TRUE (fields[2].contains ("install the package, or the rule, then unplug and replug the M-Deck"));

    folder.deleteRecursively();
}
