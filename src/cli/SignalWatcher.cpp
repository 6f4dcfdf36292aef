/*
 * Turns stop signals and console events into a counter that the program polls. The handlers store
 * which signal came and add one to the count; takeRequests() empties the count, while the stored
 * signal stays for lastSignalName().
 */
#include "cli/SignalWatcher.h"

#include <atomic>
#include <initializer_list>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <signal.h>
#endif

namespace
{
    std::atomic<int> requests { 0 };
    std::atomic<int> lastSignal { 0 };

#if defined(_WIN32)
    BOOL WINAPI handleConsoleEvent (DWORD type)
    {
        // Stored before the count goes up, so whoever sees the request also finds its name.
        lastSignal.store ((int) type);
        requests.fetch_add (1);
        // TRUE marks the event as handled; for Ctrl-C the default handler would otherwise end the
        // process.
        return TRUE;
    }
#else
    void handleSignal (int signal)
    {
        lastSignal.store (signal);
        requests.fetch_add (1);
    }
#endif
}

namespace SignalWatcher
{
    void install()
    {
#if defined(_WIN32)
        SetConsoleCtrlHandler (handleConsoleEvent, TRUE);
#else
        struct sigaction action
        {
        };
        action.sa_handler = handleSignal;
        sigemptyset (&action.sa_mask);
        // Lets many interrupted system calls resume instead of failing with EINTR.
        action.sa_flags = SA_RESTART;

        for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
            sigaction (signal, &action, nullptr);

        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        sigaction (SIGPIPE, &ignore, nullptr);
#endif
    }

    int takeRequests()
    {
        // Reads and clears in one step, so a signal arriving meanwhile isn't lost: two signals
        // give 2, then 0.
        return requests.exchange (0);
    }

    const char* lastSignalName()
    {
#if defined(_WIN32)
        switch (lastSignal.load())
        {
            case CTRL_C_EVENT:
                return "Ctrl-C";
            case CTRL_BREAK_EVENT:
                return "Ctrl-Break";
            default:
                return "the console closing";
        }
#else
        switch (lastSignal.load())
        {
            case SIGINT:
                return "SIGINT";
            case SIGTERM:
                return "SIGTERM";
            case SIGHUP:
                return "SIGHUP";
            default:
                return "a signal";
        }
#endif
    }
}
