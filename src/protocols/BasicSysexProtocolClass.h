#pragma once

#include "protocols/OstrelTime.h"
#include "protocols/ProtocolBaseClass.h"
#include "protocols/SysexFile.h"

#include <vector>

/** Sends a firmware file of ready-made SysEx messages, one sendBytes call per
    message, unchanged and in place, with 300 ms after each.

    The file is checked whole before anything is sent; a file that cannot be
    sent completely is refused with the error status. Any exception is a fault,
    logged and left to escape the thread body.

    OstrelTime stays a base so the class keeps the shape of the maker's other
    SysEx updaters; nothing here uses it: the upload paces itself through the
    protocol clock.
*/
class BasicSysexProtocolClass : public ProtocolBaseClass,
                                public OstrelTime
{
public:
    BasicSysexProtocolClass (InterfaceBaseClass* deviceInterface, FirmwareImage* image);

    /** Asks the thread to stop and waits for it up to 2000 ms. */
    ~BasicSysexProtocolClass() override;

    /** One whole upload. */
    void run() override;

    /** Starts an upload at normal priority on an idle protocol; on a running one
        only resets a completed upload's progress.
    */
    void startUpdate() override;

    /** The longest message that one sendBytes call of the USB interface carries. */
    static constexpr std::uint32_t maxMessageLength = 999;

private:
    //==============================================================================
    UpdateEnd sendFile();
    void endUpdate (UpdateEnd end);
    void setUploadProgress (double fraction);
    void setInterfaceEnabled (bool enabled);

    double uploadProgress = 0.0;
    juce::CriticalSection progressLock;
    std::vector<SysexFile::Message> messages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicSysexProtocolClass)
};
