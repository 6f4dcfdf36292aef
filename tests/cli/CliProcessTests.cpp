// reflashor-cli end to end: the built program, started as a user starts it,
// without a display, against the virtual M-Deck set up through its environment.
#include "CliProcess.h"
#include "TestSupport.h"

#include <FirmwareData.h>
#include <gtest/gtest.h>

#ifndef _WIN32
using CliTest::Process;
using CliTest::TempFolder;

namespace
{
    // The virtual bus without pacing, a short first burn and a faster protocol
    // clock: a whole update of the built-in image in seconds.
    std::map<std::string, std::string> fastDevice (const juce::File& log)
    {
        // Process lays these over the environment the tests inherit, so they win over the same
        // names set in the shell. The map is returned by value: a test adds or changes entries of
        // its own copy before it builds the Process, and later runs are not affected.
        return { { "REFLASHOR_DEVICE_PACING", "off" },
                 { "REFLASHOR_DEVICE_PART1_BURN_MS", "50" },
                 { "REFLASHOR_PROTOCOL_SPEED", "20" },
                 { "REFLASHOR_DEVICE_LOG", log.getFullPathName().toStdString() } };
    }

    // Replaces a file of that name and writes the bytes unchanged, with no text conversion.
    // replaceWithData deletes the file when it is given no bytes, so a case that needs a file on
    // disk must have at least one.
    juce::File writeFile (const TempFolder& folder, const juce::String& name, const std::vector<std::uint8_t>& bytes)
    {
        auto file = folder.file (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    // Keeps the order of the events, so names.back() is the last thing the program reported. An
    // event without an "event" property gives an empty name rather than being dropped, which keeps
    // the indexes of both lists in step.
    std::vector<juce::String> eventNames (const std::vector<juce::var>& events)
    {
        std::vector<juce::String> names;
        for (const auto& e : events)
            names.push_back (e["event"].toString());
        return names;
    }

    bool contains (const std::vector<juce::String>& names, const juce::String& name)
    {
        return std::find (names.begin(), names.end(), name) != names.end();
    }
}

//==============================================================================
TEST (CliProcess, AnswersVersionHelpAndUsageErrorsWithoutADisplay)
{
    // Declared before any Process: locals are destroyed in reverse order, so a child still running
    // is killed before the folder with its output files and logs is deleted.
    TempFolder folder;
    // Each row is one whole run. The version and help rows exit with 0 and have their text on
    // standard output; the rows whose command line can't be carried out exit with 2 and give the
    // reason on standard error.
    const struct
    {
        juce::StringArray args;
        int code;
        const char* inOutput;
        const char* inErrors;
    } cases[] = {
        { { "--version" }, 0, "reflashor-cli 1.0", "" },
        { { "--help" }, 0, "130  stopped by the user", "" },
        { {}, 2, "", "no command given" },
        { { "flash" }, 2, "", "unknown command \"flash\"" },
        { { "update", "--colour" }, 2, "", "unknown option --colour" },
        { { "list", "--device", "x" }, 2, "", "--device does not go with this command" },
        { { "update", "a.syx", "b.syx" }, 2, "", "unexpected argument \"b.syx\"" },
        { { "update", "--wait=soon" }, 2, "", "--wait takes a whole number of seconds" },
        { { "send", "fw.syx" }, 2, "", "send needs --midi-out NAME" },
        { { "update", "--json", "--quiet" }, 2, "", "do not go together" },
        // Not on a terminal: no question can be asked, so a script must say --yes.
        { { "update" }, 2, "", "add --yes" },
    };

    for (const auto& c : cases)
    {
        // A new Process per row, in one folder. It picks unused names for its output files when it
        // is built but creates them only when it starts, so one must be started before the next is
        // built; otherwise both would write to the same files.
        Process cli (folder, {});
        EXPECT_EQ (cli.run (c.args), c.code) << c.args.joinIntoString (" ") << "\n"
                                             << cli.errors();
        EXPECT_TRUE (cli.output().contains (c.inOutput)) << c.args.joinIntoString (" ") << ": " << cli.output();
        EXPECT_TRUE (cli.errors().contains (c.inErrors)) << c.args.joinIntoString (" ") << ": " << cli.errors();
    }
}

TEST (CliProcess, ListsEveryProductWithItsProblemAndFix)
{
    TempFolder folder;

    {
        // Finding no product is a failure with a code of its own, 3. The reason goes to standard
        // error and standard output stays empty, so a script that reads the list gets no line it
        // could take for a product.
        Process none (folder, { { "REFLASHOR_DEVICE_COUNT", "0" } });
        EXPECT_EQ (none.run ({ "list" }), 3);
        EXPECT_TRUE (none.errors().contains ("No M-Deck is plugged in")) << none.errors();
        EXPECT_TRUE (none.output().isEmpty());
    }
    {
        Process one (folder, {});
        EXPECT_EQ (one.run ({ "list" }), 0);
        EXPECT_EQ (CliTest::linesOf (one.output()), juce::StringArray ("virtual-hid/0/1  M-Deck, usable"));
    }
    {
        // Three, the middle one refused for permission, and another HID device.
        const std::map<std::string, std::string> bus { { "REFLASHOR_DEVICE_COUNT", "3" },
                                                       { "REFLASHOR_DEVICE_DENIED", "1" },
                                                       { "REFLASHOR_DEVICE_NEIGHBOURS", "1" } };
        // REFLASHOR_DEVICE_DENIED names a product by its index from 0: with three products, 1
        // refuses the one at virtual-hid/1/. With a single product, further down, 0 refuses the
        // only one.
        Process three (folder, bus);
        // One usable product is enough for 0: the refused one is reported in its line and does not
        // change the exit code.
        EXPECT_EQ (three.run ({ "list" }), 0);
        const auto lines = CliTest::linesOf (three.output());
        // Four devices are on the bus but three lines are expected, since the one that is no
        // M-Deck shows only with --all. The lines follow the order of the bus, which the checks by
        // index below rely on.
        ASSERT_EQ (lines.size(), 3) << three.output();
        EXPECT_TRUE (lines[0].endsWith ("usable"));
        EXPECT_TRUE (lines[1].startsWith ("virtual-hid/1/"));
        EXPECT_TRUE (lines[1].contains ("not usable: open on virtual-hid/1/")) << lines[1];
        EXPECT_TRUE (lines[1].contains ("Permission denied. The udev rule")) << lines[1];
        EXPECT_TRUE (lines[2].endsWith ("usable"));

        Process all (folder, bus);
        EXPECT_EQ (all.run ({ "list", "--all" }), 0);
        EXPECT_TRUE (all.output().contains ("another HID device (vendor 1234, product 5678)")) << all.output();

        Process json (folder, bus);
        EXPECT_EQ (json.run ({ "list", "--json" }), 0);
        juce::String problem;
        const auto events = CliTest::parseJsonLines (json.output(), problem);
        EXPECT_TRUE (problem.isEmpty()) << problem;
        // This has to be an ASSERT: the indexing below reads a std::vector, which is undefined
        // past its end, so the test must stop here when an event is missing.
        ASSERT_EQ (events.size(), 3u);
        EXPECT_EQ (events[0]["event"].toString(), "device");
        EXPECT_TRUE ((bool) events[0]["usable"]);
        EXPECT_FALSE ((bool) events[1]["usable"]);
        EXPECT_EQ (events[1]["problem"].toString(), "permission");
        EXPECT_TRUE (events[1]["whatToDo"].toString().isNotEmpty());
    }
    {
        // The only product refused: nothing usable, and the reason is the error.
        Process refused (folder, { { "REFLASHOR_DEVICE_DENIED", "0" }, { "REFLASHOR_DEVICE_COUNT", "1" } });
        EXPECT_EQ (refused.run ({ "list", "--json" }), 3);
        juce::String problem;
        const auto events = CliTest::parseJsonLines (refused.output(), problem);
        // One refused product gives two events, and the error comes last. It carries the same
        // number as the process's exit code, so a reader of the events needs no other source for
        // the result.
        ASSERT_EQ (events.size(), 2u) << refused.output();
        EXPECT_EQ (events[1]["event"].toString(), "error");
        EXPECT_EQ (events[1]["code"].toString(), "permission");
        EXPECT_EQ ((int) events[1]["exitCode"], 3);
        EXPECT_TRUE (refused.errors().contains ("Permission denied"));
    }
}

TEST (CliProcess, UpdatesTheBuiltInImageByteForByteAndBurnsOnThroughCtrlC)
{
    TempFolder folder;
    const auto log = folder.file ("device.log");
    Process cli (folder, fastDevice (log));
    // start, not run: the signal has to be sent while the program works, so the test keeps control
    // and follows the output file as the child fills it.
    ASSERT_TRUE (cli.start ({ "update", "--yes", "--json" }));

    // Ctrl-C once the product burns: it is told not to unplug, and the update goes on.
    ASSERT_TRUE (CliTest::waitFor ([&]
                                   { return cli.output().contains ("\"Burning firmware - part 1\""); }))
        << cli.errors();
    cli.signal (SIGINT);
    // finish gives -1 for a process ended by a signal, so 0 shows both that the program handled
    // the SIGINT itself and that the update ran to its end.
    ASSERT_EQ (cli.finish(), 0) << cli.errors();
    EXPECT_TRUE (cli.errors().contains ("burning its flash: do not unplug it")) << cli.errors();

    // The session wrote the update's record to the log, as the window's does.
    const auto record = folder.file ("state/reflashor/reflashor.log").loadFileAsString();
    EXPECT_TRUE (record.contains ("update 1 started: product virtual-hid/0/1")) << record;
    EXPECT_TRUE (record.contains ("update 1 ended: completed")) << record;

    // The device rebuilt the whole image from the blocks it received.
    const auto image = log.getSiblingFile ("device.log.image");
    juce::MemoryBlock rebuilt;
    // The load fails when the file is missing, so a device that never completed an image stops the
    // test here instead of being compared as empty data.
    ASSERT_TRUE (image.loadFileAsData (rebuilt));
    EXPECT_TRUE (rebuilt == juce::MemoryBlock (FirmwareData::mdeck_firmware_bin, (size_t) FirmwareData::mdeck_firmware_binSize));

    // In order: upload start, 20,853 data blocks, upload end, status requests, part 2 start.
    const auto messages = CliTest::loggedMessages (log);
    ASSERT_GT (messages.size(), 20000u);
    std::vector<int> commands;
    // Byte 7 holds the command. A message of 7 bytes or fewer has none and becomes -1, which
    // matches none of the commands counted below but keeps its place in the order.
    for (const auto& m : messages)
        commands.push_back (m.size() > 7 ? m[7] : -1);
    EXPECT_EQ (commands.front(), 0x00);
    // The header's blocks end with the header (the last one may be short), then the body's.
    const auto* firmware = reinterpret_cast<const std::uint8_t*> (FirmwareData::mdeck_firmware_bin);
    // The first three bytes are a big-endian number; the header is that number plus 2, times 3
    // bytes long. With 00 00 0A it would be 3 * (10 + 2) = 36 bytes, and the rest of the image is
    // the body.
    const auto headerLength = 3 * ((firmware[0] << 16 | firmware[1] << 8 | firmware[2]) + 2);
    const auto bodyLength = FirmwareData::mdeck_firmware_binSize - headerLength;
    // Header and body are each rounded up to whole blocks of 24 bytes before they are added. A
    // header of 36 bytes and a body of 100 take 2 + 5 = 7 blocks; rounding the 136 bytes as one
    // piece would give 6 and miss the short block at the end of the header.
    EXPECT_EQ (std::count (commands.begin(), commands.end(), 0x03), (std::ptrdiff_t) ((headerLength + 23) / 24 + (bodyLength + 23) / 24));
    EXPECT_EQ (std::count (commands.begin(), commands.end(), 0x04), 1);
    // Nothing may follow the part 2 start. The test that stops a burn looks for the same value to
    // show that this step was not reached.
    EXPECT_EQ (commands.back(), 0x06);

    // --json: nothing but events on standard output, in a sensible order.
    juce::String problem;
    const auto events = CliTest::parseJsonLines (cli.output(), problem);
    EXPECT_TRUE (problem.isEmpty()) << problem;
    const auto names = eventNames (events);
    ASSERT_FALSE (names.empty());
    EXPECT_EQ (names.back(), "done");
    EXPECT_EQ ((int) events.back()["exitCode"], 0);
    EXPECT_EQ (events.back()["text"].toString(), "Power off when the PLT-4 red power led is blinking");
    EXPECT_TRUE (contains (names, "warning"));
    // The Ctrl-C during the burn must not show up as an error, because the update still completes
    // with 0.
    EXPECT_FALSE (contains (names, "error"));

    std::vector<int> percents;
    for (const auto& e : events)
        if (e["event"].toString() == "progress")
            percents.push_back ((int) e["percent"]);
    ASSERT_FALSE (percents.empty());
    // is_sorted accepts equal neighbours: 0, 5, 5, 10 passes and 5, 0 fails. Progress may repeat a
    // value but must not go back.
    EXPECT_TRUE (std::is_sorted (percents.begin(), percents.end()));
    EXPECT_EQ (percents.back(), 100);
}

TEST (CliProcess, UpdatesFromASysExFileExactlyItsMessages)
{
    TempFolder folder;
    const auto log = folder.file ("device.log");
    const std::vector<std::uint8_t> m1 { 0xF0, 0x00, 0x7F, 0x70, 0x01, 0x02, 0xF7 }, m2 { 0xF0, 0x10, 0xF7 }, m3 { 0xF0, 0x33, 0x44, 0xF7 };
    // Bytes between the messages are not sent.
    const auto file = writeFile (folder, "update one.syx", TestSupport::joinBytes ({ m1, { 0x00, 0x42 }, m2, m3, { 0x0A } }));

    Process cli (folder, fastDevice (log));
    ASSERT_EQ (cli.run ({ "update", "--yes", file.getFullPathName() }), 0) << cli.errors();
    // Comparing the whole lists checks number, order and content at once. The file has 17 bytes
    // and 14 of them arrive: the two after m1 and the one after m3 are dropped.
    EXPECT_EQ (CliTest::loggedMessages (log), (std::vector<std::vector<std::uint8_t>> { m1, m2, m3 }));

    // Not on a terminal: a line per status change and per whole 5 percent, never a redraw.
    const auto output = cli.output();
    EXPECT_FALSE (output.containsChar ('\r'));
    EXPECT_FALSE (output.contains ("\x1b["));
    EXPECT_TRUE (output.contains ("[  0%] Uploading firmware\n")) << output;
    EXPECT_TRUE (output.contains ("[100%] Update completed\n")) << output;
    EXPECT_TRUE (output.trimEnd().endsWith ("Update completed"));
}

TEST (CliProcess, RefusesABadFileBeforeLookingForTheProduct)
{
    TempFolder folder;
    const auto log = folder.file ("device.log");
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        { "missing.syx", {}, "no such file" },
        { "empty.syx", { 0x00 }, "not a SysEx file" },
        { "text.syx", { 'h', 'e', 'l', 'l', 'o' }, "not a SysEx file" },
        { "unterminated.syx", { 0xF0, 0x01, 0x02 }, "has no F7" },
        { "too-long.syx", TestSupport::sysexMessage (1000), "longer than 999 bytes" },
    };

    for (const auto& c : cases)
    {
        // The missing file gets only its path and is never written. The other rows are written
        // first, so their reason has to come from the content.
        const auto file = juce::String (c.name) == "missing.syx" ? folder.file (c.name) : writeFile (folder, c.name, c.bytes);
        Process cli (folder, fastDevice (log));
        EXPECT_EQ (cli.run ({ "update", "--yes", "--json", file.getFullPathName() }), 4) << c.name;
        EXPECT_TRUE (cli.errors().contains (c.reason)) << c.name << ": " << cli.errors();

        juce::String problem;
        const auto events = CliTest::parseJsonLines (cli.output(), problem);
        // The error is the only event: no progress or other event comes before the refusal.
        ASSERT_EQ (events.size(), 1u) << c.name << ": " << cli.output();
        EXPECT_EQ (events[0]["code"].toString(), "bad-file");
    }

    // A message of exactly 999 bytes is the longest that goes.
    const auto longest = writeFile (folder, "longest.syx", TestSupport::sysexMessage (999));
    Process cli (folder, fastDevice (log));
    EXPECT_EQ (cli.run ({ "update", "--yes", longest.getFullPathName() }), 0) << cli.errors();
    EXPECT_EQ (CliTest::loggedMessages (log).size(), 1u);
    EXPECT_FALSE (folder.file ("device.log-1").exists());
}

TEST (CliProcess, ChoosesTheProductOnlyWhenItIsNoGuess)
{
    TempFolder folder;
    const auto log = folder.file ("device.log");
    const auto file = writeFile (folder, "fw.syx", { 0xF0, 0x01, 0xF7 });
    // A copy of its own for the two runs with three products; the table further down starts again
    // from fastDevice.
    auto several = fastDevice (log);
    several["REFLASHOR_DEVICE_COUNT"] = "3";

    {
        Process cli (folder, several);
        EXPECT_EQ (cli.run ({ "update", "--yes", file.getFullPathName() }), 3);
        EXPECT_TRUE (cli.errors().contains ("Several M-Decks are plugged in; name the one to update with --device PATH")) << cli.errors();
        EXPECT_TRUE (cli.errors().contains ("virtual-hid/2/3"));
        // A log that was never created and one that is empty both count as nothing sent.
        EXPECT_FALSE (log.exists() && log.getSize() > 0);
    }
    {
        // The third one by its path: only it receives the file.
        Process cli (folder, several);
        EXPECT_EQ (cli.run ({ "update", "--yes", "--device", "virtual-hid/2/3", file.getFullPathName() }), 0) << cli.errors();
        // The first product logs to the given path, the later ones to that path with their index
        // added: virtual-hid/2/3 has index 2 and writes device.log-2.
        EXPECT_EQ (CliTest::loggedMessages (folder.file ("device.log-2")).size(), 1u);
        // A log that doesn't exist loads as empty text and so gives 0 messages; the check holds
        // whether or not an idle product creates its file.
        EXPECT_EQ (CliTest::loggedMessages (log).size(), 0u);
        EXPECT_EQ (CliTest::loggedMessages (folder.file ("device.log-1")).size(), 0u);
    }

    const struct
    {
        std::map<std::string, std::string> bus;
        juce::StringArray args;
        const char* code;
        const char* says;
    } cases[] = {
        { { { "REFLASHOR_DEVICE_COUNT", "0" } }, { "update", "--yes" }, "no-device", "No M-Deck is plugged in (--wait waits for one)" },
        { { { "REFLASHOR_DEVICE_DENIED", "0" } }, { "update", "--yes" }, "permission", "Permission denied" },
        { { { "REFLASHOR_DEVICE_COUNT", "2" }, { "REFLASHOR_DEVICE_DENIED", "1" } }, { "update", "--yes", "--device=virtual-hid/1/2" }, "permission", "The M-Deck at virtual-hid/1/2 cannot be used" },
        { { { "REFLASHOR_DEVICE_COUNT", "1" } }, { "update", "--yes", "--device", "virtual-hid/7/1" }, "no-device", "No M-Deck at virtual-hid/7/1" },
        { { { "REFLASHOR_DEVICE_COUNT", "0" } }, { "update", "--yes", "--wait=1" }, "no-device", "No usable M-Deck appeared within 1 seconds" },
    };

    for (const auto& c : cases)
    {
        auto env = fastDevice (log);
        // The row's settings are applied last and win over those of fastDevice.
        for (const auto& [name, value] : c.bus)
            env[name] = value;

        // The table is const, so --json goes into a copy; c.args stays the command line shown when
        // a check fails.
        auto args = c.args;
        args.add ("--json");
        Process cli (folder, env);
        // Each row ends with 3, whether the product is absent, refused or not there in time. Only
        // the code in the last event tells these apart, which is why it is checked as well.
        EXPECT_EQ (cli.run (args), 3) << c.args.joinIntoString (" ");
        EXPECT_TRUE (cli.errors().contains (c.says)) << c.args.joinIntoString (" ") << ": " << cli.errors();
        juce::String problem;
        const auto events = CliTest::parseJsonLines (cli.output(), problem);
        ASSERT_FALSE (events.empty()) << c.args.joinIntoString (" ");
        EXPECT_EQ (events.back()["code"].toString(), c.code) << c.args.joinIntoString (" ");
    }
}

TEST (CliProcess, WaitsForTheProductThroughThePlugNotifications)
{
    TempFolder folder;
    const auto log = folder.file ("device.log");
    auto env = fastDevice (log);
    env["REFLASHOR_DEVICE_PLUG_AFTER_MS"] = "1500";
    const auto file = writeFile (folder, "fw.syx", { 0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7 });

    Process cli (folder, env);
    // The delay of 1500 ms is well inside the 60 seconds of --wait, yet has to be long enough for
    // the program to find no product at first; otherwise the waiting line checked next would not
    // be printed.
    ASSERT_EQ (cli.run ({ "update", "--yes", "--wait=60", file.getFullPathName() }), 0) << cli.errors();
    EXPECT_TRUE (cli.output().startsWith ("Waiting for an M-Deck to be plugged in")) << cli.output();
    EXPECT_EQ (CliTest::loggedMessages (log).size(), 2u);
}

TEST (CliProcess, StopsAnUploadOnCtrlCOrSigtermAndTellsTheUpdateFailed)
{
    TempFolder folder;
    const auto log = folder.file ("device.log");
    std::vector<std::uint8_t> bytes;
    // 200 messages of 3 bytes, enough for a signal to land in the middle. The mask keeps the data
    // byte below 0x80, as SysEx requires: 127 stays 127, 128 becomes 0 and 199 becomes 71.
    for (int i = 0; i < 200; ++i)
        bytes.insert (bytes.end(), { 0xF0, (std::uint8_t) (i & 0x7F), 0xF7 });
    const auto file = writeFile (folder, "long.syx", bytes);

    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
    {
        // The wait below counts messages in this file. Left over from the round before, they could
        // satisfy it at once, and the signal would come before this upload has begun.
        log.deleteFile();
        Process cli (folder, fastDevice (log));
        ASSERT_TRUE (cli.start ({ "update", "--yes", file.getFullPathName() }));
        // Two messages in the log show that the upload is under way, so the signal meets the
        // sending and not the start-up.
        ASSERT_TRUE (CliTest::waitFor ([&]
                                       { return CliTest::loggedMessages (log).size() >= 2; }));
        cli.signal (signal);
        // The same 130 for all three signals, not 128 plus the signal's number, which would be 143
        // for SIGTERM. A process the signal had simply killed would give -1 here, so the program
        // must have caught it and ended by itself.
        EXPECT_EQ (cli.finish (20000), 130) << signal;
        EXPECT_TRUE (cli.errors().contains ("Stopped by SIG")) << cli.errors();
        EXPECT_TRUE (folder.file ("state/reflashor/reflashor.log").loadFileAsString().contains ("ended: stopped (stopped by SIG"));
        EXPECT_LT (CliTest::loggedMessages (log).size(), 200u);
    }

    // A device that stops answering fails the update with the reason: exit 1.
    auto env = fastDevice (log);
    env["REFLASHOR_DEVICE_FAULT"] = "no-reply";
    Process failing (folder, env);
    // A failed update has a code of its own, 1, apart from 130 for a stop, 3 for no usable product
    // and 4 for a bad file.
    EXPECT_EQ (failing.run ({ "update", "--yes", "--json" }), 1) << failing.errors();
    EXPECT_TRUE (failing.errors().contains ("Error during update - please try again: the M-Deck did not report the end of its first burn stage"))
        << failing.errors();
    juce::String problem;
    const auto events = CliTest::parseJsonLines (failing.output(), problem);
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back()["code"].toString(), "update-failed");
}

