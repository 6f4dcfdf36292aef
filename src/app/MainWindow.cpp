/*
 * Builds the updater panel, takes the window's title from the image the panel holds, and on
 * closing winds down in a fixed order: protocol thread, update session, then the request to quit.
 */
#include "app/MainWindow.h"

#include "firmware/FirmwareImage.h"
#include "lookandfeel/Palette.h"
#include "panel/ContentComp.h"
#include "protocols/ProtocolBaseClass.h"

MainWindow::MainWindow (const juce::String& commandLine)
    : TemplateDocumentWindow ({}, Palette::windowBackground, Palette::windowTitleBar,
                              juce::DocumentWindow::allButtons, true)
{
    panel = new ContentComp (this, commandLine);
    setResizable (true, false);
    setContentOwned (panel, false);
    // The title reads the panel's image, so the panel must exist by now.
    setName (buildTitle (*panel->getFirmwareImage()));
    setVisible (true);
}

MainWindow::~MainWindow() = default;

juce::String MainWindow::buildTitle (const FirmwareImage& image)
{
    auto title = image.getProductName() + " version " + ContentComp::formatVersion (image.getVersion());

    if (image.getRevision() != 0)
        title << " - R" << image.getRevision();

    return title;
}

void MainWindow::closeButtonPressed()
{
    if (panel != nullptr)
    {
        if (auto* protocol = panel->getProtocol())
        {
            protocol->signalThreadShouldExit();
            protocol->waitForThreadToExit (5000);
        }

        // Must come before the quit request below: the application refuses to quit while any
        // update session runs.
        panel->stopUpdateSession ("the window was closed");
    }

    // Without an application (the window hosted by a test) there is nothing to quit.
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}
