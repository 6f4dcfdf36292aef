#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

/** Measures the reports that a HID report descriptor declares.

    The lengths count the report identifier byte, which is counted (as 0) even
    for a device that numbers none of its reports, so that they match the
    report lengths of the HID capabilities on other systems.

    The walk is written for hostile input: it reads no byte outside the given
    range and refuses a descriptor that is truncated or malformed (with the
    limits the kernel's own parser applies) or that declares no collection.
*/
class HidReportDescriptor
{
public:
    /** What the walk learns of a descriptor. */
    struct Lengths
    {
        int input = 0;         ///< longest input report in bytes with its identifier byte; 0 if none
        int output = 0;        ///< longest output report in bytes with its identifier byte; 0 if none
        bool numbered = false; ///< the reports carry a report identifier
    };

    /** The longest input and output reports of the size bytes at data;
        nothing if the descriptor is truncated or malformed.
    */
    static std::optional<Lengths> measure (const std::uint8_t* data, std::size_t size);

    /** The longest report the kernel accepts, identifier byte included. */
    static constexpr int maxReportBytes = 16384;

private:
    HidReportDescriptor() = delete;
};
