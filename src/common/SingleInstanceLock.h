#pragma once

#include "common/SystemWideLock.h"

/** The lock that lets one updater window run on the machine at a time, for
    every user together (see SystemWideLock for why nothing an earlier run left
    behind, as root or as another user, crashed or not, can get in the way).

    Its name comes from the application's name. REFLASHOR_INSTANCE_LOCK_KEY, when
    set, is added to it: only for tests, so that test runs of different work
    trees on one machine don't stand in each other's way.
*/
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock (const juce::String& applicationName)
        : lock (nameFor (applicationName, juce::SystemStats::getEnvironmentVariable ("REFLASHOR_INSTANCE_LOCK_KEY", {})))
    {
    }

    /** True if this process is the one instance. */
    bool isHeld() const noexcept                { return lock.isHeld(); }

    /** Why not, when not ("held by another process", or a failing call). */
    const juce::String& getFailure() const noexcept   { return lock.getFailure(); }

    /** "instance/NAME", or "instance/NAME/KEY", with anything but letters and
        digits in NAME and KEY made a hyphen.
    */
    static juce::String nameFor (const juce::String& applicationName, const juce::String& key)
    {
        const auto clean = [] (const juce::String& text)
        {
            juce::String result;
            for (auto c : text)
                result << (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128 ? juce::String::charToString (c) : juce::String ("-"));
            return result;
        };

        return "instance/" + clean (applicationName) + (key.isNotEmpty() ? "/" + clean (key) : juce::String());
    }

private:
    SystemWideLock lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstanceLock)
};
