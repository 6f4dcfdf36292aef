#include "common/UpdateLog.h"

#include <cstdio>
#include <ctime>

#if JUCE_WINDOWS
 #include <process.h>
 #define REFLASHOR_GETPID _getpid
#else
 #include <unistd.h>
 #define REFLASHOR_GETPID getpid
#endif

UpdateLog::UpdateLog (const juce::File& logFile, juce::int64 maximumBytes)
    : file (logFile), maxBytes (maximumBytes)
{
}

UpdateLog& UpdateLog::shared()
{
    static UpdateLog log (defaultFile());
    return log;
}

juce::File UpdateLog::defaultFile()
{
   #if JUCE_WINDOWS
    auto base = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});

    if (! juce::File::isAbsolutePath (base))
        base = juce::File::getSpecialLocation (juce::File::windowsLocalAppData).getFullPathName();

    return juce::File (base).getChildFile ("Reflashor").getChildFile ("reflashor.log");
   #else
    // A relative XDG_STATE_HOME is invalid and must be ignored.
    auto base = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    const auto state = juce::File::isAbsolutePath (base) ? juce::File (base)
                                                         : juce::File ("~/.local/state");
    return state.getChildFile ("reflashor").getChildFile ("reflashor.log");
   #endif
}

//==============================================================================
bool UpdateLog::write (const juce::String& text)
{
    const auto now = utcTimestamp (juce::Time::getCurrentTime());
    return append (now + " [" + juce::String ((int) REFLASHOR_GETPID()) + "] " + text);
}

juce::String UpdateLog::utcTimestamp (juce::Time time)
{
    const auto ms = time.toMilliseconds();
    const auto seconds = (std::time_t) (ms / 1000);
    std::tm parts {};

   #if JUCE_WINDOWS
    gmtime_s (&parts, &seconds);
   #else
    gmtime_r (&seconds, &parts);
   #endif

    char text[96]; // room for seven ints of any value, which is what the compiler checks for
    std::snprintf (text, sizeof (text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                   parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour, parts.tm_min, parts.tm_sec, (int) (ms % 1000));
    return text;
}

void UpdateLog::setFile (const juce::File& newFile)
{
    const std::lock_guard<std::mutex> l (lock);
    file = newFile;
    failureReported = false;
}

juce::File UpdateLog::getFile() const
{
    const std::lock_guard<std::mutex> l (lock);
    return file;
}

juce::File UpdateLog::getOldFile() const
{
    const auto f = getFile();
    return f.getSiblingFile (f.getFileName() + ".1");
}

bool UpdateLog::append (const juce::String& line)
{
    const std::lock_guard<std::mutex> l (lock);

   #if JUCE_WINDOWS
    const auto bytes = line + "\r\n";
   #else
    const auto bytes = line + "\n";
   #endif
    const auto length = (juce::int64) bytes.getNumBytesAsUTF8();

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
    {
        const auto created = folder.createDirectory();

        if (created.failed())
        {
            reportFailure ("its folder can't be made: " + created.getErrorMessage());
            return false;
        }
    }

    const auto size = file.getSize();

    if (size > 0 && size + length > maxBytes)
    {
        const auto old = file.getSiblingFile (file.getFileName() + ".1");

        // A failed rotation is not a reason to lose the line: it goes on the old file.
        if (! file.moveFileTo (old))
            reportFailure ("it can't be renamed to " + old.getFileName());
    }

    // Opened for each line: a rotation, a deleted file or a moved log never holds a stale handle.
    juce::FileOutputStream out (file);

    if (out.failedToOpen())
    {
        reportFailure (out.getStatus().getErrorMessage());
        return false;
    }

    if (! out.write (bytes.toRawUTF8(), (size_t) length))
    {
        reportFailure ("writing failed: " + out.getStatus().getErrorMessage());
        return false;
    }

    out.flush();

    if (out.getStatus().failed())
    {
        reportFailure ("writing failed: " + out.getStatus().getErrorMessage());
        return false;
    }

    failureReported = false;
    return true;
}

void UpdateLog::reportFailure (const juce::String& reason)
{
    if (failureReported)
        return;

    failureReported = true;

    // One line, even where the system's text ends in a line break (Windows' do).
    const auto text = reason.trim().replaceCharacters ("\r\n", "  ");

    // Straight to standard error: a diagnostic line would come back here.
    std::fprintf (stderr, "Reflashor: the log %s can't be written (%s); its lines go to standard error only\n",
                  file.getFullPathName().toRawUTF8(), text.toRawUTF8());
    std::fflush (stderr);
}
