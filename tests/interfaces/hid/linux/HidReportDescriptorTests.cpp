// The report descriptor walk: real descriptors (files in
// tests/data/report-descriptors) measured as the HID capabilities count them,
// and malformed ones refused without reading outside the bytes given (run
// under scripts/test --asan to have overreads caught).
//   vendor64: the product's kind, one 64-byte input and output report, no report ids
//   numbered: a mouse on report 1 (3 bytes in), then a vendor collection with
//             report 2 (32 bytes in), report 3 (63 out) and a 200-byte feature report 4, which doesn't count
//   keyboard: the USB boot keyboard, 8 bytes in, 5 LED bits and 3 padding bits out
//   push-pop-long-item: Push and Pop restore the global state, and a long item
//             whose data looks like an Input item is stepped over whole
#include "interfaces/hid/linux/HidReportDescriptor.h"

#include "LinuxTestSupport.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    Bytes descriptorFile (const char* name)
    {
        const auto bytes = LinuxTestSupport::readReportDescriptorFile (name);
        EXPECT_FALSE (bytes.empty()) << "missing fixture " << name;
        return bytes;
    }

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
    const char* file;
    int input, output;
    bool numbered;
    std::size_t wholeFrom, wholeTo; ///< prefix sizes that end between two top-level collections (0, 0: none)
};

void PrintTo (const MeasuredDescriptor& d, std::ostream* os) { *os << d.name; }

class HidReportDescriptorMeasures : public ::testing::TestWithParam<MeasuredDescriptor> {};

TEST_P (HidReportDescriptorMeasures, LongestReportsWithTheIdentifierByte)
{
    const auto& expected = GetParam();
    const auto lengths = measureExact (descriptorFile (expected.file));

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
    const auto bytes = descriptorFile (param.file);
    ASSERT_FALSE (bytes.empty());

    for (std::size_t size = 0; size < bytes.size(); ++size)
        if (size < param.wholeFrom || size > param.wholeTo)
        {
            EXPECT_FALSE (measureExact (bytes.data(), size).has_value()) << "prefix of " << size << " bytes";
        }
}

INSTANTIATE_TEST_SUITE_P (RealDescriptors, HidReportDescriptorMeasures,
                          ::testing::Values (MeasuredDescriptor { "Vendor64", "vendor64", 65, 65, false, 0, 0 },
                                             MeasuredDescriptor { "Numbered", "numbered", 33, 64, true, 52, 57 },
                                             MeasuredDescriptor { "Keyboard", "keyboard", 9, 2, false, 0, 0 },
                                             MeasuredDescriptor { "PushPopLongItem", "push-pop-long-item", 33, 2, false, 0, 0 }),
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
    const auto numbered = descriptorFile ("numbered");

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
    const Bytes seeds[] = { descriptorFile ("vendor64"), descriptorFile ("numbered"),
                            descriptorFile ("keyboard"), descriptorFile ("push-pop-long-item") };

    for (int round = 0; round < 4000; ++round)
    {
        Bytes bytes;

        if (round % 2 == 0)
        {
            bytes = seeds[random.nextInt (4)];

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
