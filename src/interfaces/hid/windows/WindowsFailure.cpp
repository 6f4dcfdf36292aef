/*
 * Turns failed Windows calls into DeviceProblems and keeps the newest one, each note replacing the
 * one before. problemOf() chooses the kind from the error code and systemText() supplies the
 * wording; note() stores the result, while describe() only returns text. A mutex guards the stored
 * problem.
 */
#include "interfaces/hid/windows/WindowsFailure.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

void WindowsFailure::note (const juce::String& call, const juce::String& subject, unsigned long error)
{
    // Built before noteProblem() locks, so the lock covers just the assignment.
    noteProblem (problemOf (call, subject, error));
}

void WindowsFailure::noteProblem (const DeviceProblem& newProblem)
{
    const std::lock_guard<std::mutex> guard (lock);
    problem = newProblem;
}

DeviceProblem WindowsFailure::getProblem() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return problem;
}

juce::String WindowsFailure::get() const
{
    // One copy serves both the test and the text, so a note from another thread can't come between
    // them. The mutex isn't recursive: don't hold it here.
    const auto p = getProblem();
    return p.exists() ? p.describe() : juce::String();
}

DeviceProblem WindowsFailure::problemOf (const juce::String& call, const juce::String& subject, unsigned long error)
{
    if (error == ERROR_ACCESS_DENIED)
        return DeviceProblem::make (DeviceProblem::Kind::permission, call, subject, systemText (error),
                                    DeviceProblem::permissionWhatToDoWindows());

    if (error == ERROR_SHARING_VIOLATION)
        return DeviceProblem::make (DeviceProblem::Kind::inUse, call, subject, systemText (error),
                                    DeviceProblem::inUseWhatToDo());

    return DeviceProblem::make (DeviceProblem::Kind::other, call, subject, systemText (error));
}

juce::String WindowsFailure::describe (const juce::String& call, const juce::String& subject, unsigned long error)
{
    return problemOf (call, subject, error).describe();
}

juce::String WindowsFailure::systemText (unsigned long error)
{
    char text[512] = {};
    // Inserts such as %1 stay as they are, since no arguments are passed.
    const auto length = FormatMessageA (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, (DWORD) error, 0, text, (DWORD) sizeof (text), nullptr);
    // FormatMessageA returns 0 on failure, also when the text doesn't fit; trim() drops its
    // trailing line break.
    const auto message = length > 0 ? juce::String (text, (size_t) length).trim()
                                    : juce::String ("unknown error");

    return message + " (" + juce::String ((juce::uint64) error) + ")";
}
