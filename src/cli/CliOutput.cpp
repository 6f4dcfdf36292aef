/*
 * Prints what a command reports in one of four shapes, chosen once at construction. status and
 * progress store the latest text and fraction, then redraw the terminal line, print a line or emit
 * a JSON object; done, error and warning first close the redrawn line so that their text starts on
 * a fresh one. These calls hold one lock over the stored state and their output, and redraw and
 * endRedrawnLine rely on the caller holding it. All output ends in writeTo, which stops using a
 * stream once a write to it fails.
 */
#include "cli/CliOutput.h"

#include "cli/SignalWatcher.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace
{
    constexpr int stdOut = 1, stdErr = 2;
    constexpr int barWidth = 24;

    // Rounds to whole seconds, so 75400 ms is 75 s and gives 1:15. Minutes are not folded into
    // hours: an hour reads 60:00.
    juce::String clockText (double ms)
    {
        const auto seconds = (int) std::lround (ms / 1000.0);
        return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
    }

    int terminalWidth()
    {
#if ! JUCE_WINDOWS
        winsize size {};

        // A failed query or a width of 0 falls through to 80 columns. redraw asks each time, so a
        // resized terminal is followed.
        if (::ioctl (stdOut, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return size.ws_col;
#endif
        return 80;
    }
}

CliOutput::CliOutput (bool json, bool quiet)
{
    const bool noColour = juce::SystemStats::getEnvironmentVariable ("NO_COLOR", {}).isNotEmpty();
    // json wins over quiet, and both win over the terminal test. Colour is decided per stream, so
    // errors can be coloured while standard output goes to a file.
    mode = json ? Mode::json : quiet ? Mode::quiet
        : isTerminal (stdOut)        ? Mode::terminal
                                     : Mode::lines;
    colourOut = mode == Mode::terminal && ! noColour;
    colourErr = isTerminal (stdErr) && ! noColour;
}

bool CliOutput::isTerminal (int fd)
{
#if JUCE_WINDOWS
    return ::_isatty (fd) != 0;
#else
    return ::isatty (fd) != 0;
#endif
}

juce::DynamicObject::Ptr CliOutput::makeEvent (const juce::String& name)
{
    juce::DynamicObject::Ptr event = new juce::DynamicObject();
    event->setProperty ("event", name);
    return event;
}

//==============================================================================
void CliOutput::startClock()
{
    const juce::ScopedLock sl (lock);
    startMs = juce::Time::getMillisecondCounterHiRes();
}

void CliOutput::status (const juce::String& text)
{
    const juce::ScopedLock sl (lock);

    if (text == statusText)
        return;

    statusText = text;

    switch (mode)
    {
        case Mode::terminal:
            redraw();
            break;
        case Mode::lines:
            writeOut ("[" + juce::String (juce::roundToInt (fraction * 100)).paddedLeft (' ', 3) + "%] " + text + "\n");
            break;
        case Mode::json:
        {
            auto event = makeEvent ("status");
            event->setProperty ("text", text);
            event->setProperty ("progress", fraction);
            emitJson (event);
            break;
        }
        case Mode::quiet:
            break;
    }
}

void CliOutput::progress (double value)
{
    const juce::ScopedLock sl (lock);

    // Drops a repeated value. As fraction starts at 0, a first report of 0 prints nothing.
    if (value == fraction)
        return;

    fraction = value;
    const auto percent = juce::roundToInt (value * 100);

    switch (mode)
    {
        case Mode::terminal:
            redraw();
            break;
        case Mode::lines:
            // One line per whole 5 percent reached, whichever way the progress moved.
            if (percent / 5 != lastFifth)
            {
                // lastFifth starts at -1, so the first change prints even at 1%. After that 4%
                // stays silent (4 / 5 is 0) and 5% prints (5 / 5 is 1).
                lastFifth = percent / 5;
                writeOut ("[" + juce::String (percent).paddedLeft (' ', 3) + "%] " + statusText + "\n");
            }
            break;
        case Mode::json:
        {
            auto event = makeEvent ("progress");
            event->setProperty ("progress", value);
            event->setProperty ("percent", percent);
            emitJson (event);
            break;
        }
        case Mode::quiet:
            break;
    }
}

void CliOutput::tick()
{
    const juce::ScopedLock sl (lock);

    // With no line on show nothing is drawn, so a tick after done or error cannot bring the closed
    // line back.
    if (mode == Mode::terminal && lineShown)
        redraw();
}

void CliOutput::done (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    endRedrawnLine();

    if (mode == Mode::json)
    {
        auto event = makeEvent ("done");
        event->setProperty ("text", text);
        event->setProperty ("exitCode", 0);
        emitJson (event);
    }
    else if (mode != Mode::quiet)
    {
        writeOut (colour ("32", text, colourOut) + "\n");
    }
}

void CliOutput::error (const juce::String& code, const juce::String& message, int exitCode)
{
    const juce::ScopedLock sl (lock);
    endRedrawnLine();

    if (mode == Mode::json)
    {
        auto event = makeEvent ("error");
        event->setProperty ("code", code);
        event->setProperty ("message", message);
        event->setProperty ("exitCode", exitCode);
        emitJson (event);
    }

    writeErr (colour ("31", "reflashor-cli: error: ", colourErr) + message + "\n");
}

void CliOutput::warning (const juce::String& message)
{
    const juce::ScopedLock sl (lock);
    endRedrawnLine();

    if (mode == Mode::json)
    {
        auto event = makeEvent ("warning");
        event->setProperty ("message", message);
        emitJson (event);
    }

    writeErr (colour ("33", "reflashor-cli: ", colourErr) + message + "\n");

    // The progress line was closed above to make way for the warning; this starts it again below.
    if (mode == Mode::terminal)
        redraw();
}

void CliOutput::result (const juce::String& line, const juce::var& json)
{
    const juce::ScopedLock sl (lock);

    if (mode == Mode::json)
        writeOut (juce::JSON::toString (json, true) + "\n");
    else if (mode != Mode::quiet)
        writeOut (line + "\n");
}

bool CliOutput::ask (const juce::String& question)
{
    writeErr (question + " [y/N] ");
    std::string answer;

#if JUCE_WINDOWS
    for (int c; (c = std::getchar()) != EOF && c != '\n';)
        answer += (char) c;
#else
    // Read without stdio, a byte at a time, looking for stop requests between
    // them: Ctrl-C at the question is a no, at once.
    for (;;)
    {
        if (SignalWatcher::takeRequests() > 0)
        {
            writeErr ("\n");
            return false;
        }

        pollfd input { 0, POLLIN, 0 };

        // The 100 ms limit bounds how long a stop request waits to be seen; a timeout or an
        // interrupted poll just goes round again.
        if (::poll (&input, 1, 100) <= 0)
            continue;

        char c = 0;

        // End of input or a read error also ends the answer, and what was read so far is judged:
        // nothing at all counts as no.
        if (::read (0, &c, 1) != 1 || c == '\n')
            break;

        answer += c;
    }
#endif

    const auto text = juce::String (answer).trim().toLowerCase();
    return text == "y" || text == "yes";
}

//==============================================================================
void CliOutput::emitJson (const juce::DynamicObject::Ptr& event)
{
    writeOut (juce::JSON::toString (juce::var (event.get()), true) + "\n");
}

void CliOutput::redraw()
{
    const auto percent = juce::roundToInt (fraction * 100);
    const auto filled = juce::roundToInt (fraction * barWidth);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - startMs;

    auto times = clockText (elapsed) + " elapsed";

    // Assumes the pace so far holds: at 0.25 after 30 s, 30 * 0.75 / 0.25 gives 90 s, shown as
    // 1:30 left. The bounds avoid a division by zero and drop the estimate at the end.
    if (fraction > 0.0 && fraction < 1.0)
        times << ", " << clockText (elapsed * (1.0 - fraction) / fraction) << " left";

    // At 0.25 filled is 6, giving 6 hashes and 18 dashes. Colour codes count in a string's length
    // but take no columns, so the bar is kept apart from the text that is cut to fit.
    const auto bar = "[" + colour ("32", juce::String::repeatedString ("#", filled), colourOut)
        + juce::String::repeatedString ("-", barWidth - filled) + "]";
    auto text = statusText + "  " + times;

    // One terminal row: a line that wrapped could not be redrawn in place.
    const auto room = terminalWidth() - 1 - (barWidth + 2) - 6;

    // At 80 columns room is 47. The status comes first, so a long one costs the times; on a very
    // narrow terminal room is negative and the text is dropped whole.
    if (text.length() > room)
        text = text.substring (0, juce::jmax (0, room));

    // The carriage return goes back to the start of the row, and the closing escape erases what a
    // longer earlier text left behind.
    writeOut ("\r" + bar + " " + juce::String (percent).paddedLeft (' ', 3) + "%  " + text + "\x1b[K");
    lineShown = true;
}

void CliOutput::endRedrawnLine()
{
    if (mode == Mode::terminal && lineShown)
    {
        // A last redraw leaves the final figures on screen, and the newline keeps them from being
        // overwritten.
        redraw();
        writeOut ("\n");
        lineShown = false;
    }
}

juce::String CliOutput::colour (const char* code, const juce::String& text, bool onTerminal) const
{
    return onTerminal && text.isNotEmpty() ? "\x1b[" + juce::String (code) + "m" + text + "\x1b[0m" : text;
}

void CliOutput::writeOut (const juce::String& text) { writeTo (stdOut, text, outGone); }
void CliOutput::writeErr (const juce::String& text) { writeTo (stdErr, text, errGone); }

// gone is outGone or errGone by reference, so losing one stream leaves the other working.
void CliOutput::writeTo (int fd, const juce::String& text, bool& gone)
{
    if (gone)
        return;

    const auto* bytes = text.toRawUTF8();
    auto remaining = text.getNumBytesAsUTF8();

    while (remaining > 0)
    {
#if JUCE_WINDOWS
        const auto written = ::_write (fd, bytes, (unsigned int) remaining);
#else
        const auto written = ::write (fd, bytes, remaining);
#endif

        if (written < 0 && errno == EINTR)
            continue;

        // EIO from a terminal that was closed, EPIPE from a reader that quit
        // (SIGPIPE is ignored): the stream is given up, the work goes on.
        if (written <= 0)
        {
            gone = true;
            return;
        }

        // A write may take only part of the bytes; the loop goes on with the rest, so a long line
        // is not cut short.
        bytes += written;
        remaining -= (size_t) written;
    }
}
