#include "protocols/ProtocolBaseClass.h"

#include "common/Diagnostics.h"
#include "common/NativeTiming.h"

ProtocolBaseClass::ProtocolBaseClass (InterfaceBaseClass* interfaceToUse, FirmwareImage* imageToSend)
    : juce::Thread ("Protocol Thread"),
      ProgressClass (this),
      deviceInterface (interfaceToUse),
      image (imageToSend)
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

void ProtocolBaseClass::runLoggingFaults (const std::function<void()>& update)
{
    try
    {
        update();
    }
    catch (const std::exception& e)
    {
        Diagnostics::write (juce::String ("Protocol Thread: the update ended on an unexpected exception: ") + e.what());
        throw;
    }
    catch (...)
    {
        Diagnostics::write ("Protocol Thread: the update ended on an unexpected exception of unknown type");
        throw;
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

void ProtocolBaseClass::raiseToHighPriority()
{
    jassert (getCurrentThread() == this);

    if (! NativeTiming::raiseCurrentThreadToHighPriority())
        setPriority (juce::Thread::Priority::high);
}
