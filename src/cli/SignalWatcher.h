#pragma once

/** Ctrl-C, SIGTERM and SIGHUP as requests to stop, counted for the message
    thread to act on; a write to a gone terminal or pipe never kills the process
    (SIGPIPE ignored). On Windows: Ctrl-C, Ctrl-Break and closing the console.

    The handlers only count: everything else happens where the message loop
    polls takeRequests().
*/
namespace SignalWatcher
{
    /** Installs the handlers, replacing the framework's own Ctrl-C handler. */
    void install();

    /** Stop requests received since the last call. */
    int takeRequests();

    /** The latest request's signal name ("SIGINT", ...). */
    const char* lastSignalName();
}
