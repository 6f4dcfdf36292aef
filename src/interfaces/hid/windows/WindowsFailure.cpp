#include "interfaces/hid/windows/WindowsFailure.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

void WindowsFailure::note (const juce::String& call, const juce::String& subject, unsigned long error)
{
    noteText (describe (call, subject, error));
}

void WindowsFailure::noteText (const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    reason = text;
}

juce::String WindowsFailure::get() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return reason;
}

juce::String WindowsFailure::describe (const juce::String& call, const juce::String& subject, unsigned long error)
{
    char text[512] = {};
    const auto length = FormatMessageA (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, (DWORD) error, 0, text, (DWORD) sizeof (text), nullptr);
    const auto message = length > 0 ? juce::String (text, (size_t) length).trim()
                                    : juce::String ("unknown error");

    return call + " failed" + (subject.isNotEmpty() ? " on " + subject : juce::String())
        + ": " + message + " (" + juce::String ((juce::uint64) error) + ")";
}
