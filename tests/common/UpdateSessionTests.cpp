// The update session against a protocol whose run() follows a script, with the
// power inhibitor replaced by a recorder and the log in a fresh state folder.
#include "LogSupport.h"
#include "TestSupport.h"
#include "common/UpdateSession.h"
#include "firmware/FirmwareImage.h"
#include "protocols/ProtocolBaseClass.h"

#include <gtest/gtest.h>

namespace
{
    const juce::String errorText = "Error during update - please try again";

    enum class Ending
    {
        statusThenOne,  ///< the main-unit protocol's end: final text, then 1.0
        oneThenStatus,  ///< the SysEx upload's end: 1.0, then "Update completed"
        fails,          ///< progress 0.0, then the error text
        returnsMidway,  ///< the thread ends without either
        waitsForStop,   ///< runs until asked to exit, then abandons as the main-unit protocol does
        oneThenWaits    ///< reaches 1.0, and is still ending when asked to exit
    };

    class ScriptedProtocol : public ProtocolBaseClass
    {
    public:
        ScriptedProtocol (FirmwareImage& image, Ending e) : ProtocolBaseClass (nullptr, &image), ending (e) {}
        // The thread has to stop here, while this class's part still exists, because run() is
        // overridden here and reads ending. Left to the base destructor, it would come too late.
        ~ScriptedProtocol() override { stopThread (2000); }

        void run() override
        {
            setStatusText ("Uploading firmware");
            setProgress (0.5);
            // With Ending::returnsMidway this stays the last status and progress stays at 0.5,
            // which is what that case's record shows.
            setStatusText ("Burning firmware - part 1");

            switch (ending)
            {
                case Ending::statusThenOne:
                    setStatusText ("Power off when the PLT-4 red power led is blinking");
                    setProgress (1.0);
                    break;
                case Ending::oneThenStatus:
                    setProgress (1.0);
                    setStatusText ("Update completed");
                    break;
                case Ending::fails:
                    setProgress (0.0);
                    setStatusText (errorText);
                    break;
                case Ending::returnsMidway:
                    break;
                case Ending::waitsForStop:
                    waitForExitRequest();
                    setProgress (0.0);
                    setStatusText (errorText);
                    break;
                case Ending::oneThenWaits:
                    setProgress (1.0);
                    waitForExitRequest();
                    setStatusText ("Update completed");
                    break;
            }
        }

    private:
        void waitForExitRequest()
        {
            // The flag is looked at again at least once a second, even if nothing notifies the
            // thread. That keeps within the 2000 ms of the destructor and the 5000 ms the tests
            // wait.
            while (! threadShouldExit())
                wait (1000);
        }

        const Ending ending;
    };

    juce::File writeImageFile (const juce::File& folder)
    {
        // World only names the folder's path, so it is made here, before image is built from the
        // file.
        folder.createDirectory();
        const auto file = folder.getChildFile ("abc.syx");
        // Three bytes with a widely published SHA-256, which the test of the record's first line
        // expects.
        file.replaceWithText ("abc");
        return file;
    }

    // Member order matters: folder comes before image, which is built from a file in it, and image
    // before protocol, which takes a reference to it. Destruction runs the other way, so the
    // protocol's thread is stopped before image goes. A session refers to these members too, so
    // declare it after its World.
    struct World
    {
        explicit World (Ending ending) : protocol (image, ending) {}
        ~World() { folder.deleteRecursively(); }

        std::unique_ptr<UpdateSession> start()
        {
            // The session is made before the update starts; otherwise the script could set its
            // first status before anything was there to record it.
            auto session = std::make_unique<UpdateSession> (protocol, UpdateSession::Product { "/dev/hidraw3", 0xfff0, 4 }, image);
            protocol.startUpdate();
            return session;
        }

        LogSupport::TempStateFolder state;
        LogSupport::RecordingInhibitors inhibitors;
        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getChildFile ("reflashor-session-" + juce::Uuid().toString());
        FirmwareImage image { writeImageFile (folder).getFullPathName() };
        ScriptedProtocol protocol;
    };

    struct Case
    {
        const char* name;
        Ending ending;
        UpdateSession::Outcome outcome;
        const char* endLine;     ///< how the record's last line goes on after "ended: "
        const char* lastStatus;  ///< the last status line of the record
    };

    // Lets the test framework print a case by name in its messages instead of as raw bytes. It has
    // to be in the same namespace as Case to be found.
    std::ostream& operator<< (std::ostream& os, const Case& c) { return os << c.name; }

    class UpdateSessionEnds : public testing::TestWithParam<Case> {};
}

