#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

/** The program's log: every diagnostic line and one record per update, appended
    to a file the user can send along with a problem report.

    Each line is written and flushed on its own, so a crash loses nothing that was
    written before it. When the file would grow past its bound it is renamed to
    "<name>.1" (replacing an older one) and a fresh file begins: the log never
    takes more than twice the bound. A log that can't be written costs only its
    lines: one line on standard error says so, and writing goes on failing quietly
    until it works again. Any thread.
*/
class UpdateLog
{
public:
    /** A log in the given file, rotated when it would exceed maxBytes. */
    explicit UpdateLog (const juce::File& file, juce::int64 maxBytes = defaultMaxBytes);

    /** The log that the program writes to: the default file until changed. */
    static UpdateLog& shared();

    /** $XDG_STATE_HOME/reflashor/reflashor.log (~/.local/state/... by default) on
        Linux, %LOCALAPPDATA%\Reflashor\reflashor.log on Windows.
    */
    static juce::File defaultFile();

    //==============================================================================
    /** Appends one line: the UTC time, the process id and the text. False when it
        could not be written.
    */
    bool write (const juce::String& text);

    /** The time in UTC as "2026-12-15T20:11:21.443Z". Safe on any thread: it
        never reads the time zone, which the C library keeps unguarded.
    */
    static juce::String utcTimestamp (juce::Time time);

    /** Moves the log to another file (tests; a changed environment). */
    void setFile (const juce::File& newFile);
    juce::File getFile() const;

    /** The rotated file beside the log: "<name>.1". */
    juce::File getOldFile() const;

    static constexpr juce::int64 defaultMaxBytes = 1024 * 1024;

private:
    bool append (const juce::String& line);
    void reportFailure (const juce::String& reason);

    mutable std::mutex lock;
    juce::File file;
    const juce::int64 maxBytes;
    bool failureReported = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateLog)
};
