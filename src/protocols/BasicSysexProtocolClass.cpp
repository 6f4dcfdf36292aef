#include "protocols/BasicSysexProtocolClass.h"

#include "firmware/FirmwareImage.h"
#include "interfaces/InterfaceBaseClass.h"

BasicSysexProtocolClass::BasicSysexProtocolClass (InterfaceBaseClass* deviceInterface, FirmwareImage* firmwareImage)
    : ProtocolBaseClass (deviceInterface, firmwareImage)
{
}

BasicSysexProtocolClass::~BasicSysexProtocolClass()
{
    stopThread (2000);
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

void BasicSysexProtocolClass::run()
{
    const auto* data = image->getData();
    const auto total = image->getSize();
    imagePosition = data;

    setStatusText ("Uploading firmware");

    // Check the whole file first: a message that could never be sent would
    // otherwise stop the upload half way, or never let it end.
    if (SysexFile::split (data, total, maxMessageLength, messages) != SysexFile::Problem::none)
    {
        fail();
        return;
    }

    double fraction;
    {
        const juce::ScopedLock sl (progressLock);
        fraction = uploadProgress;
    }

    for (size_t index = 0; index < messages.size() && fraction != 1.0; ++index)
    {
        if (threadShouldExit())
            return; // the component stays disabled; the program is closing the upload down

        setInterfaceEnabled (false);

        const auto& message = messages[index];
        imagePosition = data + message.offset + message.length;

        if (interface->sendBytes (data + message.offset, message.length) == 0)
        {
            fail();
            setInterfaceEnabled (true);
            return;
        }

        clock->sleep (300);

        // Bytes between messages count as sent with the message after them, and
        // bytes after the last message with the last one.
        const auto sent = index + 1 == messages.size() ? total : message.offset + message.length;
        fraction = sent / (double) total;
        setProgress (fraction);

        const juce::ScopedLock sl (progressLock);
        uploadProgress = fraction;
    }

    if (threadShouldExit())
        return;

    setStatusText ("Update completed");
    imagePosition = data;
    setInterfaceEnabled (true);
}

void BasicSysexProtocolClass::fail()
{
    {
        const juce::ScopedLock sl (progressLock);
        uploadProgress = 0.0;
    }

    setProgress (0.0);
    setStatusText ("Error during update - please try again");
}

void BasicSysexProtocolClass::setInterfaceEnabled (bool enabled)
{
    // Given up if this thread is asked to exit while it waits for the lock, so a
    // message thread that waits for this thread never deadlocks with it.
    const juce::MessageManagerLock lock (this);

    if (lock.lockWasGained())
        interface->setEnabled (enabled);
}
