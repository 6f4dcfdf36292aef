/*
 * Works out the longest input and output report from a raw HID report descriptor in one forward
 * pass. Each item is decoded into a type, a tag and a value; global items update the current field
 * size, field count and report identifier, and input or output items add size times count to the
 * total of that identifier. Push and pop save and restore the global values. A limit exceeded or a
 * truncated item ends the walk with no result, and the totals become byte lengths only at the end.
 */
#include "interfaces/hid/linux/HidReportDescriptor.h"

#include <algorithm>
#include <array>

namespace
{
    // Limits of the kernel's HID parser: a descriptor beyond them never gets a
    // hidraw node, so nothing sensible lies beyond them.
    constexpr std::size_t globalStackDepth = 4;
    constexpr std::uint32_t maxReportSize = 256;    // bits of one field
    constexpr std::uint32_t maxReportCount = 12288; // fields of one item
    // One byte is set aside for the identifier, which leaves 16383 * 8 = 131064 bits of data.
    constexpr std::uint64_t maxReportBits = (HidReportDescriptor::maxReportBytes - 1) * 8;

    constexpr std::uint8_t longItemPrefix = 0xfe;

    enum ItemType
    {
        mainItem = 0,
        globalItem = 1
    };

    enum MainTag
    {
        inputTag = 0x8,
        outputTag = 0x9,
        collectionTag = 0xa,
        endCollectionTag = 0xc
    };

    enum GlobalTag
    {
        lastDescriptiveGlobalTag = 0x6, // usage page, logical and physical extents, unit
        reportSizeTag = 0x7,
        reportIdTag = 0x8,
        reportCountTag = 0x9,
        pushTag = 0xa,
        popTag = 0xb
    };

    struct GlobalState
    {
        std::uint32_t reportSize = 0;
        std::uint32_t reportCount = 0;
        std::uint32_t reportId = 0;
    };

    /** Bits declared so far per report identifier (0 for unnumbered reports). */
    struct ReportBits
    {
        // Indexed directly by report identifier, which is in bounds because the walk accepts no
        // identifier above 255.
        std::array<std::uint64_t, 256> bits {};

        // False once the report is too long. One item adds at most 256 * 12288 bits and the walk
        // stops at the first refusal, so the sum can't overflow.
        bool add (std::uint32_t reportId, std::uint64_t moreBits)
        {
            bits[reportId] += moreBits;
            return bits[reportId] <= maxReportBits;
        }

        // Rounds up to whole bytes and adds the identifier byte: 12 bits give 2 + 1 = 3. A report
        // with no bits counts as absent, so it gives 0 and not 1.
        int longestInBytes() const
        {
            std::uint64_t longest = 0;

            for (auto b : bits)
                longest = std::max (longest, b);

            return longest == 0 ? 0 : (int) ((longest + 7) / 8) + 1;
        }
    };
}

std::optional<HidReportDescriptor::Lengths> HidReportDescriptor::measure (const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr && size != 0)
        return std::nullopt;

    ReportBits input, output;
    GlobalState global;
    std::array<GlobalState, globalStackDepth> stack;
    std::size_t stackUsed = 0;
    std::size_t openCollections = 0;
    bool anyCollection = false;
    bool numbered = false;

    std::size_t position = 0;

    while (position < size)
    {
        const auto prefix = data[position++];

        if (prefix == longItemPrefix)
        {
            // No long item is defined; skip it whole: data size, tag, data.
            if (size - position < 2)
                return std::nullopt;

            const std::size_t dataSize = data[position];
            position += 2;

            if (size - position < dataSize)
                return std::nullopt;

            position += dataSize;
            continue;
        }

        // The low two bits of the prefix are a code, not a count: code 3 means four bytes.
        static constexpr std::size_t dataSizes[] = { 0, 1, 2, 4 };
        const auto dataSize = dataSizes[prefix & 0x3];

        if (size - position < dataSize)
            return std::nullopt;

        std::uint32_t value = 0;

        // Data bytes come least significant first, so 0x34 0x12 gives 0x1234; an item without data
        // has the value 0.
        for (std::size_t i = 0; i < dataSize; ++i)
            value |= (std::uint32_t) data[position + i] << (8 * i);

        position += dataSize;

        // For example, prefix 0x75 is tag 7, type 1 and one data byte: a report size item.
        const int type = (prefix >> 2) & 0x3;
        const int tag = prefix >> 4;

        if (type == mainItem)
        {
            // Sizes and counts persist between items. With size 8 and count 64 an input item adds
            // 512 bits, which alone makes a 65 byte report.
            const auto bits = (std::uint64_t) global.reportSize * global.reportCount;

            switch (tag)
            {
                case inputTag:
                    if (! input.add (global.reportId, bits))
                        return std::nullopt;
                    break;

                case outputTag:
                    if (! output.add (global.reportId, bits))
                        return std::nullopt;
                    break;

                case collectionTag:
                    ++openCollections;
                    anyCollection = true;
                    break;

                case endCollectionTag:
                    // Checked before the decrement, since the unsigned counter would wrap below
                    // zero.
                    if (openCollections == 0)
                        return std::nullopt;
                    --openCollections;
                    break;

                default: // feature reports and reserved tags don't count
                    break;
            }
        }
        else if (type == globalItem)
        {
            switch (tag)
            {
                case reportSizeTag:
                    if (value > maxReportSize)
                        return std::nullopt;
                    global.reportSize = value;
                    break;

                case reportIdTag:
                    // Identifier 0 stands for unnumbered reports in the totals, so a descriptor
                    // may not claim it.
                    if (value == 0 || value > 255)
                        return std::nullopt;
                    global.reportId = value;
                    numbered = true;
                    break;

                case reportCountTag:
                    if (value > maxReportCount)
                        return std::nullopt;
                    global.reportCount = value;
                    break;

                case pushTag:
                    if (stackUsed == stack.size())
                        return std::nullopt;
                    // Saves a copy and leaves the current values in force; a pop brings back all
                    // three together, the report identifier included.
                    stack[stackUsed++] = global;
                    break;

                case popTag:
                    if (stackUsed == 0)
                        return std::nullopt;
                    global = stack[--stackUsed];
                    break;

                default:
                    if (tag > lastDescriptiveGlobalTag)
                        return std::nullopt; // reserved: the kernel refuses these too
                    break;
            }
        }
        // Local and reserved items say nothing about report layout.
    }

    // Every report belongs to an application collection; a descriptor without
    // one (an empty one too) describes no device.
    if (openCollections != 0 || ! anyCollection)
        return std::nullopt;

    return Lengths { input.longestInBytes(), output.longestInBytes(), numbered };
}
