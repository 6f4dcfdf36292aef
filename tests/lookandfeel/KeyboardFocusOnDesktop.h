#pragma once

#include "TestSupport.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/TemplateDocumentWindow.h"

/** Shows a component as the content of a window on the desktop and gives it the
    keyboard focus, which only a component in a window can have. The component
    keeps its size; the window lets it go again at the end.
*/
struct KeyboardFocusOnDesktop
{
    explicit KeyboardFocusOnDesktop (juce::Component& componentToFocus)
        : component (componentToFocus)
    {
        window.setContentNonOwned (&component, true);
        window.setVisible (true);
        window.toFront (true);
        component.grabKeyboardFocus();
    }

    ~KeyboardFocusOnDesktop() { window.clearContentComponent(); }

    /** Waits until the component has the focus; false if it never gets it. */
    bool gained() { return TestSupport::pumpUntil ([this] { return component.hasKeyboardFocus (false); }); }

    juce::Component& component;
    TemplateDocumentWindow window { "focus", Palette::windowBackground, Palette::windowTitleBar, 0, true };
};
