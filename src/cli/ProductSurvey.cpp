#include "cli/ProductSurvey.h"

#include "interfaces/HIDUSBInterfaceClass.h"
#include "interfaces/hid/HidPlatform.h"

#include <algorithm>

namespace
{
    juce::String hex4 (std::uint16_t value)
    {
        return juce::String::toHexString ((int) value).paddedLeft ('0', 4);
    }

    juce::String fixFor (DeviceProblem::Kind kind)
    {
        switch (kind)
        {
            case DeviceProblem::Kind::permission:
#if JUCE_LINUX
                return "Install the updater's udev rule (69-reflashor.rules, which the package installs), then unplug the M-Deck and plug it in again";
#else
                return "Ask the computer's administrator for access to the M-Deck";
#endif
            case DeviceProblem::Kind::inUse:
                return "Another updater is using this M-Deck: let it finish or close it, then try again";
            case DeviceProblem::Kind::reportSizes:
                return "This device answers with the M-Deck's identifiers but is not one the updater can use";
            case DeviceProblem::Kind::descriptor:
            case DeviceProblem::Kind::other:
                return "Unplug the M-Deck, plug it in again and try again";
            case DeviceProblem::Kind::none:
                break;
        }

        return {};
    }
}

std::vector<ProductSurvey::Entry> ProductSurvey::take (HidPlatform& platform, std::uint16_t vendorId, std::uint16_t productId)
{
    std::vector<Entry> entries;
    const auto paths = platform.enumerateDevicePaths();
    const auto numIndices = std::min ((int) paths.size(), HIDUSBInterfaceClass::lastDeviceIndex + 1);

    for (int index = 0; index < numIndices; ++index)
    {
        Entry entry;
        entry.path = paths[(size_t) index];

        if (entry.path.isEmpty())
            continue;

        entry.identified = platform.getIdentifiersWithoutOpening (entry.path, entry.vendorId, entry.productId);
        entry.isProduct = entry.identified && entry.vendorId == vendorId && entry.productId == productId;

        if (entry.isProduct)
        {
            if (auto device = platform.open (entry.path))
            {
                // The same checks as the interface's before it takes a product.
                int inputLength = 0, outputLength = 0;
                const auto maxLength = HIDUSBInterfaceClass::reportLength;

                if (! device->getReportLengths (inputLength, outputLength))
                    entry.problem = { DeviceProblem::Kind::descriptor, "report lengths", entry.path, "cannot be read", {} };
                else if (inputLength < 2 || outputLength < 2 || inputLength > maxLength || outputLength > maxLength)
                    entry.problem = { DeviceProblem::Kind::reportSizes, "report lengths", entry.path, juce::String (inputLength) + "-byte input and " + juce::String (outputLength) + "-byte output reports don't fit " + juce::String (maxLength) + "-byte reports", {} };
            }
            else
            {
                entry.problem = problemOfFailedOpen (platform, entry.path);
            }

            if (entry.problem.exists() && entry.problem.whatToDo.isEmpty())
                entry.problem.whatToDo = fixFor (entry.problem.kind);
        }

        entries.push_back (entry);
    }

    return entries;
}

DeviceProblem ProductSurvey::problemOfFailedOpen (HidPlatform& platform, const juce::String& path)
{
    // The platform tells its failure as "CALL PATH: system text".
    const auto failure = platform.getLastOpenFailure();
    DeviceProblem problem { DeviceProblem::Kind::other, "open", path, failure.fromFirstOccurrenceOf (": ", false, false), {} };

    if (problem.systemText.isEmpty())
        problem.systemText = failure.isNotEmpty() ? failure : juce::String ("cannot be opened");

    const auto text = problem.systemText.toLowerCase();

    if (text.contains ("permission") || text.contains ("access is denied"))
        problem.kind = DeviceProblem::Kind::permission;
    else if (text.contains ("busy") || text.contains ("held by another") || text.contains ("in use") || text.contains ("sharing violation"))
        problem.kind = DeviceProblem::Kind::inUse;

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
