// Whole updates through the main window against the virtual M-Deck, each leaving
// its record in the log under a fresh state folder, with the power inhibitor
// held for exactly the update's length.
#include "E2eSupport.h"
#include "TestSupport.h"
#include "app/MainWindow.h"
#include "common/LogSupport.h"
#include "common/UpdateSession.h"
#include "interfaces/HIDUSBInterfaceClass.h"
#include "interfaces/hid/VirtualDeviceFixture.h"
#include "panel/ContentComp.h"
#include "protocols/ProtocolBaseClass.h"

#include <gtest/gtest.h>

namespace
{
    // Each value picks where the test steps in: nowhere, at the status reply, or at a held write
    // followed by the close.
    enum class Way { completes, noReply, closedMidUpload };

    struct Case
    {
        const char* name;
        Way way;
        const char* endLine; ///< the record's last line after "ended: ", up to the duration
    };

    std::ostream& operator<< (std::ostream& os, const Case& c) { return os << c.name; }

    class UpdateRecord : public testing::TestWithParam<Case> {};
}

TEST_P (UpdateRecord, AWholeUpdateLeavesOneCompleteRecord)
{
    const auto& c = GetParam();
    // Locals are destroyed in reverse order, so the window, declared later, goes before the log
    // folder, the inhibitors, the bus and the clock, even when a failed ASSERT returns early.
    LogSupport::TempStateFolder state;
    LogSupport::RecordingInhibitors inhibitors;
    TestSupport::AlertRecorder alerts;
    VirtualDeviceFixture bus;
    E2e::GateClock clock { 40.0 };
    VirtualMDeck::Options options;
    options.part1BurnMs = 50; // the updater asks after 240 ms at 40x
    auto deck = std::make_shared<E2e::HoldingMDeck> (options);
    bus.platform->plugIn (deck);

    auto window = std::make_unique<MainWindow> (juce::String());
    auto* panel = window->getPanel();
    auto* protocol = panel->getProtocol();
    protocol->setClock (clock);
    auto* hid = dynamic_cast<HIDUSBInterfaceClass*> (panel->getDeviceInterface());
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return hid->isConnected(); }));
    // Read while the device is connected, because the comparison with the record comes after the
    // window has gone.
    const auto path = hid->getOpenDevicePath();

    if (c.way == Way::noReply)
        deck->injectReplyFault (VirtualMDeck::ReplyFault::noReply, VirtualMDeck::next, 10);
    // Write 1000 lies well inside the body run: the 474-byte header takes 20 blocks of 24 bytes,
    // so after the start message the body covers writes 22 to 20851.
    if (c.way == Way::closedMidUpload)
        deck->holdAtWrite (1000);

    panel->getUpdateButton().triggerClick();
    // The click is delivered through the message loop, so the session appears only after some
    // pumping.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return panel->getUpdateSession() != nullptr; }));
    auto* session = panel->getUpdateSession();
    EXPECT_EQ (inhibitors.held, 1);

    if (c.way == Way::closedMidUpload)
    {
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return deck->isHolding(); }, 60000));
        window->closeButtonPressed();
    }

    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! session->isRunning(); }, 120000));
    EXPECT_EQ (inhibitors.held, 0);
    // Together the two counts show that the inhibitor was taken once and given back, not dropped
    // and taken again midway.
    EXPECT_EQ (inhibitors.taken, 1);
    // The session is reached through the panel, so the window may go only after the wait above.
    // Reading the log afterwards also catches a line written during teardown.
    window.reset();

    const auto lines = state.lines();
    const auto recordLines = lines.size();
    ASSERT_GE (recordLines, 3) << lines.joinIntoString ("\n");
    // Cuts the prefix and the word after "update": "[x] update 7 status: A" becomes "status: A". A
    // line without the marker gives an empty string, which fails the checks below.
    auto body = [] (const juce::String& line) { return line.fromFirstOccurrenceOf ("] update ", false, false)
                                                            .fromFirstOccurrenceOf (" ", false, false); };

    EXPECT_TRUE (body (lines[0]).matchesWildcard ("started: product " + path + " (" + juce::String::toHexString ((int) BuildSettings::usbVendorId).paddedLeft ('0', 4)
                                                  + ":0004), image \"M-Deck\", 500376 bytes, SHA-256 " + juce::String::repeatedString ("?", 64), false))
        << lines[0];
    EXPECT_EQ (body (lines[1]), "status: Uploading firmware");
    EXPECT_TRUE (body (lines[recordLines - 1]).matchesWildcard (juce::String ("ended: ") + c.endLine + " after *", false)) << lines[recordLines - 1];

    // A second start or end line between the first and last would fail here, which keeps the log
    // to one record.
    for (int i = 1; i < recordLines - 1; ++i)
        EXPECT_TRUE (body (lines[i]).startsWith ("status: ")) << lines[i];

    if (c.way == Way::completes)
    {
        // The closing newline needs a further line after this status, so it cannot be the record's
        // last.
        EXPECT_TRUE (lines.joinIntoString ("\n").contains (" status: Burning firmware  - part 2\n"))
            << "the texts of both burn stages are in the record";
    }
}

INSTANTIATE_TEST_SUITE_P (Ends, UpdateRecord, testing::Values (
    Case { "completed", Way::completes, "completed (Power off when the PLT-4 red power led is blinking)" },
    Case { "failed", Way::noReply, "failed (Error during update - please try again)" },
    Case { "stoppedByClose", Way::closedMidUpload, "stopped (the window was closed)" }),
    [] (const testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });
