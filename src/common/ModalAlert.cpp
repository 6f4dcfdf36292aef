/*
 * Sends each message box either to a replaceable handler or to the framework's own window. Both
 * paths get the same options, so a handler sees exactly what would be shown.
 */
#include "common/ModalAlert.h"

namespace ModalAlert
{
    namespace
    {
        Handler& currentHandler()
        {
            // Built on first use, so the order of static initialisation doesn't matter.
            static Handler handler;
            return handler;
        }

        juce::MessageBoxOptions makeOptions (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
        {
            // Named here: the framework's own default text is "OK".
            return juce::MessageBoxOptions()
                .withIconType (icon)
                .withTitle (title)
                .withMessage (message)
                .withButton ("ok");
        }
    }

    void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    {
        const auto box = makeOptions (icon, title, message);

        // An empty std::function tests false, which selects the real window.
        if (auto& handler = currentHandler())
            handler (box);
        else
            juce::AlertWindow::show (box);
    }

    Handler setHandler (Handler newHandler)
    {
        return std::exchange (currentHandler(), std::move (newHandler));
    }
}
