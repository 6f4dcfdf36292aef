/*
 * Builds the updater panel and connects its widgets to the device interface, the update protocol
 * and the session. The constructor picks the image and the protocol that sends it; a click on the
 * update button then creates a session and starts the protocol, which works on its own thread.
 * Reports come back as change messages to changeListenerCallback(), which copies the protocol's
 * progress into the member that the bar reads by reference and sets which controls are enabled.
 * The interface and image must exist before a protocol, because each protocol is given raw
 * pointers to both.
 */
#include "panel/ContentComp.h"

#include "common/ModalAlert.h"
#include "common/UpdateSession.h"
#include "firmware/FirmwareImage.h"
#include "help/MDeckHelpWindowClass.h"
#include "interfaces/HIDUSBInterfaceClass.h"
#include "lookandfeel/Palette.h"
#include "protocols/BasicSysexProtocolClass.h"
#include "protocols/MDeckProtocolClass.h"

#include <BuildSettings.h>

#include <cmath>

ContentComp::ContentComp (juce::Component*, const juce::String& commandLine)
{
    helpWindow = std::make_unique<MDeckHelpWindowClass>();
    deviceInterface = std::make_unique<HIDUSBInterfaceClass> (BuildSettings::usbVendorId, BuildSettings::usbProductId);
    firmwareImage = std::make_unique<FirmwareImage>();
    protocol = std::make_unique<MDeckProtocolClass> (deviceInterface.get(), firmwareImage.get());

    // Must come before the listeners are added: a successful load replaces the protocol, and a
    // listener registered on the old one would be lost with it. If the load fails, the built-in
    // image and its protocol stay in use and fileLoaded stays false.
    if (commandLine.isNotEmpty())
        fileLoaded = loadFirmwareFile (commandLine);

    // Being a child gives the panel no ownership; the unique_ptr member still deletes the
    // interface.
    addAndMakeVisible (*deviceInterface);
    deviceInterface->setTitle ("Connection status");

    protocol->addChangeListener (this);
    deviceInterface->addChangeListener (this);

    // Built only now because the text depends on the image finally chosen, and because
    // MDeckProtocolClass sets the product name in its constructor.
    infoLabel = std::make_unique<juce::Label> (juce::String(), buildInformationText (*firmwareImage, fileLoaded));
    addAndMakeVisible (*infoLabel);

    noteLabel = std::make_unique<juce::Label> (juce::String(),
        "NOTE: This software updater will only connect to a M-Deck with firmware 1.xx and 2.xx.\n"
        "If your M-deck is already at 3.00, then this software updater will NOT be able to connect to your M-deck.");
    addAndMakeVisible (*noteLabel);

    step1Label = std::make_unique<juce::Label> (juce::String(), "STEP1");
    addAndMakeVisible (*step1Label);

    step2Label = std::make_unique<juce::Label> (juce::String(), "STEP2");
    addAndMakeVisible (*step2Label);

    updateButton = std::make_unique<juce::TextButton> ("update", "click here to update the product");
    addAndMakeVisible (*updateButton);
    updateButton->addListener (this);
    updateButton->setConnectedEdges (juce::Button::ConnectedOnLeft);

    // No change message has arrived yet, so the button's first state is read from the interface
    // directly.
    setUpdateButtonFromConnection();

    progress = 0.0;
    // The bar keeps a reference to progress, so later assignments to the member are all it needs.
    // The lambda looks up the protocol through this on each call rather than holding a pointer to
    // one.
    progressBar = std::make_unique<UpdateProgressBar> (progress, [this] { return protocol->getStatusText(); });
    addAndMakeVisible (*progressBar);

    progressLabel = std::make_unique<juce::Label> (juce::String(), "Update progress:");
    // Attaching places the label above the bar and makes it follow the bar, which is why it is
    // neither added nor given bounds elsewhere.
    progressLabel->attachToComponent (progressBar.get(), false);

    helpButton = std::make_unique<juce::TextButton> ("Help", "click here to get help");
    addAndMakeVisible (*helpButton);
    helpButton->addListener (this);

    // The keyboard focus (and its ring) moves by Tab, not by a click: a mouse
    // user sees no ring on the button just clicked.
    for (auto* button : { updateButton.get(), helpButton.get() })
        button->setMouseClickGrabsKeyboardFocus (false);
}

// Defined here, where the owned classes are complete; the header only forward-declares them, and
// unique_ptr needs the full type to delete.
ContentComp::~ContentComp() = default;

//==============================================================================
juce::String ContentComp::formatVersion (double version)
{
    // Rounds the magnitude to whole hundredths before splitting it, so a carry reaches the integer
    // part: 1.999 becomes 200 and gives "2.00". The padding keeps 1.05 (105) from turning into
    // "1.5".
    const auto hundredths = (juce::int64) (std::abs (version) * 100.0 + 0.5);
    auto text = juce::String (hundredths / 100) + "." + juce::String (hundredths % 100).paddedLeft ('0', 2);
    return version < 0.0 ? "-" + text : text;
}

juce::Colour ContentComp::connectedColour()     { return Palette::deviceConnected; }
juce::Colour ContentComp::notConnectedColour()  { return Palette::deviceNotConnected; }

