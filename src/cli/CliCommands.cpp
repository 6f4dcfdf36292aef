/*
 * Carries out the command line's list, update and send commands. Update and send pass through the
 * same gates in order: someone to ask or --yes, a sound SysEx file where one is used, a device or
 * port that opens, then the user's consent; only after that does runUpdate start the transfer. A
 * helper that can fail reports the error itself and returns its exit code, so a caller just passes
 * a nonzero code on, and 0 means carry on. The survey finds products, while the interface object
 * holds the one that is opened.
 */
#include "cli/CliCommands.h"

#include "app/CommandLine.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/ExitCode.h"
#include "cli/ProductSurvey.h"
#include "cli/UpdateRunner.h"
#include "firmware/FirmwareImage.h"
#include "interfaces/HIDUSBInterfaceClass.h"
#include "interfaces/MidiInterfaceClass.h"
#include "panel/ContentComp.h"
#include "protocols/BasicSysexProtocolClass.h"
#include "protocols/MDeckProtocolClass.h"
#include "protocols/SysexFile.h"

#include <BuildSettings.h>

#include <optional>

namespace
{
    using Entries = std::vector<ProductSurvey::Entry>;

    // Fields are left out rather than filled with defaults: the ids need an identified entry,
    // "usable" needs a product, and the three problem fields need a product with a problem. A
    // reader of the JSON has to test for presence.
    juce::var entryToJson (const ProductSurvey::Entry& entry)
    {
        auto event = CliOutput::makeEvent ("device");
        event->setProperty ("path", entry.path);
        event->setProperty ("isProduct", entry.isProduct);

        if (entry.identified)
        {
            event->setProperty ("vendorId", (int) entry.vendorId);
            event->setProperty ("productId", (int) entry.productId);
        }

        if (entry.isProduct)
        {
            event->setProperty ("usable", entry.isUsable());

            if (entry.problem.exists())
            {
                event->setProperty ("problem", ProductSurvey::kindName (entry.problem.kind));
                event->setProperty ("message", entry.problem.describe());
                event->setProperty ("whatToDo", entry.problem.whatToDo);
            }
        }

        return juce::var (event.get());
    }

    // Keeps the survey's order, which decides whose problem names the error in noUsableProduct.
    Entries productsOf (const Entries& entries)
    {
        Entries products;

        for (const auto& entry : entries)
            if (entry.isProduct)
                products.push_back (entry);

        return products;
    }

    // The line break stands between entries only, so the text can end a message without a blank
    // line after it.
    juce::String listLines (const Entries& entries)
    {
        juce::StringArray lines;

        for (const auto& entry : entries)
            lines.add ("  " + ProductSurvey::describe (entry));

        return lines.joinIntoString ("\n");
    }

    /** The exit and message of "no usable product", from what is plugged in. */
    int noUsableProduct (CliOutput& output, const Entries& products, const juce::String& extra = {})
    {
        if (products.empty())
        {
            output.error ("no-device", "No M-Deck is plugged in" + extra, ExitCode::noProduct);
            return ExitCode::noProduct;
        }

        // Every product present has a problem: the first one's kind names the error.
        output.error (ProductSurvey::kindName (products.front().problem.kind),
                      "No M-Deck can be used" + extra + ":\n" + listLines (products), ExitCode::noProduct);
        return ExitCode::noProduct;
    }

