#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

/** One open HID device, as the platform gives it.

    Reads go through numbered slots: the caller starts a read into a slot's
    buffer and later waits for that slot. Reads complete in the order in which
    they were started; a read that completes at once must not overtake one that
    is still pending. One write is in flight at a time. Destroying the object
    cancels every pending transfer and closes the device.

    All operations may be called from the interface's I/O thread (reads) and
    the protocol thread (writes) at once, and getIdentifiers() and cancel() from
    the message thread meanwhile; the object is never destroyed while any of
    them is using it.
*/
class HidDevice
{
public:
    virtual ~HidDevice() = default;

    /** How a transfer stands. */
    enum class Transfer
    {
        completed,  ///< done; for a read, the buffer holds one report
        pending,    ///< not done yet (or not within the time-out)
        failed      ///< will never complete; for a read, the buffer holds nothing
    };

    /** Both identifiers of the opened device; false if they cannot be read, as
        once the device has been unplugged.
    */
    virtual bool getIdentifiers (std::uint16_t& vendorId, std::uint16_t& productId) = 0;

    /** The input and output report lengths in bytes, each counting the report
        identifier byte; false if they cannot be read.
    */
    virtual bool getReportLengths (int& inputLength, int& outputLength) = 0;

    /** Starts the read of one input report of `length` bytes into buffer, which
        stays valid until the read ends. The report identifier byte comes first.
    */
    virtual Transfer startRead (int slot, std::uint8_t* buffer, int length) = 0;

    /** Waits up to timeoutMs for the slot's read. */
    virtual Transfer waitForRead (int slot, int timeoutMs) = 0;

    /** Starts the write of one output report (report identifier first). */
    virtual Transfer startWrite (const std::uint8_t* report, int length) = 0;

    /** Waits up to timeoutMs for the write in progress. */
    virtual Transfer waitForWrite (int timeoutMs) = 0;

    /** Ends every pending transfer; their waits report failed from then on. */
    virtual void cancel() = 0;
};

//==============================================================================
/** The operating system's HID access: enumeration, opening, and arrival and
    removal notifications. A process has one current platform.
*/
class HidPlatform
{
public:
    virtual ~HidPlatform() = default;

    /** Told of device arrivals and removals, always on the message thread.
        Which device a notification concerns is not said.
    */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void hidDeviceArrived() = 0;
        virtual void hidDeviceRemoved() = 0;
    };

    //==============================================================================
    /** A snapshot of the present HID interfaces by index: each entry is a device
        path that open() accepts, or an empty string where the index has no
        interface.
    */
    virtual std::vector<juce::String> enumerateDevicePaths() = 0;

    /** Opens a device for shared reading and writing with transfers pending at
        once; nullptr if it cannot be opened.
    */
    virtual std::unique_ptr<HidDevice> open (const juce::String& devicePath) = 0;

    /** Sets the one listener (nullptr for none). Notifications start once a
        listener is set; none reaches a listener after it has been replaced.
    */
    virtual void setListener (Listener* listener) = 0;

    //==============================================================================
    /** The process's current platform; created on first use with createDefault(). */
    static HidPlatform& getCurrent();

    /** Replaces the current platform (tests, and the app at start). Returns the old one. */
    static std::unique_ptr<HidPlatform> setCurrent (std::unique_ptr<HidPlatform> platform);

    /** The platform this process should use: the virtual M-Deck when the
        REFLASHOR_DEVICE environment variable is "virtual", otherwise the
        operating system's HID access.
    */
    static std::unique_ptr<HidPlatform> createDefault();
};
