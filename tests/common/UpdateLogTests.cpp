/*
 * Exercises UpdateLog by writing lines through it and reading the files back from disk. Its path,
 * rotation and threading tests each build their own log in a fresh folder, while the last test
 * goes through Diagnostics::write and so reaches the shared log. The failure tests capture
 * standard error around the writes, because a log that can't be written reports itself there and
 * through the false that write() returns. Tests of the default path differ by platform, and the
 * one that changes an environment variable puts it back, as the whole process shares it.
 */
#include "LogSupport.h"
#include "common/Diagnostics.h"
#include "common/UpdateLog.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
    struct TempFolder
    {
        TempFolder()  { folder.createDirectory(); }
        // Write permission has to come back before the delete, since one test makes the folder
        // read-only and its entries could not be removed otherwise.
        ~TempFolder() { folder.setReadOnly (false, true); folder.deleteRecursively(); }

        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getChildFile ("reflashor-log-" + juce::Uuid().toString());
    };

    juce::StringArray linesOf (const juce::File& f)
    {
        // The trimEnd() drops the last line ending, which fromLines() would turn into an extra
        // empty entry: "a\n" would count as two lines. A missing or empty file gives no lines.
        return juce::StringArray::fromLines (f.loadFileAsString().trimEnd());
    }
}

TEST (UpdateLog, AppendsTimedLinesToTheFileAndMakesItsFolder)
{
    TempFolder temp;
    UpdateLog log (temp.folder.getChildFile ("state/reflashor/reflashor.log"));

    EXPECT_TRUE (log.write ("first"));
    // The literal is split after \xaf because the c of "code" is a hex digit and would become part
    // of the escape.
    EXPECT_TRUE (log.write (juce::String::fromUTF8 ("second, \xc3\xbc" "n\xc3\xaf" "code")));

    const auto lines = linesOf (log.getFile());
    ASSERT_EQ (lines.size(), 2);
    // "2026-12-15T18:40:00.123Z [1234] first"
    EXPECT_TRUE (lines[0].matchesWildcard ("*-*-*T*:*:*.*Z [*] first", false)) << lines[0];
    EXPECT_TRUE (lines[1].endsWith (juce::String::fromUTF8 ("] second, \xc3\xbc" "n\xc3\xaf" "code"))) << lines[1];
}

TEST (UpdateLog, RotatesToExactlyOneOldFileAtItsBound)
{
    TempFolder temp;
    // A line shaped like the example above takes about 40 bytes, so 50 of them make about 2000,
    // several times this bound. The log therefore has to rotate repeatedly, not just once.
    constexpr juce::int64 bound = 400;
    UpdateLog log (temp.folder.getChildFile ("reflashor.log"), bound);

    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE (log.write ("line " + juce::String (i)));

    EXPECT_LE (log.getFile().getSize(), bound);
    EXPECT_LE (log.getOldFile().getSize(), bound);
    EXPECT_EQ (log.getOldFile().getFileName(), "reflashor.log.1");
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 2);

    // Nothing lost across the rotation: the old file's last line comes right before the current file's first.
    const auto old = linesOf (log.getOldFile()), current = linesOf (log.getFile());
    EXPECT_TRUE (current[current.size() - 1].endsWith ("] line 49"));
    const auto firstCurrent = current[0].fromLastOccurrenceOf ("line ", false, false).getIntValue();
    EXPECT_TRUE (old[old.size() - 1].endsWith ("] line " + juce::String (firstCurrent - 1))) << old[old.size() - 1];
}

TEST (UpdateLog, LinesFromManyThreadsArriveWhole)
{
    TempFolder temp;
    UpdateLog log (temp.folder.getChildFile ("reflashor.log"));
    constexpr int threads = 4, perThread = 200;

    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([&log, t] {
            for (int i = 0; i < perThread; ++i)
                log.write ("thread " + juce::String (t) + " line " + juce::String (i) + " " + juce::String::repeatedString ("x", 60));
        });
    // All writers must be done before the file is read and before log, which they hold by
    // reference, goes out of scope.
    for (auto& w : writers)
        w.join();

    const auto lines = linesOf (log.getFile());
    // 4 threads with 200 lines each make 800. This also needs the default bound to be large enough
    // that nothing rotates away.
    ASSERT_EQ (lines.size(), threads * perThread);
    // The ? stands for one character, so the pattern only fits thread numbers below 10. Two lines
    // run together could still match it, but the count above would then be short.
    for (const auto& line : lines)
        ASSERT_TRUE (line.matchesWildcard ("*] thread ? line * " + juce::String::repeatedString ("x", 60), false)) << line;
}