juce::String ContentComp::buildInformationText (const FirmwareImage& image, bool loadedFromFile)
{
    auto text = "This software updater will update your " + image.getProductName();

    // A loaded file is announced without any version or revision.
    if (loadedFromFile)
        return text + " firmware from the loaded sysex file";

    text << " firmware to version " << formatVersion (image.getVersion());

    // Revision 0 counts as none; version 3.0 with revision 2 ends in "3.00 - R2".
    if (image.getRevision() != 0)
        text << " - R" << image.getRevision();

    return text;
}

// Builds the new image on the side and swaps it in only if it holds data, so a failure changes
// nothing. Call it only while no update runs: the old protocol still points to the old image
// between the two assignments below.
bool ContentComp::loadFirmwareFile (const juce::String& path)
{
    auto image = std::make_unique<FirmwareImage> (path);

    if (image->getData() == nullptr)
        return false;

    firmwareImage = std::move (image);
    protocol = std::make_unique<BasicSysexProtocolClass> (deviceInterface.get(), firmwareImage.get());
    return true;
}

void ContentComp::stopUpdateSession (const juce::String& reason)
{
    if (updateSession != nullptr)
        updateSession->stop (reason);
}

void ContentComp::setUpdateButtonFromConnection()
{
    const bool connected = deviceInterface->isConnected();
    const auto colour = connected ? connectedColour() : notConnectedColour();

    // Both colour ids get the same value, so the button's toggle state never alters the colour
    // that signals the connection.
    updateButton->setEnabled (connected);
    updateButton->setColour (juce::TextButton::buttonColourId, colour);
    updateButton->setColour (juce::TextButton::buttonOnColourId, colour);
}

//==============================================================================
void ContentComp::resized()
{
    // The window that holds the panel lays it out again when the framework's look
    // and feel comes back at the end of the teardown, after the children have gone.
    if (getNumChildComponents() == 0)
        return;

    // Everything below is dereferenced unchecked, so once the first child is added, no resize may
    // happen until the constructor has made the rest.
    const int w = getWidth();

    infoLabel->setBounds (10, 10, w - 20, 50);
    // This position is fixed while the rows around it move with the interface's preferred height
    // h. The interface ends at 135 + h and step 2 starts at 195 + h, so the note's 200 to 250
    // stays clear of both for h from 55 to 65.
    noteLabel->setBounds (10, 200, w - 20, 50);
    helpButton->setBounds (w - 104, 10, 94, 30);
    step1Label->setBounds (10, infoLabel->getBottom() + 30, w - 20, 30);
    deviceInterface->setBounds (10, step1Label->getBottom() + 15, w - 20, deviceInterface->getPreferredHeight());
    step2Label->setBounds (10, deviceInterface->getBottom() + 60, w - 20, 30);
    updateButton->setBounds (w - 104, step2Label->getBottom() + 30, 94, 30);
    // Starts at 10 and ends at w - 104, exactly where the update button begins, to match the
    // button's connected left edge.
    progressBar->setBounds (10, step2Label->getBottom() + 30, w - 114, 30);

    helpWindow->centreWithSize (550, 400);
}

void ContentComp::buttonClicked (juce::Button* button)
{
    if (button == updateButton.get())
    {
        // Asked again at the click, since the button's enabled state only reflects the last change
        // message.
        if (deviceInterface->isConnected())
        {
            progress = 0.0;

            // A click while the protocol's thread is still ending starts nothing,
            // and the running session goes on.
            if (! protocol->isThreadRunning())
            {
                // The old session is destroyed first; assignment alone would build the new one
                // while the old one still followed the same protocol.
                updateSession.reset();
                updateSession = std::make_unique<UpdateSession> (*protocol, UpdateSession::Product::of (deviceInterface.get()),
                                                                 *firmwareImage, getTopLevelComponent());
            }

            // Comes after the session is created, so that the session is in place before the
            // thread can report anything.
            protocol->startUpdate();
            updateButton->setEnabled (false);
        }
        else
        {
            ModalAlert::show (juce::MessageBoxIconType::WarningIcon, {}, "Please select an output device");
        }

        return;
    }

    // Any button other than the update button lands here, so a third button would need its own
    // branch above.
    helpWindow->setVisible (! helpWindow->isVisible());
    helpWindow->centreWithSize (550, 400);
}

// A change message carries only its source, so the current state is always fetched from that
// object.
void ContentComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == deviceInterface.get())
    {
        // While an update runs the connection area stays disabled, so the user
        // cannot change the connection under it; it is enabled again at 0 and 1.
        deviceInterface->setEnabled (progress == 0.0 || progress == 1.0);
        setUpdateButtonFromConnection();
    }
    else if (source == protocol.get())
    {
        progress = protocol->getProgress();

        // The exact comparison works because both protocols set the literal 1.0 when they
        // complete.
        if (progress == 1.0)
        {
            updateButton->setEnabled (true);
            deviceInterface->setEnabled (true);
        }

        const auto text = "Update progress: " + protocol->getStatusText();

        if (text != progressLabel->getText())
            progressLabel->setText (text, juce::dontSendNotification);
    }

    // Comes after progress and the label are updated, so a screen reader that asks in response
    // gets the new values.
    announceAccessibleValues();
    repaint();
}

void ContentComp::announceAccessibleValues()
{
    progressBar->announceValueChange();

    // The handler is null while the component is not in a window on screen.
    if (auto* handler = deviceInterface->getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}
