#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A named lock that one process at a time holds, across every user of the
    machine, and that goes with its holder: nothing is left behind that could
    block a later process, whoever ran the earlier one and however it ended.

    Linux: a Unix socket bound to the name in the abstract namespace. Binding
    is open to every user, leaves no file, and the kernel unbinds it when the
    socket closes, at the process's end at the latest (a SIGKILL included).
    Windows: a named mutex in the Global\ namespace, held by existing: it goes
    when its last handle closes, at the process's end at the latest. A mutex
    made by another user (an administrator's run, say) may refuse us access:
    that too means it is held.
    Elsewhere: no lock (the lock is always had).
*/
class SystemWideLock
{
public:
    /** Tries once, at once, to take the lock of this name (letters, digits and
        "-_./" only; the platform's prefix is added). isHeld() tells the outcome.
    */
    explicit SystemWideLock (const juce::String& name);

    /** Lets the lock go. */
    ~SystemWideLock();

    /** True if this object holds the lock. */
    bool isHeld() const noexcept;

    /** Why the lock was not had: "held by another process", or the failing
        call and the system's words. Empty while held.
    */
    const juce::String& getFailure() const noexcept { return failure; }

    /** True when the lock was not had because another process holds it (rather
        than because a call failed).
    */
    bool isHeldElsewhere() const noexcept           { return failure == heldElsewhereText; }

    /** The failure text of a lock that another process holds. */
    static constexpr const char* heldElsewhereText = "held by another process";

    /** A short stable hash of a text (64-bit FNV-1a in 16 hex digits), for a
        name made from a device path.
    */
    static juce::String hashOf (const juce::String& text);

private:
    struct Native;
    std::unique_ptr<Native> native;
    juce::String failure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemWideLock)
};
