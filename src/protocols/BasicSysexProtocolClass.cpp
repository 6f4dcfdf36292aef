#include "protocols/BasicSysexProtocolClass.h"

#include "firmware/FirmwareImage.h"
#include "interfaces/InterfaceBaseClass.h"
#include "protocols/ThreadMessageLock.h"

namespace
{
    const juce::String uploadingText = "Uploading firmware";
    const juce::String completedText = "Update completed";
    const juce::String errorText     = "Error during update - please try again";

    constexpr int stopTimeoutMs = 2000;
    constexpr int pauseAfterMessageMs = 300;
}

BasicSysexProtocolClass::BasicSysexProtocolClass (InterfaceBaseClass* interfaceToUse, FirmwareImage* imageToSend)
    : ProtocolBaseClass (interfaceToUse, imageToSend)
{
}

BasicSysexProtocolClass::~BasicSysexProtocolClass()
{
    stopThread (stopTimeoutMs);
}

void BasicSysexProtocolClass::startUpdate()
{
    const juce::ScopedLock sl (progressLock);

    if (! isThreadRunning())
    {
        uploadProgress = 0.0;
        setProgress (0.0);
        startThread (juce::Thread::Priority::normal);
    }
    else if (uploadProgress == 1.0)
    {
        uploadProgress = 0.0;
        setProgress (0.0);
    }
}

//==============================================================================
void BasicSysexProtocolClass::run()
{
    runLoggingFaults ([this] { endUpdate (sendFile()); });
}

// Every message of the file in turn, each followed by the pause.
BasicSysexProtocolClass::UpdateEnd BasicSysexProtocolClass::sendFile()
{
    const auto* data = image->getData();
    const auto total = image->getSize();

    setStatusText (uploadingText);

    // Check the whole file first: a message that could never be sent would
    // otherwise stop the upload half way, or never let it end.
    if (SysexFile::split (data, total, maxMessageLength, messages) != SysexFile::Problem::none)
        return UpdateEnd::failed;

    double fraction;
    {
        const juce::ScopedLock sl (progressLock);
        fraction = uploadProgress;
    }

    for (size_t index = 0; index < messages.size() && fraction != 1.0; ++index)
    {
        if (threadShouldExit())
            return UpdateEnd::stopped;

        setInterfaceEnabled (false);

        const auto& message = messages[index];
        if (deviceInterface->sendBytes (data + message.offset, message.length) == 0)
            return UpdateEnd::failed;

        clock->sleep (pauseAfterMessageMs);

        // Bytes between messages count as sent with the message after them, and
        // bytes after the last message with the last one.
        const auto sent = index + 1 == messages.size() ? total : message.offset + message.length;
        fraction = sent / (double) total;
        setProgress (fraction);
        setUploadProgress (fraction);
    }

    return threadShouldExit() ? UpdateEnd::stopped : UpdateEnd::completed;
}

void BasicSysexProtocolClass::endUpdate (UpdateEnd end)
{
    switch (end)
    {
        case UpdateEnd::completed:
            setProgress (1.0); // (already there: the last message brought the whole file)
            setStatusText (completedText);
            setInterfaceEnabled (true);
            break;

        case UpdateEnd::failed:
            setUploadProgress (0.0);
            setProgress (0.0);
            setStatusText (errorText);
            setInterfaceEnabled (true);
            break;

        case UpdateEnd::stopped:
            // The program is closing the upload down: nothing more is reported, and
            // the component stays disabled.
            break;
    }
}

void BasicSysexProtocolClass::setUploadProgress (double fraction)
{
    const juce::ScopedLock sl (progressLock);
    uploadProgress = fraction;
}

void BasicSysexProtocolClass::setInterfaceEnabled (bool enabled)
{
    // Given up if this thread is asked to exit while it waits for the lock, so a
    // message thread that waits for this thread never deadlocks with it.
    const ThreadMessageLock lock (this);

    if (lock.lockWasGained())
        deviceInterface->setEnabled (enabled);
}
