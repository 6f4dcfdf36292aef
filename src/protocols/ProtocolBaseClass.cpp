#include "protocols/ProtocolBaseClass.h"

ProtocolBaseClass::ProtocolBaseClass (InterfaceBaseClass* deviceInterface, FirmwareImage* firmwareImage)
    : juce::Thread ("Protocol Thread"),
      ProgressClass (this),
      interface (deviceInterface),
      image (firmwareImage)
{
    addListener (this);
}

ProtocolBaseClass::~ProtocolBaseClass()
{
    removeListener (this);
}

void ProtocolBaseClass::startUpdate()
{
    if (! isThreadRunning())
    {
        setProgress (0.0);
        startThread (juce::Thread::Priority::low);
    }
    else if (getProgress() == 1.0)
    {
        setProgress (0.0);
    }
}

void ProtocolBaseClass::exitSignalSent()
{
    // The window's close asks the thread to exit without waking it; a protocol
    // waiting out a burn stage would otherwise be killed when it is deleted.
    // An idle thread is left alone: a wake-up kept for it would cut short the
    // first wait of the next update.
    if (isThreadRunning())
        notify();
}
