/*
 * Checks how a firmware image presents its bytes, size, product name and version, both for the
 * data built into the program and for a file given by path. The built-in tests pin the exact
 * values of the embedded data and that it is used without copying. The file tests write small
 * files into a temporary folder of their own, build an image from the path and compare what it
 * holds. Where alerts matter, a recorder is set up before the image, since the constructor itself
 * raises them. Only a missing file is reported; an empty file, a directory and an unreadable file
 * quietly give an image with null data and size 0.
 */
#include "TestSupport.h"
#include "firmware/FirmwareImage.h"

#include <FirmwareData.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // A folder for one test, deleted with its contents when the test's scope ends, also after a
    // failed ASSERT.
    struct TempDir
    {
        TempDir()  { dir.createDirectory(); }
        ~TempDir() { dir.deleteRecursively(); }

        juce::File write (const juce::String& name, const juce::MemoryBlock& bytes) const
        {
            auto f = dir.getChildFile (name);
            if (bytes.isEmpty())
                f.create(); // replaceWithData would delete the file
            else
                f.replaceWithData (bytes.getData(), bytes.getSize());
            return f;
        }

        // This only picks a name that is not yet taken; the constructor body, which runs after the
        // member is initialised, creates the folder.
        juce::File dir { juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("reflashor-image", "", false) };
    };
}

TEST (BuiltInFirmwareImage, HasTheBuildsSizeVersionAndHeader)
{
    FirmwareImage image;

    EXPECT_EQ (image.getSize(), 500376u);
    EXPECT_EQ (image.getVersion(), 3.0);
    EXPECT_EQ (image.getRevision(), 0);
    EXPECT_EQ (image.getProductName(), "MDeck");

    const auto* d = image.getData();
    ASSERT_NE (d, nullptr);
    // The first three bytes form a big-endian number, here 156. The header run is that many
    // three-byte words plus two more: 3 * (156 + 2) = 474 bytes.
    const auto countWord = (d[0] << 16) | (d[1] << 8) | d[2];
    EXPECT_EQ (countWord, 156);
    EXPECT_EQ (3 * (countWord + 2), 474);

    image.setProductName ("M-Deck");
    EXPECT_EQ (image.getProductName(), "M-Deck");
}

TEST (BuiltInFirmwareImage, ReferencesTheEmbeddedDataInPlace)
{
    FirmwareImage a, b;
    // Comparing addresses, not contents, proves that no copy is made and that two images share the
    // same bytes.
    EXPECT_EQ (a.getData(), reinterpret_cast<const std::uint8_t*> (FirmwareData::mdeck_firmware_bin));
    EXPECT_EQ (a.getData(), b.getData());
}

TEST (BuiltInFirmwareImage, PlaceholderUsesEveryByteValue)
{
    FirmwareImage image;
    std::array<bool, 256> seen {};
    // Starts after the three-byte count word, so the 256 values must all occur in the data that
    // follows it.
    for (std::uint32_t i = 3; i < image.getSize(); ++i)
        seen[image.getData()[i]] = true;
    EXPECT_TRUE (std::all_of (seen.begin(), seen.end(), [] (bool b) { return b; }));
}

TEST (FileFirmwareImage, ProductNameIsTheFileNameWithoutItsLastExtension)
{
    TempDir tmp;
    const struct { const char* fileName; const char* productName; } cases[] = {
        { "update.syx", "update" },
        { "a.b.syx", "a.b" },
        { "noextension", "noextension" },
        { "with blanks inside.syx", "with blanks inside" },
    };

    for (const auto& c : cases)
    {
        // The explicit length leaves out the literal's terminating zero, so the file has exactly
        // three bytes.
        const juce::MemoryBlock bytes ("\xF0\x01\xF7", 3);
        FirmwareImage image (tmp.write (c.fileName, bytes).getFullPathName());
        EXPECT_EQ (image.getProductName(), c.productName) << c.fileName;
        EXPECT_EQ (image.getVersion(), 0.0);
        EXPECT_EQ (image.getRevision(), 0);
        EXPECT_EQ (image.getSize(), 3u);
    }
}