TEST_P (UpdateSessionEnds, HoldsTheInhibitorExactlyUntilTheEndAndLogsOneRecord)
{
    const auto& c = GetParam();
    World w (c.ending);

    auto session = w.start();
    // No messages have been pumped since start(), so this must hold even if the script's thread
    // has already returned.
    EXPECT_EQ (w.inhibitors.held, 1);
    EXPECT_EQ (w.inhibitors.lastReason, "Updating the M-Deck's firmware");
    EXPECT_TRUE (UpdateSession::isAnyRunning());

    // The start is on disk before the update has ended: a crash would leave it.
    const auto first = w.state.lines()[0];
    // The id after "update" can't be known beforehand, so it is taken from the line itself: from
    // "] update 17 started: ..." the inner expression gives "17". The rest is fixed, with the
    // product's 0xfff0 and 4 written as four hex digits each.
    EXPECT_TRUE (first.endsWith ("] update " + first.fromFirstOccurrenceOf ("] update ", false, false).upToFirstOccurrenceOf (" ", false, false)
                                 + " started: product /dev/hidraw3 (fff0:0004), image \"abc\", 3 bytes, SHA-256 "
                                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")) << first;

    if (c.ending == Ending::waitsForStop)
    {
        // Gives a session that ends too early the time to show it.
        TestSupport::pumpMessages (200);
        EXPECT_TRUE (session->isRunning()) << "a running update is not over";
        EXPECT_EQ (w.inhibitors.held, 1);
        w.protocol.signalThreadShouldExit();
        // This blocks without pumping messages, so stop() comes straight after the thread's end.
        // The script has set the error text by then, yet the outcome must be stopped, with the
        // reason passed to stop().
        ASSERT_TRUE (w.protocol.waitForThreadToExit (5000));
        session->stop ("the window was closed");
    }

    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! session->isRunning(); }));
    EXPECT_EQ (session->getOutcome(), c.outcome);
    EXPECT_EQ (w.inhibitors.held, 0);
    EXPECT_EQ (w.inhibitors.taken, 1);
    EXPECT_FALSE (UpdateSession::isAnyRunning());

    // Later messages add nothing to an ended record.
    TestSupport::pumpMessages (100);
    const auto lines = w.state.lines();
    juce::StringArray record;
    // Cuts each line down to what follows the id: "...] update 17 status: X" becomes "17 status:
    // X", then "status: X".
    for (const auto& line : lines)
        record.add (line.fromFirstOccurrenceOf ("] update ", false, false).fromFirstOccurrenceOf (" ", false, false));

    // A start, at least one status and an end; the indexing below relies on it.
    ASSERT_GE (record.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_EQ (record[1], "status: Uploading firmware");
    EXPECT_EQ (record[record.size() - 2], juce::String ("status: ") + c.lastStatus);
    EXPECT_TRUE (record[record.size() - 1].matchesWildcard (juce::String ("ended: ") + c.endLine + " after *.* s, started *-*-*T*Z", false))
        << record[record.size() - 1];
    // The first and the last "ended:" are at the same place, so there is exactly one. Both would
    // be -1 if there were none, but the check above has already found it in the last line.
    EXPECT_EQ (record.joinIntoString ("\n").indexOf ("ended:"), record.joinIntoString ("\n").lastIndexOf ("ended:"));
}

// Ending::oneThenWaits is not among these, as it needs a stop at a certain moment and has its own
// test below. The names become part of the test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P (Endings, UpdateSessionEnds, testing::Values (
    Case { "mainUnitCompletes", Ending::statusThenOne, UpdateSession::Outcome::completed,
           "completed (Power off when the PLT-4 red power led is blinking)", "Power off when the PLT-4 red power led is blinking" },
    Case { "sysexCompletes", Ending::oneThenStatus, UpdateSession::Outcome::completed,
           "completed (Update completed)", "Update completed" },
    Case { "fails", Ending::fails, UpdateSession::Outcome::failed,
           "failed (Error during update - please try again)", "Error during update - please try again" },
    Case { "threadEndsMidway", Ending::returnsMidway, UpdateSession::Outcome::stopped,
           "stopped (the update's thread ended without completing (status \"Burning firmware - part 1\"))", "Burning firmware - part 1" },
    Case { "stoppedByClose", Ending::waitsForStop, UpdateSession::Outcome::stopped,
           "stopped (the window was closed)", "Error during update - please try again" }),
    [] (const testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });

TEST (UpdateSession, ASessionLetGoWhileRunningEndsStoppedAndReleasesTheInhibitor)
{
    World w (Ending::waitsForStop);
    auto session = w.start();
    UpdateSession::Outcome seen = UpdateSession::Outcome::running;
    // seen starts as running, so a callback that is not made shows up as a failure.
    session->onEnd = [&seen] (UpdateSession::Outcome o) { seen = o; };

    // The script is still waiting for its exit request, so the session's destructor has to end the
    // record, call onEnd and release the inhibitor. The thread itself is stopped later, when World
    // goes.
    session.reset();

    EXPECT_EQ (seen, UpdateSession::Outcome::stopped);
    EXPECT_EQ (w.inhibitors.held, 0);
    EXPECT_TRUE (w.state.lines()[w.state.lines().size() - 1].contains ("ended: stopped (the session was closed while the update ran)"));
}

TEST (UpdateSession, StopAfterProgressReachedOneCountsAsCompleted)
{
    World w (Ending::oneThenWaits);
    auto session = w.start();
    // An exact comparison works because the script sets the literal 1.0 and computes nothing. From
    // here on it only waits to be asked to exit.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return w.protocol.getProgress() == 1.0; }));
    w.protocol.signalThreadShouldExit();
    // Once the thread has ended, "Update completed" has been set, so stop() finds both full
    // progress and the final text.
    ASSERT_TRUE (w.protocol.waitForThreadToExit (5000));

    session->stop ("the window was closed");

    // The same stop() call gives stopped in the waitsForStop case, where progress is back at 0.0;
    // here it is 1.0, and the reason passed in does not turn a finished update into a stopped one.
    EXPECT_EQ (session->getOutcome(), UpdateSession::Outcome::completed);
    EXPECT_EQ (session->getFinalStatus(), "Update completed");
}
