// The report descriptor walk fed arbitrary descriptors: it must read nothing
// outside them (the buffer is exactly their size), what it accepts must be
// within the kernel's limits, and items that declare no report change nothing.
//   input: the descriptor
#include "FuzzCheck.h"
#include "interfaces/hid/linux/HidReportDescriptor.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* input, std::size_t size)
{
    const std::vector<std::uint8_t> descriptor (input, input + size);
    const auto* data = size == 0 ? nullptr : descriptor.data();
    const auto lengths = HidReportDescriptor::measure (data, size);

    if (! lengths.has_value())
        return 0;

    // An accepted descriptor opens a collection: at least "A0 C0".
    FUZZ_CHECK (size >= 2);

    for (const auto length : { lengths->input, lengths->output })
        FUZZ_CHECK (length == 0 || (length >= 2 && length <= HidReportDescriptor::maxReportBytes));

    // Items that declare no report change nothing: an empty collection, an empty
    // long item, appended to the accepted descriptor.
    for (const auto& tail : { std::vector<std::uint8_t> { 0xA0, 0xC0 }, std::vector<std::uint8_t> { 0xFE, 0x00, 0x00 } })
    {
        auto longer = descriptor;
        longer.insert (longer.end(), tail.begin(), tail.end());
        const auto same = HidReportDescriptor::measure (longer.data(), longer.size());
        FUZZ_CHECK (same.has_value() && same->input == lengths->input
                    && same->output == lengths->output && same->numbered == lengths->numbered);
    }

    return 0;
}
