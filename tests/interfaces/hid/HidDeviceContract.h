#pragma once

#include "interfaces/hid/HidPlatform.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

/** The product's end of a device under test: what the contract cases need to
    do from the far side of the wire. A backend without one (only the system's
    own devices to open) gives none, and the cases that need it are skipped.
*/
class HidDevicePeer
{
public:
    using Bytes = std::vector<std::uint8_t>;

    virtual ~HidDevicePeer() = default;

    /** Sends one input report with identifier 0 and this payload, which is the
        input report length less one byte long. False if it could not be sent.
    */
    virtual bool sendInputReport (const Bytes& payload) = 0;

    /** Waits (within a generous bound) until count output reports have arrived
        since the last call, and returns them, identifier byte first.
    */
    virtual std::vector<Bytes> takeOutputReports (std::size_t count) = 0;

    /** From now on the device takes no output report, so writes stay pending
        (for some backends only once the system's buffers are full).
    */
    virtual void stallWrites() = 0;

    /** Unplugs the device. */
    virtual void hangUp() = 0;

    /** Whether the host still holds the device open. */
    virtual bool isOpenOnHost() = 0;
};

/** A device opened for one case, what it should say of itself, and its peer. */
struct HidDeviceUnderTest
{
    std::shared_ptr<void> keptAlive;        ///< whatever device and peer rely on; goes last
    std::unique_ptr<HidDevicePeer> peer;     ///< nullptr where the backend has none
    std::unique_ptr<HidDevice> device;
    std::uint16_t vendorId = 0, productId = 0;
    int inputLength = 0, outputLength = 0;
};

/** One backend as the contract suite runs it. */
struct HidBackend
{
    std::string name;
    std::function<HidDeviceUnderTest()> open;                   ///< a fresh device for each case
    std::function<std::unique_ptr<HidPlatform>()> makePlatform; ///< for the cases about paths
    juce::String absentPath;                                    ///< a path where no device is
};

inline void PrintTo (const HidBackend& backend, std::ostream* os) { *os << backend.name; }

/** Runs the HidDevice contract cases against the backend it is instantiated
    with: each backend's test file adds one line,
        INSTANTIATE_TEST_SUITE_P (Name, HidDeviceContract, ::testing::Values (backend), HidDeviceContract::name);
*/
class HidDeviceContract : public ::testing::TestWithParam<HidBackend>
{
public:
    static std::string name (const ::testing::TestParamInfo<HidBackend>& info) { return info.param.name; }
};
