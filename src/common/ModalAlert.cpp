#include "common/ModalAlert.h"

namespace ModalAlert
{
    namespace
    {
        Handler& currentHandler()
        {
            static Handler handler;
            return handler;
        }
    }

    void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    {
        if (auto& handler = currentHandler())
            handler (icon, title, message);
        else
            juce::AlertWindow::showMessageBox (icon, title, message);
    }

    Handler setHandler (Handler newHandler)
    {
        return std::exchange (currentHandler(), std::move (newHandler));
    }
}
