#pragma once

#include "interfaces/hid/DeviceProblem.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

/** One open HID device, as the platform gives it.

    Rules every backend keeps (written so that overlapped I/O with one event per
    transfer and a hidraw node can both keep them):

    Threads. One thread at a time starts and waits for reads (the interface's I/O
    thread) and one thread at a time starts and waits for writes (the protocol
    thread); the two run at once. getIdentifiers(), getReportLengths(),
    getReportLengthsFailure() and cancel() may be called from any thread at any moment,
    cancel() also while another thread is blocked in a wait. The object is never
    destroyed while another thread is inside one of its calls.

    Reads. There are maxReadSlots slots. startRead() puts a read into a free slot;
    the slot stays busy until startRead() itself or a wait on the slot has
    reported the read completed or failed. A busy slot refuses another start
    (failed) and its read goes on untouched. Reads take the device's input
    reports in the order in which they were started, whichever slot they use, and
    a read completes at once only when every read started before it has
    completed. A completed read's buffer holds the report with its identifier
    byte first (0 for a device without numbered reports).

    Writes. One write at a time: startWrite() while a write is in flight is
    refused and leaves that write alone. The length must be exactly the output
    report length. A write is in flight until startWrite() or waitForWrite() has
    reported it completed or failed.

    Waits. A wait reports completed or failed as soon as the transfer ends, and
    pending when the time-out passes first. A wait for a slot (or a write) that
    has nothing in flight reports failed at once.

    Cancel and hang-up. After cancel() every wait and every new transfer reports
    failed, for good, and waits blocked meanwhile end promptly. When the device
    goes (unplugged), every pending and later transfer fails too, for good;
    input reports that had reached the host before may still complete reads
    first (hidraw keeps them queued, other systems drop them).

    Destruction cancels every pending transfer, waits until the system has let go
    of every read's buffer and closes the device (a write the system still holds may
    end later from the backend's own copy): no startRead() buffer is written after it.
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

    /** Slots run from 0 to maxReadSlots - 1. */
    static constexpr int maxReadSlots = 32;

    /** Both identifiers of the opened device; false if they cannot be read, as
        once a backend that asks the device again notices it has been unplugged.
    */
    virtual bool getIdentifiers (std::uint16_t& vendorId, std::uint16_t& productId) = 0;

    /** The input and output report lengths in bytes, each counting the report
        identifier byte: the lengths that the transfers below take. False if
        opening could not learn them from the device (its report descriptor or
        capabilities could not be read or understood). No length is guessed
        for them, since a wrong one would garble every report; the interface
        refuses such a device.
    */
    virtual bool getReportLengths (int& inputLength, int& outputLength) = 0;

    /** Why opening could not learn the report lengths, as "CALL on PATH: system
        text"; empty when it learnt them.
    */
    virtual juce::String getReportLengthsFailure() const = 0;

    /** Starts the read of one input report into buffer, which holds length bytes,
        at least the input report length, and stays valid until the read ends or
        the device is destroyed. Completed if a report was taken at once, pending
        if the read waits, failed if it cannot start (slot out of range or busy,
        no buffer, a buffer too short, after cancel or hang-up).
    */
    virtual Transfer startRead (int slot, std::uint8_t* buffer, int length) = 0;

    /** Waits up to timeoutMs (0: only looks) for the slot's read. */
    virtual Transfer waitForRead (int slot, int timeoutMs) = 0;

    /** Starts the write of one output report of exactly the output report length,
        report identifier first; the bytes are copied before it returns.
        Completed if it went out at once, pending if it is in flight, failed if it
        cannot start (wrong length, no bytes, a write in flight, after cancel or
        hang-up) or failed at once.
    */
    virtual Transfer startWrite (const std::uint8_t* report, int length) = 0;

    /** Waits up to timeoutMs (0: only looks) for the write in flight. */
    virtual Transfer waitForWrite (int timeoutMs) = 0;

    /** Ends every pending transfer and every one to come (see above). */
    virtual void cancel() = 0;

    /** Why the latest transfer or query on this device failed, in the shape
        "CALL on SUBJECT: system text", where the backend knows; empty otherwise.
        Any thread.
    */
    virtual juce::String getLastFailure() const { return {}; }
};

//==============================================================================
/** The operating system's HID access: enumeration, opening, and arrival and
    removal notifications. A process has one current platform.

    enumerateDevicePaths(), open(), getLastOpenFailure() and
    getIdentifiersWithoutOpening() are called by one thread at a time (the
    interface holds its connection lock around them); setListener() is called
    on the message thread.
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

    /** Opens a device for reading and writing with transfers pending at once;
        nullptr if it cannot be opened, or its identifiers cannot be read (a
        problem of kind descriptor). A device whose report lengths cannot be
        learnt is opened: see getReportLengths().

        One updater per product: while a device stays open, no other process
        (of any user) can open it through this call; such an open fails with a
        problem of kind inUse. The hold goes with the HidDevice (and with its
        process, however that ends).
    */
    virtual std::unique_ptr<HidDevice> open (const juce::String& devicePath) = 0;

    /** Why the latest open() that returned nullptr failed: the failing call, the
        path, the system's words, and the kind of cause with what to do about it
        (describe() gives e.g. "open on /dev/hidraw3: Permission denied").
    */
    virtual DeviceProblem getLastOpenFailure() const = 0;

    /** The USB identifiers of the device at a path, learnt without opening it
        (so also for a device that cannot be opened); false if unknown.
    */
    virtual bool getIdentifiersWithoutOpening (const juce::String& devicePath,
                                               std::uint16_t& vendorId, std::uint16_t& productId) = 0;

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
        REFLASHOR_DEVICE environment variable is "virtual" (saying so on standard
        error, once per process), otherwise the operating system's HID access.
    */
    static std::unique_ptr<HidPlatform> createDefault();
};
