#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** The transport between the updater and the product.

    An interface is the panel's connection area (a component) and tells its
    listeners, with an asynchronous change message, when the connection may have
    changed. Protocols reach the product only through the four operations below,
    which they call on their own thread.
*/
class InterfaceBaseClass : public juce::Component,
                           public juce::ChangeBroadcaster
{
public:
    ~InterfaceBaseClass() override = default;

    /** Each kind places its own child components. */
    void resized() override = 0;

    //==============================================================================
    /** Moves up to count received bytes, oldest first, into buffer without waiting.
        With a count of 1 every kind returns 1 when a byte was delivered and 0 when
        none was waiting.
    */
    virtual int receiveBytes (std::uint8_t* buffer, std::uint32_t count) = 0;

    /** Sends one message to the product; returns once the bytes have left. */
    virtual int sendBytes (const std::uint8_t* bytes, std::uint32_t count) = 0;

    /** True while the product can be reached. */
    virtual bool isConnected() = 0;

    /** The height this interface's component wants in the panel. */
    virtual int getPreferredHeight() = 0;

    //==============================================================================
    /** The button among this component's children that shows the connection's
        state (the first one), or nullptr when this kind shows none.
    */
    juce::Button* findStatusButton() const;

protected:
    /** To assistive technology the connection area is one element: its title is the
        component's title, its value the status button's text and its help the
        button's tooltip. The button itself stays disabled, and a disabled control
        is left out of what assistive technology is given.
    */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
