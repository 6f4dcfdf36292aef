#include "protocols/ProtocolBaseClass.h"

ProtocolBaseClass::ProtocolBaseClass (InterfaceBaseClass* deviceInterface, FirmwareImage* firmwareImage)
    : juce::Thread ("Protocol Thread"),
      ProgressClass (this),
      interface (deviceInterface),
      image (firmwareImage)
{
}

ProtocolBaseClass::~ProtocolBaseClass() = default;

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
