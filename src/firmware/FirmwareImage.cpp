#include "firmware/FirmwareImage.h"

#include "common/ModalAlert.h"

#include <BuildSettings.h>
#include <FirmwareData.h>

static_assert (sizeof (FirmwareData::mdeck_firmware_bin) > 0);

FirmwareImage::FirmwareImage (const juce::String& name, double versionNumber, int revisionNumber)
    : productName (name), version (versionNumber), revision (revisionNumber)
{
}

FirmwareImage::FirmwareImage()
    : FirmwareImage ("MDeck", 3.0, 0)
{
    data = reinterpret_cast<const std::uint8_t*> (FirmwareData::mdeck_firmware_bin);
    size = (std::uint32_t) FirmwareData::mdeck_firmware_binSize;
    jassert (size == BuildSettings::builtInFirmwareSize);
}

FirmwareImage::FirmwareImage (const juce::String& fullPath)
    : FirmwareImage ("", 0.0, 0)
{
    const juce::File file (fullPath);

    if (! file.exists())
    {
        ModalAlert::show (juce::MessageBoxIconType::NoIcon, "File not found",
                          "A firmware file was specified, but it could not be found.\n"
                          " The application will use the build-in firmware version.");
        return;
    }

    productName = file.getFileNameWithoutExtension();

    // The size is a 32-bit count: a file that does not fit is no image at all,
    // never a truncated one.
    if (file.getSize() > (juce::int64) std::numeric_limits<std::uint32_t>::max())
        return;

    // A directory, a file that cannot be read or one that changes while it is read
    // gives no bytes, whatever size the file system reports for it.
    auto block = std::make_unique<juce::MemoryBlock>();

    if (! file.loadFileAsData (*block) || block->isEmpty())
        return;

    ownedBlock = std::move (block);
    data = static_cast<const std::uint8_t*> (ownedBlock->getData());
    size = (std::uint32_t) ownedBlock->getSize();
}

FirmwareImage::~FirmwareImage() = default;
