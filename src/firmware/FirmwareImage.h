#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

/** The firmware to send: its bytes, product name, version and revision.

    The built-in image references the program's constant data in place; a file
    image holds the whole file in a memory block of its own. The bytes never
    change after construction.
*/
class FirmwareImage
{
public:
    /** An image without bytes. */
    FirmwareImage (const juce::String& productName, double version, int revision);

    /** The image built into the program: "MDeck", version 3.0, revision 0. */
    FirmwareImage();

    /** Reads the whole file at fullPath. A missing file shows the "File not found"
        alert and leaves the image without bytes; an empty or unreadable file, a
        directory, or a file too large for a 32-bit size leaves it without bytes
        (size 0) silently.
    */
    explicit FirmwareImage (const juce::String& fullPath);

    ~FirmwareImage();

    //==============================================================================
    /** The first byte, or nullptr while the image has no bytes. */
    const std::uint8_t* getData() const noexcept      { return data; }

    /** The number of bytes at getData(). */
    std::uint32_t getSize() const noexcept            { return size; }

    juce::String getProductName() const               { return productName; }
    void setProductName (const juce::String& name)    { productName = name; }

    double getVersion() const noexcept                { return version; }

    /** 0 means that the image has no revision. */
    int getRevision() const noexcept                  { return revision; }

private:
    //==============================================================================
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    juce::String productName;
    double version;
    int revision;
    std::unique_ptr<juce::MemoryBlock> ownedBlock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareImage)
};