TEST (UpdateLog, AnUnwritableLogCostsOnlyItsLinesWithOneLineSayingSo)
{
    TempFolder temp;
    // The log's folder would have to be made inside a plain file.
    const auto blocker = temp.folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    UpdateLog log (blocker.getChildFile ("reflashor/reflashor.log"));

    testing::internal::CaptureStderr();
    EXPECT_FALSE (log.write ("one"));
    EXPECT_FALSE (log.write ("two"));
    const auto said = juce::String (testing::internal::GetCapturedStderr());

    // Two writes failed, yet one line is expected: the second failure stays silent.
    EXPECT_EQ (juce::StringArray::fromLines (said.trimEnd()).size(), 1) << said;
    EXPECT_TRUE (said.startsWith ("Reflashor: the log " + log.getFile().getFullPathName() + " can't be written")) << said;

    // Once it can be written again, it is.
    log.setFile (temp.folder.getChildFile ("reflashor.log"));
    EXPECT_TRUE (log.write ("three"));
    // Just "three" is there: the lines that failed earlier are dropped, not kept for later.
    EXPECT_EQ (linesOf (log.getFile()).size(), 1);
}

#if ! JUCE_WINDOWS
TEST (UpdateLog, AReadOnlyFolderCostsOnlyTheLines)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";

    TempFolder temp;
    // The folder exists already, so what fails here is creating the file, unlike the test above
    // where the folder can't be made.
    ASSERT_TRUE (temp.folder.setReadOnly (true));
    UpdateLog log (temp.folder.getChildFile ("reflashor.log"));

    testing::internal::CaptureStderr();
    EXPECT_FALSE (log.write ("lost"));
    const auto said = juce::String (testing::internal::GetCapturedStderr());
    EXPECT_TRUE (said.contains ("can't be written")) << said;
}

TEST (UpdateLog, DefaultFileFollowsXdgStateHome)
{
    const auto home = juce::File ("~").getFullPathName();
    const struct { const char* value; juce::String expected; } cases[] = {
        { "/var/tmp/state", "/var/tmp/state/reflashor/reflashor.log" },
        { "relative/state", home + "/.local/state/reflashor/reflashor.log" }, // not absolute: ignored
        { "",               home + "/.local/state/reflashor/reflashor.log" },
    };
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});

    for (const auto& c : cases)
    {
        LogSupport::setEnvironment ("XDG_STATE_HOME", c.value);
        // EXPECT rather than ASSERT, so that a failing case still reaches the line that restores
        // the variable.
        EXPECT_EQ (UpdateLog::defaultFile().getFullPathName(), c.expected) << c.value;
    }

    LogSupport::setEnvironment ("XDG_STATE_HOME", previous);
}
#else
TEST (UpdateLog, DefaultFileIsUnderLocalAppData)
{
    const auto local = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});
    ASSERT_TRUE (local.isNotEmpty());
    EXPECT_EQ (UpdateLog::defaultFile(), juce::File (local).getChildFile ("Reflashor\\reflashor.log"));
}
#endif

TEST (UpdateLog, DiagnosticLinesGoToTheSharedLogAndStandardError)
{
    LogSupport::TempStateFolder state;

    testing::internal::CaptureStderr();
    Diagnostics::write ("no permission to open /dev/hidraw9");
    const auto said = juce::String (testing::internal::GetCapturedStderr());

    // Standard error gets the program's name and no time; the log line below has the time and no
    // name.
    EXPECT_EQ (said, "Reflashor: no permission to open /dev/hidraw9\n");
    const auto lines = state.lines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].endsWith ("] no permission to open /dev/hidraw9")) << lines[0];
}
