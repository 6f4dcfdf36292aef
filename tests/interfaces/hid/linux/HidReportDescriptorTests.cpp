// The report descriptor walk: real descriptors measured as the HID
// capabilities count them, and malformed ones refused without reading outside
// the bytes given (run under scripts/test --asan to have overreads caught).
#include "interfaces/hid/linux/HidReportDescriptor.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // A vendor-defined device with one 64-byte input and one 64-byte output
    // report and no report identifiers: the updater's product looks like this.
    const Bytes vendor64 {
        0x06, 0x00, 0xff,       // Usage Page (vendor)
        0x09, 0x01,             // Usage
        0xa1, 0x01,             // Collection (Application)
        0x15, 0x00,             //   Logical Minimum (0)
        0x26, 0xff, 0x00,       //   Logical Maximum (255)
        0x75, 0x08,             //   Report Size (8)
        0x95, 0x40,             //   Report Count (64)
        0x09, 0x01,             //   Usage
        0x81, 0x02,             //   Input (Data, Variable, Absolute)
        0x95, 0x40,             //   Report Count (64)
        0x09, 0x01,             //   Usage
        0x91, 0x02,             //   Output (Data, Variable, Absolute)
        0xc0                    // End Collection
    };

    // A mouse on report 1 (3 bytes in) and a vendor collection with report 2
    // (32 bytes in), report 3 (63 bytes out) and a 200-byte feature report 4,
    // which must not count.
    const Bytes numbered {
        0x05, 0x01, 0x09, 0x02, 0xa1, 0x01,     // Generic Desktop, Mouse, Collection (Application)
        0x85, 0x01,                             //   Report ID (1)
        0x09, 0x01, 0xa1, 0x00,                 //   Pointer, Collection (Physical)
        0x05, 0x09, 0x19, 0x01, 0x29, 0x03,     //     Buttons 1 to 3
        0x15, 0x00, 0x25, 0x01,                 //     Logical 0 to 1
        0x95, 0x03, 0x75, 0x01, 0x81, 0x02,     //     3 x 1 bit Input
        0x95, 0x01, 0x75, 0x05, 0x81, 0x03,     //     1 x 5 bits Input (Constant)
        0x05, 0x01, 0x09, 0x30, 0x09, 0x31,     //     X, Y
        0x15, 0x81, 0x25, 0x7f,                 //     Logical -127 to 127
        0x75, 0x08, 0x95, 0x02, 0x81, 0x06,     //     2 x 8 bits Input (Relative)
        0xc0,                                   //   End Collection
        0xc0,                                   // End Collection
        0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01,
        0x85, 0x02, 0x15, 0x00, 0x26, 0xff, 0x00,
        0x75, 0x08, 0x95, 0x20, 0x09, 0x01, 0x81, 0x02,  // report 2: 32 x 8 bits Input
        0x85, 0x03, 0x95, 0x3f, 0x09, 0x01, 0x91, 0x02,  // report 3: 63 x 8 bits Output
        0x85, 0x04, 0x96, 0xc8, 0x00, 0x09, 0x01, 0xb1, 0x02, // report 4: 200 x 8 bits Feature
        0xc0
    };

    // The standard USB boot keyboard: 8 bytes in, 5 LED bits plus
    // 3 padding bits out.
    const Bytes keyboard {
        0x05, 0x01, 0x09, 0x06, 0xa1, 0x01,
        0x05, 0x07, 0x19, 0xe0, 0x29, 0xe7, 0x15, 0x00, 0x25, 0x01,
        0x75, 0x01, 0x95, 0x08, 0x81, 0x02,     // modifiers
        0x95, 0x01, 0x75, 0x08, 0x81, 0x01,     // reserved byte
        0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, // LEDs
        0x95, 0x01, 0x75, 0x03, 0x91, 0x01,     // LED padding
        0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,
        0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, // key array
        0xc0
    };

    // Push and Pop restore the global state, and a long item is stepped over whole.
    const Bytes pushPopLongItem {
        0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01,
        0x75, 0x08, 0x95, 0x10,                 // 16 x 8 bits
        0xa4,                                   // Push
        0x75, 0x01, 0x95, 0x01, 0x91, 0x02,     //   1 x 1 bit Output
        0xb4,                                   // Pop: 16 x 8 bits again
        0x81, 0x02,                             // Input, 16 bytes
        0xfe, 0x02, 0x10, 0x81, 0x02,           // long item whose data looks like an Input item
        0x81, 0x02,                             // Input, 16 more bytes
        0xc0
    };

    /** Measures a copy in a heap block of exactly the descriptor's size. */
    std::optional<HidReportDescriptor::Lengths> measureExact (const std::uint8_t* data, std::size_t size)
    {
        std::unique_ptr<std::uint8_t[]> copy (new std::uint8_t[size]);
        std::copy (data, data + size, copy.get());
        return HidReportDescriptor::measure (copy.get(), size);
    }

    std::optional<HidReportDescriptor::Lengths> measureExact (const Bytes& bytes)
    {
        return measureExact (bytes.data(), bytes.size());
    }
}

