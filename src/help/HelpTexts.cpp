/*
 * Builds the load-procedure texts by three routes. The M-Deck and the Harlo share one USB
 * template, filled in with a name, a warning flag and an address. The Corvane and the Tindra are
 * written out in full for MIDI. The Pellion Rack and the bass amplifier are derived from the
 * finished Tindra text, one by swapping the name and the other by swapping numbered lines, so an
 * edit to the Tindra's wording or line count reaches them too. Each text sits in a function-local
 * static, so a derived text gets its source built on demand, whichever is asked for first.
 */
#include "help/HelpTexts.h"

#include <BuildSettings.h>

#include <initializer_list>
#include <utility>

namespace
{
    /** The line that sends the user to the release notes at the address. */
    juce::String releaseNotesLine (const char* url, const char* blanksAfterFullStop)
    {
        // Starting from a juce::String makes each + a join, since two char pointers can't be
        // added. With two blanks the line ends "release notes.  " before its line feed.
        return juce::String ("Please refer to ") + url + " for release notes." + blanksAfterFullStop + "\n";
    }

    /** The text with the given lines (numbered from 1) replaced. */
    juce::String withLinesReplaced (const juce::String& text, std::initializer_list<std::pair<int, const char*>> replacements)
    {
        // A text ending in a line feed splits into its lines plus one empty token, so the Tindra's
        // 22 lines give 23 tokens. Joining them again puts the final line feed back.
        juce::StringArray lines;
        lines.addTokens (text, "\n", {});

        for (const auto& [number, line] : replacements)
            lines.set (number - 1, line);

        return lines.joinIntoString ("\n");
    }

    /** The load procedure of the products that update over USB. */
    juce::String usbLoadProcedure (const juce::String& product, bool withMidiWarning, const char* releaseUrl)
    {
        // The product name goes in at four places: the title, steps 1 and 3, and the power cable
        // advice.
        juce::String text;
        text << product << " - Application Software Load Procedure. \n"
             << "The load procedure requires a PC or Mac with a standard USB Interface. \n"
             << "\n"
             << "Your global settings and existing user presets should not be affected by the update, but we suggest that you make a safety backup as described in the user manual. \n"
             << "\n";

        if (withMidiWarning)
            text << "IMPORTANT: Before starting the load procedure, please quit any MIDI related application on your PC or Mac. \n"
                 << "\n";

        text << "1. Connect your PC or Mac to the " << product << " using a regular USB cable. \n"
             << "2. Click the UPDATE button in the Software Updater window. \n"
             << "3. Follow the instructions on the " << product << " display. \n"
             << "\n"
             << "TROUBLE SHOOTING:\n"
             << "\n"
             << "In case of persistent errors, disconnect the power cable to the " << product << " for 10 seconds, then connect it again and retry the load procedure.\n"
             << "\n"
             << releaseNotesLine (releaseUrl, "  ");
        return text;
    }
}

// Each literal line below is one line of a text, its blanks at both ends included.

const juce::String& HelpTexts::mDeck()
{
    // The initialiser runs once, even if several threads make the first call together; later calls
    // return the finished string.
    static const juce::String text = usbLoadProcedure ("M-Deck", true, BuildSettings::mDeckReleaseUrl);
    return text;
}

const juce::String& HelpTexts::corvane()
{
    // The compiler joins the adjacent literals into one, so each needs its own "\n" or two lines
    // would run together. Keep them to plain ASCII, which is what juce::String expects from a char
    // pointer.
    static const juce::String text = juce::String (
        "Corvane Loudspeaker System Manager Software load procedure. \n"
        "The load procedure requires a PC with a standard MIDI Interface. \n"
        " \n"
        "Your existing user presets should not be affected by the update, but we suggest that you make a safety backup as described in the user manual.\n"
        " \n"
        "IMPORTANT: Before starting the load procedure, please quit any MIDI related application on your PC. \n"
        " \n"
        "1. Connect the PC to the Corvane Loudspeaker System Manager MIDI-In socket.\n"
        "2. Select the midi interface, to which the Corvane Loudspeaker System Manager is connected,\n"
        "   from the list of output devices in the software update utility.\n"
        "3. Click the UPDATE button.\n"
        "4. IMPORTANT: After the upload has finished, you MUST wait (up to 1 minute) \n"
        "   until the Corvane Loudspeaker System Manager automatically reboots.  \n"
        "5. You have now successfully uploaded the new application software to your Corvane Loudspeaker System Manager. \n"
        "\n"
        "TROUBLE SHOOTING:\n"
        "\n"
        "- After otherwise successful load, the Corvane Loudspeaker System Manager does not reboot: Turn the power off and retry load procedure.\n"
        "\n"
        "In case of persistent errors, disconnect the power cable to the Corvane Loudspeaker System Manager for 10 seconds, then connect it again and retry the load procedure.\n"
        "\n");
    return text;
}

