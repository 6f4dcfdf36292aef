#pragma once

#include <juce_core/juce_core.h>

/** Where reflashor-cli's words go, in the shape that fits there.

    On a terminal: one progress line redrawn in place (bar, percent, status text,
    elapsed and remaining time), coloured unless NO_COLOR is set. Elsewhere: one
    line per status change and per whole 5 percent, nothing redrawn. With --json:
    one JSON object a line per event and nothing else on standard output. With
    --quiet: errors only. Errors always go to standard error as well.

    A stream that has gone (a closed terminal, a reader that quit) is given up
    quietly: the update it reports on goes on. Any thread.
*/
class CliOutput
{
public:
    enum class Mode
    {
        terminal,
        lines,
        json,
        quiet
    };

    CliOutput (bool json, bool quiet);

    Mode getMode() const noexcept { return mode; }

    //==============================================================================
    /** The update starts now: the elapsed time counts from here. */
    void startClock();

    /** The update's status text changed. */
    void status (const juce::String& text);

    /** The update's progress changed (0 to 1, in hundredths). */
    void progress (double fraction);

    /** Redraws the terminal's line for the clock; nothing elsewhere. */
    void tick();

    /** The command finished well; text says how. */
    void done (const juce::String& text);

    /** A failure with its stable code (a word such as "bad-file") and message. */
    void error (const juce::String& code, const juce::String& message, int exitCode);

    /** Something the user must know now (e.g. not to unplug the product); shown in every mode but JSON on standard error. */
    void warning (const juce::String& message);

    /** A line of a command's result (list). json carries the same as an event. */
    void result (const juce::String& line, const juce::var& json);

    /** A question on the terminal; true for yes. Reads one line from standard input; a stop request meanwhile is a no. */
    bool ask (const juce::String& question);

    //==============================================================================
    /** An event object with its "event" field set. */
    static juce::DynamicObject::Ptr makeEvent (const juce::String& name);

    static bool isTerminal (int fd);

private:
    void emitJson (const juce::DynamicObject::Ptr& event);
    void redraw();
    void endRedrawnLine();
    void writeOut (const juce::String& text);
    void writeErr (const juce::String& text);
    void writeTo (int fd, const juce::String& text, bool& gone);
    juce::String colour (const char* code, const juce::String& text, bool onTerminal) const;

    Mode mode;
    bool colourOut = false, colourErr = false;
    bool outGone = false, errGone = false;
    bool lineShown = false;
    juce::String statusText;
    double fraction = 0.0;
    int lastFifth = -1;
    double startMs = juce::Time::getMillisecondCounterHiRes();
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (CliOutput)
};