TEST (CliProcess, StopsABurnOnASecondRequestWithinThreeSeconds)
{
    TempFolder folder;
    const auto log = folder.file ("device.log");
    auto env = fastDevice (log);
    env["REFLASHOR_PROTOCOL_SPEED"] = "2"; // a burn long enough for two presses
    Process cli (folder, env);
    ASSERT_TRUE (cli.start ({ "update", "--yes", "--json" }));
    ASSERT_TRUE (CliTest::waitFor ([&]
                                   { return cli.output().contains ("\"Burning firmware - part 1\""); },
                                   120000));

    // A closed terminal's SIGHUP counts as the first Ctrl-C.
    cli.signal (SIGHUP);
    // The second signal must wait for the answer to the first: only then is it certain that the
    // program has taken the first as a request and is still burning.
    ASSERT_TRUE (CliTest::waitFor ([&]
                                   { return cli.errors().contains ("burning its flash"); }));
    EXPECT_TRUE (cli.isRunning());
    cli.signal (SIGINT);
    EXPECT_EQ (cli.finish (20000), 130);

    // The product was left as the window's close leaves it: no part 2 start.
    const auto messages = CliTest::loggedMessages (log);
    ASSERT_FALSE (messages.empty());
    // 0x06 is the command that ended the completed update in the test above; here the last message
    // has to be another one.
    EXPECT_NE (messages.back()[7], 0x06);
}

