#pragma once

#include "lookandfeel/TemplateDocumentWindow.h"

#include <memory>

/** The window that every product's help window is built on.

    It is created on the desktop but hidden; the owner sizes, centres, shows and
    hides it. Its close button only hides it, so the same window comes back the
    next time the owner shows it.
*/
class HelpWindowbaseClass : public TemplateDocumentWindow
{
public:
    /** A hidden window named "Help", placed on the desktop, with the minimise,
        maximise and close buttons and the main window's colours.
    */
    HelpWindowbaseClass();
    ~HelpWindowbaseClass() override;

    //==============================================================================
    /** Hides the window; it is not deleted. */
    void closeButtonPressed() override;

protected:
    //==============================================================================
    /** Makes the window resizable by its border, gives it the content to own
        without resizing the window to fit it, and sets the title it shows.
    */
    void installContent (std::unique_ptr<juce::Component> content, const juce::String& title);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpWindowbaseClass)
};
