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

    void show (const juce::String& title, const juce::String& message)
    {
        if (auto& handler = currentHandler())
            handler (title, message);
        else
            juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::NoIcon, title, message);
    }

    Handler setHandler (Handler newHandler)
    {
        return std::exchange (currentHandler(), std::move (newHandler));
    }
}