TEST (CliProcess, ASecondUpdaterOfTheSameProductIsRefused)
{
    TempFolder folder;
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 200; ++i)
        bytes.insert (bytes.end(), { 0xF0, (std::uint8_t) (i & 0x7F), 0xF7 });
    const auto file = writeFile (folder, "long.syx", bytes);
    const auto log = folder.file ("first.log");

    // The three processes of this test share one folder, and Process derives the device lock key
    // from the folder's name. That makes them compete for one product; with folders of their own
    // each would have a product to itself.
    Process first (folder, fastDevice (log));
    ASSERT_TRUE (first.start ({ "update", "--yes", file.getFullPathName() }));
    // The first process must hold the product before the others look. Messages in its log prove
    // that it does.
    ASSERT_TRUE (CliTest::waitFor ([&]
                                   { return CliTest::loggedMessages (log).size() >= 2; }));

    // Another process's view of the same product: in use, for list and update alike.
    const auto secondLog = folder.file ("second.log");
    Process list (folder, fastDevice (secondLog));
    EXPECT_EQ (list.run ({ "list" }), 3);
    EXPECT_TRUE (list.output().contains ("not usable: lock on virtual-hid/0/1: held by another")) << list.output();

    // Its log is not the first one's, so anything the refused process sent could be told from the
    // running upload.
    Process second (folder, fastDevice (secondLog));
    EXPECT_EQ (second.run ({ "update", "--yes", "--json", file.getFullPathName() }), 3);
    juce::String problem;
    const auto events = CliTest::parseJsonLines (second.output(), problem);
    ASSERT_FALSE (events.empty()) << second.output();
    EXPECT_EQ (events.back()["code"].toString(), "in-use");
    EXPECT_TRUE (second.errors().contains ("Another updater")) << second.errors();
    EXPECT_EQ (CliTest::loggedMessages (secondLog).size(), 0u);

    first.signal (SIGINT);
    // 130 also shows that the first was still uploading while the others were turned away: had it
    // finished earlier, its code would be 0.
    EXPECT_EQ (first.finish(), 130);
}

