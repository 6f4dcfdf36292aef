// Force-included into the tests of a Windows build: the POSIX calls that the
// shared tests make, on the C runtime.
#pragma once

#ifdef _WIN32
#include <stdlib.h>

// _putenv_s changes the environment that GetEnvironmentVariable reads too; an
// empty value removes the variable.
inline int setenv (const char* name, const char* value, int overwrite)
{
    if (! overwrite && getenv (name) != nullptr)
        return 0;

    return _putenv_s (name, value);
}

inline int unsetenv (const char* name)
{
    return _putenv_s (name, "");
}

// Windows has no user ids or mode bits that stop an owner reading a file:
// answer as root does, for which the tests expect a mode-0 file to be read.
inline int geteuid()
{
    return 0;
}
#endif