    //==============================================================================
    /** Checks a firmware file as the SysEx protocol will, before anything is sent:
        the exit code of a bad one (after saying why), or 0.
    */
    int checkSysexFile (const juce::String& path, CliOutput& output)
    {
        const juce::File file (path);
        // The tests below run in order and the first that fails sets this text. The size is
        // bounded before the file is loaded into memory, and the bound of 4294967295 bytes also
        // makes the cast to 32 bits for the split lossless.
        juce::String problem;
        juce::MemoryBlock bytes;

        if (! file.exists())
            problem = "no such file";
        else if (file.isDirectory())
            problem = "a folder, not a file";
        else if (file.getSize() > (juce::int64) std::numeric_limits<std::uint32_t>::max())
            problem = "too large to be firmware";
        else if (! file.loadFileAsData (bytes))
            problem = "cannot be read";
        else if (bytes.isEmpty())
            problem = "empty";
        else
        {
            std::vector<SysexFile::Message> messages;

            // Checked with the SysEx protocol's own message limit, so a file with a message too
            // long to send is turned away here and not halfway through an update.
            switch (SysexFile::split (static_cast<const std::uint8_t*> (bytes.getData()), (std::uint32_t) bytes.getSize(),
                                      BasicSysexProtocolClass::maxMessageLength, messages))
            {
                case SysexFile::Problem::none:
                    // The one way out with success; the other cases leave a text in problem and
                    // fall through to the shared error report.
                    return 0;
                case SysexFile::Problem::noMessage:
                    problem = "not a SysEx file (it holds no F0 ... F7 message)";
                    break;
                case SysexFile::Problem::unterminatedMessage:
                    problem = "not a whole SysEx file (a message has no F7 before the end)";
                    break;
                case SysexFile::Problem::messageTooLong:
                    problem = "a SysEx message is longer than " + juce::String (BasicSysexProtocolClass::maxMessageLength)
                        + " bytes, the most that can be sent at once";
                    break;
            }
        }

        output.error ("bad-file", "The firmware file " + path + ": " + problem + "; nothing was sent", ExitCode::badFile);
        return ExitCode::badFile;
    }

    /** The question asked on a terminal before anything is sent; the refusal
        without a terminal is checked before any work starts.
    */
    bool confirm (const CliOptions& options, CliOutput& output, const juce::String& question)
    {
        // With --yes the right side is not evaluated, so no question appears.
        return options.yes || output.ask (question);
    }

    int refuseWithoutTerminal (const CliOptions& options, CliOutput& output)
    {
        if (options.yes || CliOutput::isTerminal (0))
            return 0;

        output.error ("usage", "Not on a terminal, so there is no one to ask before the update: add --yes to go ahead", ExitCode::usage);
        return ExitCode::usage;
    }

    int declined (CliOutput& output)
    {
        output.error ("stopped", "Nothing was sent", ExitCode::stoppedByUser);
        return ExitCode::stoppedByUser;
    }

    //==============================================================================
    /** Runs the protocol over the interface, with the test clock where allowed. */
    int runUpdate (CliOutput& output, ProtocolBaseClass& protocol, InterfaceBaseClass& deviceInterface, const FirmwareImage& image)
    {
        // The virtual M-Deck's tests and demos may run the protocol's clock faster;
        // a real product always gets the real timings.
        std::optional<ScaledProtocolClock> clock;
        // An unset variable or a text that is no number reads as 0, which fails the test below and
        // leaves the protocol's clock as it was.
        const auto speed = juce::SystemStats::getEnvironmentVariable ("REFLASHOR_PROTOCOL_SPEED", {}).getDoubleValue();

        // Both conditions must hold. A speed of 10 with REFLASHOR_DEVICE set to "virtual" gives a
        // clock scaled by 10; the same speed without that setting changes nothing, and neither
        // does a speed of 1 or less.
        if (speed > 1.0 && juce::SystemStats::getEnvironmentVariable ("REFLASHOR_DEVICE", {}) == "virtual")
        {
            clock.emplace (speed);
            protocol.setClock (*clock);
        }

        UpdateRunner runner (output, protocol, deviceInterface, image);
        const auto code = runner.run();
        // Waits up to 5000 ms for the protocol's thread while the clock and the runner, both
        // locals of this function, still exist. Returning first would destroy them, and soon the
        // caller's interface and image too, under a thread that may still run.
        protocol.stopThread (5000);
        return code;
    }