const juce::String& HelpTexts::tindra()
{
    // pellionRack() finds the name here by its exact spelling, and bassAmplifier() finds lines by
    // their number. Adding or removing a line means renumbering the entries there. The address
    // line is joined on at run time and is number 22.
    static const juce::String text = juce::String (
        "Tindra - Application software load procedure. \n"
        "The load procedure requires a PC or Mac with a standard MIDI Interface. \n"
        " \n"
        "Your existing user presets should not be affected by the update, but we suggest that you make a safety backup as described in the user manual.\n"
        " \n"
        "IMPORTANT: Before starting the load procedure, please quit any MIDI related application on your PC or Mac. \n"
        " \n"
        "1. Connect the PC or Mac MIDI-Out to the Tindra MIDI-In socket.\n"
        "2. Select the midi interface, to which the Tindra is connected,\n"
        "    from the list of output devices in the software update utility.\n"
        "3. Click the UPDATE button.\n"
        "4. IMPORTANT: After the upload has finished, you must reboot Tindra by\n"
        "    disconnecting the power cable to the Tindra for 10 seconds, then connect it again. \n"
        "5. You have now successfully uploaded the new application software to your Tindra. \n"
        "\n"
        "TROUBLE SHOOTING:\n"
        "\n"
        "- After otherwise successful load, the Tindra does not reboot: Turn the power off and retry load procedure.\n"
        "\n"
        "In case of persistent errors, disconnect the power cable to the Tindra for 10 seconds, then connect it again and retry the load procedure.\n"
        "\n")
        + releaseNotesLine (BuildSettings::homePageUrl, "");
    return text;
}

// The replacement is case-sensitive and covers every occurrence, so "Tindra MIDI-In socket"
// becomes "Pellion Rack MIDI-In socket". The line count stays the same.
const juce::String& HelpTexts::pellionRack()
{
    // The same procedure as the Tindra's, word for word, for the rack unit.
    static const juce::String text = tindra().replace ("Tindra", "Pellion Rack");
    return text;
}

const juce::String& HelpTexts::bassAmplifier()
{
    // The Tindra's procedure in the amplifier's own words where it names its
    // product (lines numbered from 1); every other line is the Tindra's.
    static const juce::String text = withLinesReplaced (tindra(), {
        { 1,  "Ostrel Bass Amplifier - Application software load procedure. " },
        { 8,  "1. Connect the PC or Mac MIDI-Out to the amplifier's Remote socket." },
        { 9,  "2. Select the midi interface, to which the amplifier is connected," },
        { 12, "4. IMPORTANT: After the upload has finished, you must reboot the amplifier by" },
        { 13, "    turning it off for 10 seconds, then turn it back on. " },
        { 14, "5. You have now successfully uploaded the new application software to your amplifier. " },
        { 18, "- After otherwise successful load, the amplifier does not reboot: Turn the power off and retry load procedure." },
        { 20, "In case of persistent errors, turn off the amplifier for 10 seconds, then turn it on again and retry the load procedure." },
    });
    return text;
}

// Only the name, the flag and the address differ from the M-Deck's call, so a change to the shared
// USB steps shows in both texts.
const juce::String& HelpTexts::harlo()
{
    // The M-Deck's procedure for the Harlo, which runs no MIDI applications.
    static const juce::String text = usbLoadProcedure ("Harlo", false, BuildSettings::harloReleaseUrl);
    return text;
}
