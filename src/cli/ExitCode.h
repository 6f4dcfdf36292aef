#pragma once

/** The command line's exit codes. They are part of its interface (scripts test
    them, --help and the manual page list them): never renumber one.
*/
namespace ExitCode
{
    constexpr int done = 0;            ///< the command did what it was asked
    constexpr int updateFailed = 1;    ///< the update failed: the product's or the transfer's reason was given
    constexpr int usage = 2;           ///< the command line was wrong, or a question needed --yes
    constexpr int noProduct = 3;       ///< no usable product: none, several without --device, permission, in use
    constexpr int badFile = 4;         ///< the firmware file is missing, unreadable, not SysEx or holds a message over the limit
    constexpr int stoppedByUser = 130; ///< Ctrl-C, SIGTERM or SIGHUP (or a question answered no)
}