    /** The product to update: its path, or an exit code after saying why there is none. */
    int chooseProduct (const CliOptions& options, CliOutput& output, juce::String& path)
    {
        // Problem products stay in this list, so that the errors below can say what is wrong with
        // them.
        const auto products = productsOf (ProductSurvey::take (HidPlatform::getCurrent(), BuildSettings::usbVendorId, BuildSettings::usbProductId));

        // A path given by the user is compared exactly and never replaced by another product, even
        // if that is the only usable one.
        if (options.devicePath.isNotEmpty())
        {
            for (const auto& product : products)
            {
                if (product.path != options.devicePath)
                    continue;

                // Tested before the wait option is looked at: a named product that is present but
                // has a problem ends the command at once, with --wait too.
                if (product.problem.exists())
                {
                    output.error (ProductSurvey::kindName (product.problem.kind),
                                  "The M-Deck at " + product.path + " cannot be used: " + product.problem.toLine(), ExitCode::noProduct);
                    return ExitCode::noProduct;
                }

                path = product.path;
                return 0;
            }

            // Success with path still empty is the signal to update that it has to wait for the
            // product.
            if (options.wait)
                return 0;

            output.error ("no-device", "No M-Deck at " + options.devicePath + (products.empty() ? juce::String() : "; the M-Decks plugged in:\n" + listLines (products)),
                          ExitCode::noProduct);
            return ExitCode::noProduct;
        }

        Entries usable;

        for (const auto& product : products)
            if (product.isUsable())
                usable.push_back (product);

        // Products with a problem do not count here: with two plugged in, one of them usable, the
        // usable one is taken without asking for a path.
        if (usable.size() == 1)
        {
            path = usable.front().path;
            return 0;
        }

        if (usable.size() > 1)
        {
            output.error ("several-devices", "Several M-Decks are plugged in; name the one to update with --device PATH:\n" + listLines (usable),
                          ExitCode::noProduct);
            return ExitCode::noProduct;
        }

        // Reached with no usable product. Waiting also applies when products with problems are
        // present, since one of them may become usable or another may be plugged in.
        return options.wait ? 0 : noUsableProduct (output, products, " (--wait waits for one)");
    }

    /** Waits (through the interface's plug notifications) until it has the product open. */
    int waitForProduct (const CliOptions& options, CliOutput& output, HIDUSBInterfaceClass& deviceInterface)
    {
        // The product may have appeared between the survey and the making of the interface; then
        // there is nothing to announce or wait for.
        if (deviceInterface.isConnected())
            return 0;

        // Modes other than these three get no notice and wait silently.
        if (output.getMode() == CliOutput::Mode::terminal || output.getMode() == CliOutput::Mode::lines)
            output.result ("Waiting for an M-Deck to be plugged in...", {});
        else if (output.getMode() == CliOutput::Mode::json)
            output.status ("Waiting for the device");

        const auto start = juce::Time::getMillisecondCounterHiRes();

        while (! deviceInterface.isConnected())
        {
            // The stop request is looked at before the time limit, so a user's stop is reported as
            // such even when the time runs out in the same pass.
            if (UpdateRunner::pumpAndCheckForStop (50))
            {
                output.error ("stopped", "Stopped while waiting for an M-Deck; nothing was sent", ExitCode::stoppedByUser);
                return ExitCode::stoppedByUser;
            }

            // A negative waitSeconds means no limit. The counter is in milliseconds, so 2 seconds
            // compares against 2000.0, and as the test follows the pump, even a limit of 0 gets
            // one pass.
            if (options.waitSeconds >= 0 && juce::Time::getMillisecondCounterHiRes() - start > options.waitSeconds * 1000.0)
            {
                output.error ("no-device", "No usable M-Deck appeared within " + juce::String (options.waitSeconds) + " seconds", ExitCode::noProduct);
                return ExitCode::noProduct;
            }
        }

        // Several appeared at once: no guess between them either.
        if (options.devicePath.isEmpty())
        {
            // A fresh survey, as the earlier one was taken before the product appeared. It counts
            // products with problems as well, so here one usable product beside an unusable one
            // also ends in the error, unlike in chooseProduct.
            const auto products = productsOf (ProductSurvey::take (HidPlatform::getCurrent(), BuildSettings::usbVendorId, BuildSettings::usbProductId));

            if (products.size() > 1)
            {
                output.error ("several-devices", "Several M-Decks are plugged in; name the one to update with --device PATH:\n" + listLines (products),
                              ExitCode::noProduct);
                return ExitCode::noProduct;
            }
        }

        return 0;
    }

    // Gives an index into names, or -1 both for no match and for several; callers report the two
    // alike as "no single port".
    int findPort (const juce::StringArray& names, const juce::String& wanted)
    {
        // The exact name goes first because it may also be part of another: with "Port 1" and
        // "Port 10", asking for "Port 1" gives 0, where the search by part would find two and
        // fail.
        if (const auto exact = names.indexOf (wanted); exact >= 0)
            return exact;

        // Otherwise a unique part of a name, in any case: ALSA names carry the client's.
        int found = -1;

        for (int i = 0; i < names.size(); ++i)
        {
            if (names[i].containsIgnoreCase (wanted))
            {
                // A second hit makes the name ambiguous. With "Synth A" and "Synth B", "synth"
                // sets found to 0, hits again at 1 and returns -1, while "synth b" hits only at 1.
                if (found >= 0)
                    return -1;

                found = i;
            }
        }

        return found;
    }
}

