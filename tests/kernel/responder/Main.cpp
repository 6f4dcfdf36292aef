// The M-Deck behind a real USB HID gadget, in the real-kernel VM: the output
// reports that reach the gadget's node (/dev/hidgN) go to the same product model
// as the virtual device's, and its input reports (status replies) go back out
// through the node.
//
//   reflashor_mdeck_gadget HIDG_NODE LOG_FILE
//
// LOG_FILE gets a line per message (milliseconds, length, bytes in hex) and, at
// each upload end, LOG_FILE.image with the image rebuilt so far. SIGUSR1 makes
// the product stop reading (stalled), SIGUSR2 read again. SIGTERM or SIGINT end
// it with a summary on standard output: the messages, the damaged ones with
// what was wrong, the status replies sent.
#include "interfaces/hid/virtual/VirtualMDeck.h"

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
    volatile std::sig_atomic_t stopRequested = 0, stalled = 0;

    void onSignal (int signal)
    {
        if (signal == SIGUSR1)
            stalled = 1;
        else if (signal == SIGUSR2)
            stalled = 0;
        else
            stopRequested = 1;
    }

    /** f_hid hands out each output report without its identifier byte (usbhid
        strips identifier 0) and takes input reports the same way.
    */
    constexpr int gadgetReportLength = 64;

    bool writeReport (int fd, const std::uint8_t* report, int length)
    {
        // A gadget write waits while the host polls no input; bound it so that a
        // host that has gone away cannot hold the product up for good.
        pollfd p { fd, POLLOUT, 0 };

        if (::poll (&p, 1, 2000) != 1)
            return false;

        return ::write (fd, report + 1, (size_t) (length - 1)) == length - 1;
    }

    void printSummary (const VirtualMDeck& deck, int shortReports)
    {
        const auto messages = deck.getMessages();
        int damaged = 0;

        for (size_t i = 0; i < messages.size(); ++i)
        {
            if (messages[i].wellFormed)
                continue;

            ++damaged;
            std::printf ("mdeck-gadget: message %d damaged (%s): %s\n", (int) i + 1, messages[i].problem.toRawUTF8(),
                         juce::String::toHexString (messages[i].bytes.data(), (int) messages[i].bytes.size()).toRawUTF8());
        }

        std::printf ("mdeck-gadget: %d messages, %d damaged, %d short reports, %d status replies\n",
                     (int) messages.size(), damaged, shortReports, deck.getNumStatusReplies());
        std::fflush (stdout);
    }
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s HIDG_NODE LOG_FILE\n", argv[0]);
        return 2;
    }

    const int fd = ::open (argv[1], O_RDWR | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
    {
        std::perror (argv[1]);
        return 1;
    }

    for (int s : { SIGTERM, SIGINT, SIGUSR1, SIGUSR2 })
        std::signal (s, onSignal);

    VirtualMDeck::Options options;
    options.part1BurnMs = 3000; // as the virtual device's: before the updater's first status request
    options.logFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

    VirtualMDeck deck (options);
    deck.setInputReportSink ([fd] (const std::uint8_t* report, int length) { return writeReport (fd, report, length); });

    std::printf ("mdeck-gadget: serving %s\n", argv[1]);
    std::fflush (stdout);

    std::uint8_t report[1 + gadgetReportLength] = { 0 };
    int shortReports = 0;

    // The gadget keeps a few output reports queued for whoever reads next: what
    // came before the product was switched on is not for it.
    while (::read (fd, report + 1, gadgetReportLength) > 0)
    {
    }

    while (stopRequested == 0)
    {
        // The gadget's node does not wake a reader when the host side goes away:
        // poll in short steps so that the signals are seen.
        pollfd p { fd, (short) (stalled != 0 ? 0 : POLLIN), 0 };

        if (::poll (&p, 1, 100) <= 0 || (p.revents & POLLIN) == 0)
            continue;

        const auto got = ::read (fd, report + 1, gadgetReportLength);

        if (got == gadgetReportLength)
            deck.takeOutputReport (report, (int) sizeof (report));
        else if (got > 0)
            ++shortReports;
    }

    printSummary (deck, shortReports);
    ::close (fd);
    return 0;
}