TEST (FileFirmwareImage, HoldsTheFilesBytes)
{
    TempDir tmp;
    // More than 65535 bytes, so a size cut to 16 bits would show: 70000 would become 4464. The
    // fixed seed gives the same content on every run.
    juce::MemoryBlock bytes (70000);
    juce::Random random (42);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) random.nextInt (256);

    const auto file = tmp.write ("big.syx", bytes);
    TestSupport::AlertRecorder alerts;
    FirmwareImage image (file.getFullPathName());

    // These two must stop the test on failure, because memcmp below reads the full length from
    // both buffers.
    ASSERT_NE (image.getData(), nullptr);
    ASSERT_EQ (image.getSize(), bytes.getSize());
    EXPECT_EQ (0, memcmp (image.getData(), bytes.getData(), bytes.getSize()));
    EXPECT_TRUE (alerts.alerts.empty());
}

TEST (FileFirmwareImage, MissingFileShowsTheAlertOnceAndHasNoBytes)
{
    TempDir tmp;
    TestSupport::AlertRecorder alerts;
    FirmwareImage image (tmp.dir.getChildFile ("missing.syx").getFullPathName());

    // Fatal, because the lines below index the first alert.
    ASSERT_EQ (alerts.alerts.size(), 1u);
    EXPECT_EQ (alerts.alerts[0].icon, juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (alerts.alerts[0].title, "File not found");
    EXPECT_EQ (alerts.alerts[0].message,
               "A firmware file was specified, but it could not be found.\n The application will use the build-in firmware version.");
    EXPECT_EQ (alerts.alerts[0].buttons, juce::StringArray ("ok"));
    // The image does not load the built-in data itself, whatever the message says; it stays empty,
    // and its user has to check for that.
    EXPECT_EQ (image.getData(), nullptr);
    EXPECT_EQ (image.getSize(), 0u);
    EXPECT_EQ (image.getProductName(), "");
    EXPECT_EQ (image.getVersion(), 0.0);
}

TEST (FileFirmwareImage, EmptyFileHasNoBytesAndShowsNothing)
{
    TempDir tmp;
    TestSupport::AlertRecorder alerts;
    FirmwareImage image (tmp.write ("empty.syx", {}).getFullPathName());

    // The file exists, so there is no alert, although the image ends up as empty as for a missing
    // file.
    EXPECT_TRUE (alerts.alerts.empty());
    EXPECT_EQ (image.getData(), nullptr);
    EXPECT_EQ (image.getSize(), 0u);
}

TEST (FileFirmwareImage, DirectoryHasNoBytesWhateverSizeItReports)
{
    TempDir tmp;
    tmp.write ("inside.syx", juce::MemoryBlock ("\xF0\xF7", 2)); // a directory with an entry reports a size
    TestSupport::AlertRecorder alerts;

    FirmwareImage image (tmp.dir.getFullPathName());

    EXPECT_EQ (image.getData(), nullptr);
    // The size must come from bytes actually read, not from what the file system reports for the
    // path.
    EXPECT_EQ (image.getSize(), 0u);
    EXPECT_TRUE (alerts.alerts.empty());
}

TEST (FileFirmwareImage, FileWithoutReadPermissionHasNoBytes)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads a file whatever its mode";

    TempDir tmp;
    const auto file = tmp.write ("locked.syx", juce::MemoryBlock ("\xF0\xF7", 2));
    // The mode is changed only after the content is written. The folder can still be deleted
    // later, since removing an entry needs rights on the folder, not on the file.
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0), 0);
    TestSupport::AlertRecorder alerts;

    FirmwareImage image (file.getFullPathName());

    EXPECT_EQ (image.getData(), nullptr);
    EXPECT_EQ (image.getSize(), 0u);
    EXPECT_TRUE (alerts.alerts.empty());
}
