#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The one way this program shows a modal message box.

    The shipped program shows the framework's message box with one button reading
    "ok"; tests replace the handler, so they see what would be shown and nothing
    blocks.
*/
namespace ModalAlert
{
    /** Receives the message box that would be shown: icon, title, message, buttons. */
    using Handler = std::function<void (const juce::MessageBoxOptions& box)>;

    /** Shows a modal message box with one "ok" button and returns once the user has
        closed it. Message thread only.
    */
    void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message);

    /** Replaces the handler; an empty handler restores the framework's message box.
        Returns the handler that was in place.
    */
    Handler setHandler (Handler newHandler);
}