//==============================================================================
struct MeasuredDescriptor
{
    const char* name;
    const Bytes* bytes;
    int input, output;
    bool numbered;
    std::size_t wholeFrom, wholeTo; ///< prefix sizes that end between two top-level collections (0, 0: none)
};

void PrintTo (const MeasuredDescriptor& d, std::ostream* os) { *os << d.name; }

class HidReportDescriptorMeasures : public ::testing::TestWithParam<MeasuredDescriptor> {};

TEST_P (HidReportDescriptorMeasures, LongestReportsWithTheIdentifierByte)
{
    const auto& expected = GetParam();
    const auto lengths = measureExact (*expected.bytes);

    ASSERT_TRUE (lengths.has_value());
    EXPECT_EQ (lengths->input, expected.input);
    EXPECT_EQ (lengths->output, expected.output);
    EXPECT_EQ (lengths->numbered, expected.numbered);
}

TEST_P (HidReportDescriptorMeasures, EveryTruncationIsRefused)
{
    // Each of these ends with End Collection, so a shorter prefix cuts an item
    // or leaves a collection open, unless it ends between two top-level collections.
    const auto& param = GetParam();
    const auto& bytes = *param.bytes;

    for (std::size_t size = 0; size < bytes.size(); ++size)
        if (size < param.wholeFrom || size > param.wholeTo)
        {
            EXPECT_FALSE (measureExact (bytes.data(), size).has_value()) << "prefix of " << size << " bytes";
        }
}