// The window holds the product it is connected to: the command line is turned
// away while it does. Runs with the app tests, which have a display.
TEST (AppProcess, CommandLineIsRefusedWhileTheWindowHoldsTheProduct)
{
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

    if (display.isEmpty())
        GTEST_SKIP() << "the window needs a display";

    TempFolder folder;
    folder.file ("home").createDirectory();
    // Process removes DISPLAY and then applies these entries, so the display has to be handed back
    // here. The home folder and the instance key are the test's own, which keeps an app started
    // elsewhere from making this one exit at once.
    Process window (folder, { { "DISPLAY", display.toStdString() }, { "HOME", folder.file ("home").getFullPathName().toStdString() }, { "REFLASHOR_INSTANCE_LOCK_KEY", folder.folder.getFileName().toStdString() } });
    ASSERT_TRUE (window.start ({}, {}, REFLASHOR_APP_PATH));

    // The window takes the product some time after it starts, and until then list finds it free
    // and exits with 0. So a new list process is run again and again until one reports it in use.
    const auto sawInUse = CliTest::waitFor ([&]
                                            {
        Process list (folder, {});
        return list.run ({ "list", "--json" }) == 3 && list.output().contains ("\"problem\": \"in-use\""); });
    EXPECT_TRUE (sawInUse) << "the window never held the product";

    Process update (folder, {});
    EXPECT_EQ (update.run ({ "update", "--yes" }), 3);
    EXPECT_TRUE (update.errors().contains ("Another updater")) << update.errors();
    // The holder must still be alive, so the refusal came from a window that is running. The
    // destructor of Process ends it after the test.
    EXPECT_TRUE (window.isRunning());
}

