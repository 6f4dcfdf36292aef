#pragma once

#include "lookandfeel/ScopedDefaultLookAndFeel.h"
#include "lookandfeel/TemplateLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class HelpWindowbaseClass;
class InterfaceBaseClass;
class ProtocolBaseClass;
class FirmwareImage;
class UpdateSession;

/** The updater panel: the main window's content.

    It installs the look and feel, creates the help window, the device interface,
    the firmware image and the protocol, lays out the instructions, the
    connection area, the "update" and "Help" buttons and the progress bar, starts
    updates and follows what the interface and the protocol report.
*/
class ContentComp : public juce::Component,
                    public juce::Button::Listener,
                    public juce::ChangeListener
{
public:
    /** Builds the whole panel. commandLine is the trimmed command line: empty for
        the built-in firmware, otherwise the path of a SysEx firmware file.
    */
    ContentComp (juce::Component* owningWindow, const juce::String& commandLine);

    /** Tears the panel down in the order given at its members. */
    ~ContentComp() override;

    //==============================================================================
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    /** The image that this run installs (the main window's title is built from it). */
    FirmwareImage* getFirmwareImage() const noexcept         { return firmwareImage.get(); }

    /** The current update protocol (the main window stops it on close). */
    ProtocolBaseClass* getProtocol() const noexcept          { return protocol.get(); }

    InterfaceBaseClass* getDeviceInterface() const noexcept  { return deviceInterface.get(); }

    /** The session of the latest update started here (null before the first). */
    UpdateSession* getUpdateSession() const noexcept         { return updateSession.get(); }

    /** Ends a running update's session as stopped (the window is closing). */
    void stopUpdateSession (const juce::String& reason);
    HelpWindowbaseClass* getHelpWindow() const noexcept      { return helpWindow.get(); }

    /** The version with exactly two decimals: 3.0 gives "3.00", 2.125 gives "2.13". */
    static juce::String formatVersion (double version);

    /** The sentence that names the firmware to be installed. */
    static juce::String buildInformationText (const FirmwareImage& image, bool loadedFromFile);

    /** The colour of the update button while the device is connected, and while it is not. */
    static juce::Colour connectedColour();
    static juce::Colour notConnectedColour();

    /** The children, for whoever needs to look at them (tests, screenshots). */
    juce::TextButton& getUpdateButton() noexcept             { return *updateButton; }
    juce::TextButton& getHelpButton() noexcept               { return *helpButton; }
    juce::ProgressBar& getProgressBar() noexcept             { return *progressBar; }
    juce::Label& getProgressLabel() noexcept                 { return *progressLabel; }
    juce::Label& getInfoLabel() noexcept                     { return *infoLabel; }
    juce::Label& getNoteLabel() noexcept                     { return *noteLabel; }
    juce::Label& getStep1Label() noexcept                    { return *step1Label; }
    juce::Label& getStep2Label() noexcept                    { return *step2Label; }
    double getProgress() const noexcept                      { return progress; }

private:
    //==============================================================================
    bool loadFirmwareFile (const juce::String& path);
    void setUpdateButtonFromConnection();

    // Members are built in this order and torn down in reverse, by their own
    // destructors: the protocol first, which stops its thread while the interface
    // and the image that it uses still exist; then the children, the interface
    // among them, which stops its own thread; then the image and the help window;
    // last the framework's look and feel becomes the default again, and the
    // tooltip window and our look and feel go.
    TemplateLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    ScopedDefaultLookAndFeel lookAndFeelInstallation { lookAndFeel };

    std::unique_ptr<HelpWindowbaseClass> helpWindow;
    std::unique_ptr<FirmwareImage> firmwareImage;
    bool fileLoaded = false;

    std::unique_ptr<InterfaceBaseClass> deviceInterface; // also a child component
    std::unique_ptr<juce::Label> infoLabel;
    std::unique_ptr<juce::Label> noteLabel;
    std::unique_ptr<juce::Label> step1Label;
    std::unique_ptr<juce::Label> step2Label;
    std::unique_ptr<juce::TextButton> updateButton;
    double progress = 0.0;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<juce::Label> progressLabel;
    std::unique_ptr<juce::TextButton> helpButton;

    std::unique_ptr<ProtocolBaseClass> protocol;

    // Follows the protocol, so it goes before it.
    std::unique_ptr<UpdateSession> updateSession;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComp)
};