//==============================================================================
int CliCommands::list (const CliOptions& options, CliOutput& output)
{
    if (options.midi)
    {
        auto& ports = MidiPortSystem::getFrameworkPorts();
        int count = 0;

        // Outputs come first, then inputs. Both add to the one count, so a port in either
        // direction is enough for success.
        for (const auto& [direction, names] : { std::pair { juce::String ("output"), ports.getOutputNames() },
                                                std::pair { juce::String ("input"), ports.getInputNames() } })
        {
            for (const auto& name : names)
            {
                auto event = CliOutput::makeEvent ("midi-port");
                event->setProperty ("direction", direction);
                event->setProperty ("name", name);
                output.result (direction + "  " + name, juce::var (event.get()));
                ++count;
            }
        }

        if (count == 0)
            output.error ("no-device", "No MIDI ports", ExitCode::noProduct);

        return count > 0 ? ExitCode::done : ExitCode::noProduct;
    }

    const auto entries = ProductSurvey::take (HidPlatform::getCurrent(), BuildSettings::usbVendorId, BuildSettings::usbProductId);
    bool anyUsable = false;

    for (const auto& entry : entries)
    {
        // Gathered ahead of the print filter, so --all changes what is printed but not the exit
        // code.
        anyUsable = anyUsable || entry.isUsable();

        if (entry.isProduct || options.all)
            output.result (ProductSurvey::describe (entry), entryToJson (entry));
    }

    if (anyUsable)
        return ExitCode::done;

    // Products with problems were already printed by the loop; this adds the error that explains
    // the exit code.
    return noUsableProduct (output, productsOf (entries));
}

// The checks run from the cheapest to the one that opens the device, and each ends the command
// before anything is sent.
int CliCommands::update (const CliOptions& options, CliOutput& output)
{
    if (const auto code = refuseWithoutTerminal (options, output))
        return code;

    // The image first: a bad file is refused before any product is looked at.
    const bool fromFile = options.file.isNotEmpty();
    // Wrapped as a one-element array, the file option follows the same rules as the window
    // program's argument. The result is absolute, which juce::File expects.
    const auto filePath = fromFile ? CommandLine::toFirmwarePath (juce::StringArray (options.file)) : juce::String();

    if (fromFile)
        if (const auto code = checkSysexFile (filePath, output))
            return code;

    // Still empty after chooseProduct succeeds only when --wait was given and no product could be
    // chosen; the branches below turn on that.
    juce::String path;

    if (const auto code = chooseProduct (options, output, path))
        return code;

    auto image = fromFile ? std::make_unique<FirmwareImage> (filePath) : std::make_unique<FirmwareImage>();
    // While waiting, the interface gets the path the user named, or an empty one when none was
    // named.
    auto deviceInterface = std::make_unique<HIDUSBInterfaceClass> (BuildSettings::usbVendorId, BuildSettings::usbProductId,
                                                                   path.isNotEmpty() ? path : options.devicePath);

    if (path.isEmpty())
    {
        if (const auto code = waitForProduct (options, output, *deviceInterface))
            return code;
    }
    else if (! deviceInterface->isConnected())
    {
        // Gone or taken since the survey.
        auto problem = deviceInterface->getDeviceProblem();

        // The interface may give no reason for not being connected. One is made up here so that
        // the error still has a kind and a text.
        if (! problem.exists())
            problem = DeviceProblem::make (DeviceProblem::Kind::other, "open", path, "gone since it was listed");

        output.error (ProductSurvey::kindName (problem.kind), "The M-Deck at " + path + " cannot be used: " + problem.toLine(), ExitCode::noProduct);
        return ExitCode::noProduct;
    }

    // After a wait this is the first time the path is known, and the question and the info event
    // below both need it.
    path = deviceInterface->getOpenDevicePath();

    // Declared after the image and the interface because it is built on raw pointers to both:
    // locals are destroyed in reverse order, so the protocol goes first.
    std::unique_ptr<ProtocolBaseClass> protocol;

    // The choice of protocol follows the image's source: a file goes out as SysEx messages, the
    // built-in firmware through the M-Deck's own protocol.
    if (fromFile)
        protocol = std::make_unique<BasicSysexProtocolClass> (deviceInterface.get(), image.get());
    else
        protocol = std::make_unique<MDeckProtocolClass> (deviceInterface.get(), image.get());

    const auto what = fromFile ? "the SysEx file " + filePath
                               : "the built-in firmware version " + ContentComp::formatVersion (image->getVersion());

    // Asked once the device is open, so the question names the device that will really be written
    // to.
    if (! confirm (options, output, "Update the M-Deck at " + path + " with " + what + "?"))
        return declined (output);

    auto info = CliOutput::makeEvent ("info");
    info->setProperty ("device", path);
    info->setProperty ("text", ContentComp::buildInformationText (*image, fromFile));
    output.result (ContentComp::buildInformationText (*image, fromFile) + " (" + path + ")", juce::var (info.get()));

    return runUpdate (output, *protocol, *deviceInterface, *image);
}

