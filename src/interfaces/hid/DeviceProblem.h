#pragma once

#include <juce_core/juce_core.h>

/** Why a product that is present cannot be used, as a value: made once where
    the cause is found (a HID backend, or the interface's own checks of what it
    opened) and shown by each front-end in its own way: the window in its
    connection area, the command line on its terminal, both in the log.
*/
struct DeviceProblem
{
    enum class Kind
    {
        none,          ///< nothing wrong (usable, or nothing there)
        permission,    ///< this user may not open the device
        inUse,         ///< another updater holds the product
        reportSizes,   ///< its reports have sizes the updater refuses
        descriptor,    ///< its identifiers or report descriptor cannot be read
        other          ///< any other failing call
    };

    Kind kind = Kind::none;
    juce::String call;        ///< the failing call, e.g. "open"
    juce::String subject;     ///< what it was called on, e.g. "/dev/hidraw3"
    juce::String systemText;  ///< the system's own words, e.g. "Permission denied"
    juce::String whatToDo;    ///< the fix in plain words; empty when there is none to give

    bool exists() const noexcept    { return kind != Kind::none; }

    /** A problem with every field given. */
    static DeviceProblem make (Kind kind, const juce::String& call, const juce::String& subject,
                               const juce::String& systemText, const juce::String& whatToDo = {})
    {
        DeviceProblem p;
        p.kind = kind;
        p.call = call;
        p.subject = subject;
        p.systemText = systemText;
        p.whatToDo = whatToDo;
        return p;
    }

    /** Where the package installs the udev rule that lets users open the product. */
    static constexpr const char* udevRulePath = "/usr/lib/udev/rules.d/69-reflashor.rules";

    /** What to do when Linux denies this user the product's node. */
    static juce::String permissionWhatToDoLinux()
    {
        return juce::String ("The udev rule ") + udevRulePath + " lets users open the M-Deck: install the package, "
               "or the rule, then unplug and replug the M-Deck";
    }

    /** What to do when Windows denies access to the product. */
    static juce::String permissionWhatToDoWindows()
    {
        return "Windows refused access to the M-Deck: close any other program that uses it, "
               "or start Reflashor as an administrator, then unplug and replug the M-Deck";
    }

    /** What to do when another updater holds the product. */
    static juce::String inUseWhatToDo()
    {
        return "Another updater (a Reflashor window or reflashor-cli, perhaps of another user) has the M-Deck open: "
               "close the other updater";
    }

    /** "CALL on SUBJECT: system text", the one shape of every backend's failure. */
    juce::String describe() const
    {
        return call + " on " + subject + ": " + systemText;
    }

    /** describe(), then what to do, for a log or a terminal line. */
    juce::String toLine() const
    {
        return whatToDo.isEmpty() ? describe() : describe() + ". " + whatToDo;
    }

    bool operator== (const DeviceProblem& other) const
    {
        return kind == other.kind && call == other.call && subject == other.subject
            && systemText == other.systemText && whatToDo == other.whatToDo;
    }

    bool operator!= (const DeviceProblem& other) const    { return ! operator== (other); }
};
