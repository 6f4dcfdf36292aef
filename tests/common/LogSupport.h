#pragma once

// Helpers of the log and session tests: the shared log moved to a fresh state
// folder, and power inhibitors that only record that they are held.
#include "common/PowerInhibitor.h"
#include "common/UpdateLog.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdlib>

namespace LogSupport
{
    inline void setEnvironment (const char* name, const juce::String& value)
    {
       #if JUCE_WINDOWS
        _putenv_s (name, value.toRawUTF8());
       #else
        if (value.isEmpty())
            unsetenv (name);
        else
            setenv (name, value.toRawUTF8(), 1);
       #endif
    }

    /** The variable that names the folder the log lives under. */
   #if JUCE_WINDOWS
    inline constexpr const char* stateVariable = "LOCALAPPDATA";
   #else
    inline constexpr const char* stateVariable = "XDG_STATE_HOME";
   #endif

    /** Points the state folder's variable at a fresh temporary folder and the
        shared log at its default file there; puts both back afterwards.
    */
    struct TempStateFolder
    {
        TempStateFolder()
        {
            folder.createDirectory();
            setEnvironment (stateVariable, folder.getFullPathName());
            UpdateLog::shared().setFile (UpdateLog::defaultFile());
        }

        ~TempStateFolder()
        {
            setEnvironment (stateVariable, previous);
            UpdateLog::shared().setFile (previousLog);
            folder.deleteRecursively();
        }

        juce::StringArray lines() const
        {
            return juce::StringArray::fromLines (UpdateLog::shared().getFile().loadFileAsString().trimEnd());
        }

        const juce::String previous = juce::SystemStats::getEnvironmentVariable (stateVariable, {});
        const juce::File previousLog = UpdateLog::shared().getFile();
        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getChildFile ("reflashor-log-" + juce::Uuid().toString());
    };

    /** Replaces the platform's inhibitor with one that only counts; restores it. */
    struct RecordingInhibitors
    {
        struct Recorded : PowerInhibitor
        {
            explicit Recorded (RecordingInhibitors& o) : owner (o) { ++owner.held; ++owner.taken; }
            ~Recorded() override { --owner.held; }
            bool isHeld() const override { return true; }
            RecordingInhibitors& owner;
        };

        RecordingInhibitors()
            : previous (PowerInhibitor::setFactory ([this] (const juce::String& why, juce::Component*) {
                  lastReason = why;
                  return std::make_unique<Recorded> (*this);
              }))
        {
        }

        ~RecordingInhibitors() { PowerInhibitor::setFactory (previous); }

        std::atomic<int> held { 0 }, taken { 0 };
        juce::String lastReason;
        PowerInhibitor::Factory previous;
    };
}