TEST (CliProcess, SendRefusesABadFileOrAMissingPortBeforeSending)
{
    TempFolder folder;
    const auto file = writeFile (folder, "fw.syx", { 0xF0, 0x01, 0xF7 });
    const auto text = writeFile (folder, "notes.txt", { 'h', 'i' });
    // Both rows name a port that doesn't exist. The first still ends with 4 and not 3, which shows
    // that the file is checked before the port is looked for.
    const struct
    {
        juce::StringArray args;
        int code;
        const char* errorCode;
    } cases[] = {
        { { "send", "--yes", "--json", "--midi-out", "no-such-port-4f1c", text.getFullPathName() }, 4, "bad-file" },
        { { "send", "--yes", "--json", "--midi-out", "no-such-port-4f1c", file.getFullPathName() }, 3, "midi-port" },
    };

    for (const auto& c : cases)
    {
        Process cli (folder, {});
        EXPECT_EQ (cli.run (c.args), c.code) << cli.errors();
        juce::String problem;
        const auto events = CliTest::parseJsonLines (cli.output(), problem);
        ASSERT_EQ (events.size(), 1u) << cli.output();
        EXPECT_EQ (events[0]["code"].toString(), c.errorCode);
    }
}

TEST (CliProcess, AsksOnATerminalAndRedrawsOneLine)
{
    const char* const script = "/usr/bin/script";

    if (! juce::File (script).existsAsFile())
        GTEST_SKIP() << "script (util-linux) is needed to give the program a terminal";

    TempFolder folder;
    const auto log = folder.file ("device.log");
    const auto file = writeFile (folder, "fw.syx", { 0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7 });
    // script hands this text to a shell. The single quotes keep the file's path one argument even
    // with spaces in it; a path that itself has a single quote would end the quoting early.
    const auto command = juce::String (REFLASHOR_CLI_PATH) + " update '" + file.getFullPathName() + "'";

    const struct
    {
        const char* answer;
        const char* noColour;
        int code;
        size_t sent;
    } cases[] = {
        { "y\n", "", 0, 2 },
        { "y\n", "1", 0, 2 },
        { "n\n", "", 130, 0 },
    };

    for (const auto& c : cases)
    {
        // The messages of an earlier row must go, or the row that answers no, which expects 0,
        // would count them.
        log.deleteFile();
        const auto answer = folder.file ("answer.txt");
        answer.replaceWithText (c.answer);
        const auto typescript = folder.file ("typescript");

        // script gives the program a terminal and ends with the program's exit code.
        auto env = fastDevice (log);
        env["NO_COLOR"] = c.noColour;
        Process terminal (folder, env);
        // -q keeps script's own messages off its output, -e passes on the program's exit code and
        // -c takes the command. The answer file becomes script's standard input, which it forwards
        // to the terminal as if typed.
        ASSERT_TRUE (terminal.start ({ "-qec", command, typescript.getFullPathName() }, answer, script));
        EXPECT_EQ (terminal.finish(), c.code) << c.answer << terminal.errors();

        // What the program wrote to its terminal is in the typescript file, prompt and control
        // characters included, so the checks read that file and not the output captured by
        // Process.
        const auto screen = typescript.loadFileAsString();
        EXPECT_TRUE (screen.contains ("Update the M-Deck at virtual-hid/0/1 with the SysEx file " + file.getFullPathName() + "? [y/N]")) << screen;
        EXPECT_EQ (CliTest::loggedMessages (log).size(), c.sent);

        if (c.code == 0)
        {
            // The progress line is drawn again in place, and coloured unless NO_COLOR says no.
            EXPECT_GE (screen.retainCharacters ("\r").length(), 3) << screen;
            // A terminal turns a line end into \r\n, so carriage returns alone prove little. One
            // directly followed by the bracket shows the line being drawn again from its start.
            EXPECT_TRUE (screen.contains ("\r[")) << screen;
            EXPECT_TRUE (screen.contains ("100%  Update completed")) << screen;
            // Comparing the two truths checks both directions: the green escape sequence has to be
            // there without NO_COLOR and has to be absent with it.
            EXPECT_EQ (screen.contains ("\x1b[32m"), juce::String (c.noColour).isEmpty()) << screen;
        }
        else
        {
            // Answering no exits with 130, the code for a stop by the user, and the screen says
            // that the product got nothing.
            EXPECT_TRUE (screen.contains ("Nothing was sent")) << screen;
        }
    }
}
#endif
