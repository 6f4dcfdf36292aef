/*
 * Creates a named mutex in the constructor and takes its existence as the lock; no thread ever
 * owns it or waits for it. The handle is stored in native only when this call made the mutex, so a
 * non-null handle means held, and closing it in the destructor lets the lock go.
 */
#include "common/SystemWideLock.h"

#if defined (_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

struct SystemWideLock::Native
{
    HANDLE mutex = nullptr;
    ~Native() { if (mutex != nullptr) CloseHandle (mutex); }
};

namespace
{
    juce::String systemText (DWORD error)
    {
        char text[512] = {};
        const auto length = FormatMessageA (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                            nullptr, error, 0, text, (DWORD) sizeof (text), nullptr);
        return (length > 0 ? juce::String (text, (size_t) length).trim() : juce::String ("unknown error"))
             + " (" + juce::String ((juce::uint64) error) + ")";
    }
}

SystemWideLock::SystemWideLock (const juce::String& name)
    : native (std::make_unique<Native>())
{
    // Backslashes are the one character a kernel object's name may not hold.
    const auto fullName = "Global\\Reflashor-" + name.replaceCharacter ('\\', '/');
    const auto mutex = CreateMutexW (nullptr, FALSE, fullName.toWideCharPointer());
    // Read on success too: CreateMutexW also returns a valid handle for a mutex that exists
    // already, and only the last error tells the two apart.
    const auto error = GetLastError();

    if (mutex == nullptr)
    {
        // Made by another user, whose security keeps us out: held all the same.
        failure = error == ERROR_ACCESS_DENIED ? juce::String (heldElsewhereText)
                                               : "CreateMutexW on " + fullName + ": " + systemText (error);
        return;
    }

    if (error == ERROR_ALREADY_EXISTS)
    {
        // Keeping this handle would hold the other process's mutex in existence after that process
        // has gone.
        CloseHandle (mutex);
        failure = heldElsewhereText;
        return;
    }

    native->mutex = mutex;
}

SystemWideLock::~SystemWideLock() = default;

bool SystemWideLock::isHeld() const noexcept
{
    return native != nullptr && native->mutex != nullptr;
}

#endif
