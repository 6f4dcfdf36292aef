#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A document window that carries a title-bar colour beside its background colour.

    The look and feel shades the title bar from the title-bar colour at the top
    down to the background colour at the bottom. Both colours are fixed when the
    window is made.
*/
class TemplateDocumentWindow : public juce::DocumentWindow
{
public:
    /** Makes the window; requiredButtons are the framework's title-bar button flags. */
    TemplateDocumentWindow (const juce::String& name,
                            juce::Colour backgroundColour,
                            juce::Colour titleBarColour,
                            int requiredButtons,
                            bool addToDesktop = true);

    ~TemplateDocumentWindow() override;

    /** Also hands the app's icon to the window's peer, for the desktop's task bar
        and window switcher (the title bar draws it from the window's own icon).
    */
    void addToDesktop (int windowStyleFlags, void* nativeWindowToAttachTo = nullptr) override;
    using juce::DocumentWindow::addToDesktop;

    //==============================================================================
    /** The colour at the top of the title bar. */
    juce::Colour getTitleBarColour() const noexcept { return titleBarColour; }

    /** The title-bar colour of any document window: a TemplateDocumentWindow's own
        colour, or the background colour of a window that carries none, which gives
        a plain bar.
    */
    static juce::Colour titleBarColourOf (const juce::DocumentWindow& window);

private:
    //==============================================================================
    /** The window is known to assistive technology by the name its title bar
        shows, which the framework's window handler doesn't follow once set.
    */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void giveIconToPeer();

    const juce::Colour titleBarColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemplateDocumentWindow)
};
