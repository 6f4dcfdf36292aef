#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The one way this program shows a modal message box.

    The shipped program shows the framework's message box with no icon and its
    default button; tests replace the handler, so they see what would be shown
    and nothing blocks.
*/
namespace ModalAlert
{
    using Handler = std::function<void (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)>;

    /** Shows a modal message box with one button and returns once the user has
        closed it. Message thread only.
    */
    void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message);

    /** Replaces the handler; an empty handler restores the framework's message box.
        Returns the handler that was in place.
    */
    Handler setHandler (Handler newHandler);
}