// The counterpart of update for a MIDI port: it takes no product survey and has no built-in image,
// so a file is needed each time and goes out by the SysEx protocol.
int CliCommands::send (const CliOptions& options, CliOutput& output)
{
    if (const auto code = refuseWithoutTerminal (options, output))
        return code;

    const auto filePath = CommandLine::toFirmwarePath (juce::StringArray (options.file));

    if (const auto code = checkSysexFile (filePath, output))
        return code;

    auto& ports = MidiPortSystem::getFrameworkPorts();
    // Each list is read once, so the indexes found, the ports opened and the names in the messages
    // go by the same order.
    const auto outputNames = ports.getOutputNames();
    const auto inputNames = ports.getInputNames();
    const auto outputIndex = findPort (outputNames, options.midiOut);
    // Here -1 means either that no input was asked for or that none matched; the check on
    // options.midiIn further down tells the two apart.
    const auto inputIndex = options.midiIn.isEmpty() ? -1 : findPort (inputNames, options.midiIn);

    // Reports the error and returns the exit code in one step, listing the ports there are so that
    // the user can pick a name that matches.
    const auto missingPort = [&] (const juce::String& kind, const juce::String& name, const juce::StringArray& names)
    {
        output.error ("midi-port", "No single MIDI " + kind + " port matches \"" + name + "\"" + (names.isEmpty() ? "; there are none" : "; the " + kind + " ports:\n  " + names.joinIntoString ("\n  ")),
                      ExitCode::noProduct);
        return ExitCode::noProduct;
    };

    if (outputIndex < 0)
        return missingPort ("output", options.midiOut, outputNames);

    if (options.midiIn.isNotEmpty() && inputIndex < 0)
        return missingPort ("input", options.midiIn, inputNames);

    auto image = std::make_unique<FirmwareImage> (filePath);
    auto deviceInterface = std::make_unique<MidiInterfaceClass> (true, inputIndex >= 0, ports);

    // Its selectors announce their first choice, "(Disconnected)", through the
    // message loop: let that pass first, or it would close the ports opened here.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    // The selector's first choice is "(Disconnected)", so ports count from one there: index 0 in
    // outputNames is choice 1.
    deviceInterface->openOutput (outputIndex + 1);

    if (inputIndex >= 0)
        deviceInterface->openInput (inputIndex + 1);

    // A single test stands for both ports, which is why the message names the input as well when
    // one was asked for.
    if (! deviceInterface->isConnected())
    {
        output.error ("midi-port", "The MIDI port \"" + outputNames[outputIndex] + "\"" + (inputIndex >= 0 ? " or \"" + inputNames[inputIndex] + "\"" : juce::String()) + " cannot be opened", ExitCode::noProduct);
        return ExitCode::noProduct;
    }

    // Created last for the same reason as in update: it points to the interface and the image and
    // must be destroyed before them.
    auto protocol = std::make_unique<BasicSysexProtocolClass> (deviceInterface.get(), image.get());

    if (! confirm (options, output, "Send the SysEx file " + filePath + " to the MIDI port \"" + outputNames[outputIndex] + "\"?"))
        return declined (output);

    return runUpdate (output, *protocol, *deviceInterface, *image);
}
