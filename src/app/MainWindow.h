#pragma once

#include "lookandfeel/TemplateDocumentWindow.h"

class ContentComp;
class FirmwareImage;

/** The main window: the updater panel in a fixed 650 × 400 document window
    titled with the product and the firmware version it installs.
*/
class MainWindow : public TemplateDocumentWindow
{
public:
    /** Builds the panel with the command line (a firmware file path, or empty). */
    explicit MainWindow (const juce::String& commandLine);
    ~MainWindow() override;

    /** Asks a running update to stop, waits for it up to 5000 ms, then quits. */
    void closeButtonPressed() override;

    /** Tab (or Shift-Tab) while the window itself has the focus, as it has when it
        opens, moves the focus to the panel's first (or last) control.
    */
    bool keyPressed (const juce::KeyPress& key) override;

    /** "<product> version <x.yy>", with " - R<revision>" when the revision is not 0. */
    static juce::String buildTitle (const FirmwareImage& image);

    ContentComp* getPanel() const noexcept { return panel; }

private:
    ContentComp* panel = nullptr; // owned by the window as its content component

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