INSTANTIATE_TEST_SUITE_P (RealDescriptors, HidReportDescriptorMeasures,
                          ::testing::Values (MeasuredDescriptor { "Vendor64", &vendor64, 65, 65, false, 0, 0 },
                                             MeasuredDescriptor { "Numbered", &numbered, 33, 64, true, 52, 57 },
                                             MeasuredDescriptor { "Keyboard", &keyboard, 9, 2, false, 0, 0 },
                                             MeasuredDescriptor { "PushPopLongItem", &pushPopLongItem, 33, 2, false, 0, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct MalformedDescriptor
{
    const char* name;
    Bytes bytes;
};

void PrintTo (const MalformedDescriptor& d, std::ostream* os) { *os << d.name; }

class HidReportDescriptorRefuses : public ::testing::TestWithParam<MalformedDescriptor> {};

TEST_P (HidReportDescriptorRefuses, MalformedDescriptor)
{
    EXPECT_FALSE (measureExact (GetParam().bytes).has_value());
}

INSTANTIATE_TEST_SUITE_P (Malformed, HidReportDescriptorRefuses,
                          ::testing::Values (
                              MalformedDescriptor { "ItemDataPastTheEnd",       { 0xa1, 0x01, 0x75 } },
                              MalformedDescriptor { "FourByteItemCutShort",     { 0x27, 0x01, 0x02 } },
                              MalformedDescriptor { "LongItemHeaderCutShort",   { 0xfe, 0x05 } },
                              MalformedDescriptor { "LongItemDataPastTheEnd",   { 0xfe, 0x05, 0x10, 0x01, 0x02 } },
                              MalformedDescriptor { "PopWithoutPush",           { 0xb4 } },
                              MalformedDescriptor { "PushBeyondTheStack",       { 0xa4, 0xa4, 0xa4, 0xa4, 0xa4 } },
                              MalformedDescriptor { "ReportIdZero",             { 0x85, 0x00 } },
                              MalformedDescriptor { "ReportIdAbove255",         { 0x86, 0x00, 0x01 } },
                              MalformedDescriptor { "ReportSizeAbove256",       { 0x76, 0x01, 0x01 } },
                              MalformedDescriptor { "ReportCountAbove12288",    { 0x96, 0x01, 0x30 } },
                              MalformedDescriptor { "ReportLongerThan16KB",     { 0x75, 0x80, 0x96, 0x00, 0x04, 0x81, 0x02 } },
                              MalformedDescriptor { "ReportGrowsPast16KB",      { 0xa1, 0x01, 0x75, 0x80, 0x96, 0xff, 0x03, 0x81, 0x02, 0x75, 0x08, 0x95, 0x10, 0x81, 0x02, 0xc0 } },
                              MalformedDescriptor { "EndCollectionWithoutOpen", { 0xc0 } },
                              MalformedDescriptor { "CollectionLeftOpen",       { 0xa1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02 } },
                              MalformedDescriptor { "ReservedGlobalTag",        { 0xc5, 0x00 } },
                              MalformedDescriptor { "NoCollection",             { 0x75, 0x08, 0x95, 0x01, 0x81, 0x02 } },
                              MalformedDescriptor { "Empty",                    {} }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (HidReportDescriptor, AWholeTopLevelCollectionStandsAlone)
{
    // The mouse collection alone, with or without the global items that follow
    // it: report 1, three bytes in, nothing out.
    for (std::size_t size : { 52, 55, 57 })
    {
        const auto mouseOnly = measureExact (numbered.data(), size);

        ASSERT_TRUE (mouseOnly.has_value()) << size;
        EXPECT_EQ (mouseOnly->input, 4);
        EXPECT_EQ (mouseOnly->output, 0);
        EXPECT_TRUE (mouseOnly->numbered);
    }
}

TEST (HidReportDescriptor, AcceptsTheLargestReportTheKernelAllows)
{
    // 16383 data bytes (1023 x 128 bits and 15 x 8 bits) plus the identifier
    // byte: the limit exactly; one byte more is refused (ReportGrowsPast16KB).
    const Bytes largest { 0xa1, 0x01, 0x75, 0x80, 0x96, 0xff, 0x03, 0x81, 0x02, 0x75, 0x08, 0x95, 0x0f, 0x81, 0x02, 0xc0 };
    const auto lengths = measureExact (largest);

    ASSERT_TRUE (lengths.has_value());
    EXPECT_EQ (lengths->input, HidReportDescriptor::maxReportBytes);
}

TEST (HidReportDescriptor, NoDataIsRefused)
{
    EXPECT_FALSE (HidReportDescriptor::measure (nullptr, 4).has_value());
    EXPECT_FALSE (HidReportDescriptor::measure (nullptr, 0).has_value());
}

TEST (HidReportDescriptor, RandomBytesNeverYieldImpossibleLengths)
{
    // A deterministic stand-in for the fuzz target: mutated real descriptors
    // and plain noise, each in a block of exactly its size.
    juce::Random random (20240611);
    const Bytes* seeds[] = { &vendor64, &numbered, &keyboard, &pushPopLongItem };

    for (int round = 0; round < 4000; ++round)
    {
        Bytes bytes;

        if (round % 2 == 0)
        {
            bytes = *seeds[random.nextInt (4)];

            for (int flips = 1 + random.nextInt (4); --flips >= 0;)
                bytes[(std::size_t) random.nextInt ((int) bytes.size())] = (std::uint8_t) random.nextInt (256);

            bytes.resize ((std::size_t) random.nextInt ((int) bytes.size() + 1));
        }
        else
        {
            bytes.resize ((std::size_t) random.nextInt (48));

            for (auto& b : bytes)
                b = (std::uint8_t) random.nextInt (256);
        }

        if (const auto lengths = measureExact (bytes))
        {
            EXPECT_GE (lengths->input, 0);
            EXPECT_LE (lengths->input, HidReportDescriptor::maxReportBytes);
            EXPECT_GE (lengths->output, 0);
            EXPECT_LE (lengths->output, HidReportDescriptor::maxReportBytes);
        }
    }
}
