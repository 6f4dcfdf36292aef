/*
 * Surveys the HID devices the platform lists and says for each whether it is the wanted product
 * and, if so, what keeps it from being used. The survey reads a device's identifiers first and
 * opens only those that match, so other devices are left alone. A failed open and a failed check
 * of the report lengths both end up as the entry's problem, with advice filled in where the
 * backend gave none. The text functions then turn a finished entry into words without touching the
 * device again.
 */
#include "cli/ProductSurvey.h"

#include "interfaces/HIDUSBInterfaceClass.h"
#include "interfaces/hid/HidPlatform.h"

#include <algorithm>

namespace
{
    // Pads to four digits, so 0x5f gives "005f"; longer values can't occur in 16 bits.
    juce::String hex4 (std::uint16_t value)
    {
        return juce::String::toHexString ((int) value).paddedLeft ('0', 4);
    }

    // For a backend that found a problem but had no fix to give.
    juce::String fixFor (DeviceProblem::Kind kind)
    {
        switch (kind)
        {
            case DeviceProblem::Kind::permission:
#if JUCE_WINDOWS
                return DeviceProblem::permissionWhatToDoWindows();
#else
                return DeviceProblem::permissionWhatToDoLinux();
#endif
            case DeviceProblem::Kind::inUse:
                return DeviceProblem::inUseWhatToDo();
            case DeviceProblem::Kind::reportSizes:
            case DeviceProblem::Kind::descriptor:
            case DeviceProblem::Kind::other:
                return "Unplug the M-Deck, plug it in again and try again";
            case DeviceProblem::Kind::none:
                break;
        }

        // Reached for none and for a value outside the enum: no advice.
        return {};
    }
}

std::vector<ProductSurvey::Entry> ProductSurvey::take (HidPlatform& platform, std::uint16_t vendorId, std::uint16_t productId)
{
    std::vector<Entry> entries;
    const auto paths = platform.enumerateDevicePaths();
    // Caps the search at the indices the interface itself can reach: with 130 paths, only 0 to 126
    // are looked at.
    const auto numIndices = std::min ((int) paths.size(), HIDUSBInterfaceClass::lastDeviceIndex + 1);

    for (int index = 0; index < numIndices; ++index)
    {
        Entry entry;
        entry.path = paths[(size_t) index];

        // An empty path gets no entry, so a position in the result need not equal the device
        // index.
        if (entry.path.isEmpty())
            continue;

        entry.identified = platform.getIdentifiersWithoutOpening (entry.path, entry.vendorId, entry.productId);
        // Without the identified test, identifiers that couldn't be read would be compared as if
        // they were real.
        entry.isProduct = entry.identified && entry.vendorId == vendorId && entry.productId == productId;

        if (entry.isProduct)
        {
            // The same checks as the interface's before it takes a product.
            int inputLength = 0, outputLength = 0;

            if (auto device = platform.open (entry.path))
                entry.problem = HIDUSBInterfaceClass::checkReportLengths (*device, entry.path, inputLength, outputLength);
            else
                entry.problem = problemOfFailedOpen (platform, entry.path);

            // Advice that came with the problem is kept; only a gap is filled.
            if (entry.problem.exists() && entry.problem.whatToDo.isEmpty())
                entry.problem.whatToDo = fixFor (entry.problem.kind);
        }

        entries.push_back (entry);
    }

    return entries;
}

DeviceProblem ProductSurvey::problemOfFailedOpen (HidPlatform& platform, const juce::String& path)
{
    // This is the platform's latest failure, so ask right after the failed open, before another
    // one can replace it.
    auto problem = platform.getLastOpenFailure();

    // A failed open must yield a problem: an entry without one would count as usable.
    if (! problem.exists())
        problem = DeviceProblem::make (DeviceProblem::Kind::other, "open", path, "cannot be opened");

    return problem;
}

juce::String ProductSurvey::describe (const Entry& entry)
{
    if (! entry.isProduct)
        return entry.path + "  another HID device"
            + (entry.identified ? " (vendor " + hex4 (entry.vendorId) + ", product " + hex4 (entry.productId) + ")" : juce::String());

    if (! entry.problem.exists())
        return entry.path + "  M-Deck, usable";

    return entry.path + "  M-Deck, not usable: " + entry.problem.toLine();
}

juce::String ProductSurvey::kindName (DeviceProblem::Kind kind)
{
    switch (kind)
    {
        case DeviceProblem::Kind::none:
            return "none";
        case DeviceProblem::Kind::permission:
            return "permission";
        case DeviceProblem::Kind::inUse:
            return "in-use";
        case DeviceProblem::Kind::reportSizes:
            return "report-sizes";
        case DeviceProblem::Kind::descriptor:
            return "descriptor";
        case DeviceProblem::Kind::other:
            return "other";
    }

    return "other";
}
