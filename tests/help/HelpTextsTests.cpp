/*
 * Checks the built-in help texts line by line: their line counts, first and last lines,
 * indentation, and how some texts derive from others. The tests get their lines from linesOf, so a
 * text without its final line feed fails as a wrong line count rather than slipping through. Two
 * texts act as models: Tindra for Pellion Rack and the bass amplifier, M-Deck for Harlo. A wording
 * change in a model therefore has to be made in its relatives too, or the comparing tests fail.
 */
#include "help/HelpTexts.h"

#include <BuildSettings.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
    using TextFunction = const juce::String& (*)();

    /** The lines of a text whose every line ends in a line feed; an empty
        vector when the text does not end in one.
    */
    std::vector<juce::String> linesOf (const juce::String& text)
    {
        if (! text.endsWithChar ('\n'))
            return {};

        std::vector<juce::String> lines;
        // Without this cut the final line feed would yield an extra empty line. "a\n\n" gives "a"
        // and "", and a lone "\n" gives one empty line.
        const auto body = text.dropLastCharacters (1);
        int start = 0;

        for (;;)
        {
            const auto end = body.indexOfChar (start, '\n');
            // After the last line no line feed is left, so end is -1 and the rest of the body is
            // taken. For "a\nb" the passes take positions 0 to 1 and then 2 to 3.
            lines.push_back (body.substring (start, end < 0 ? body.length() : end));
            if (end < 0)
                return lines;
            start = end + 1;
        }
    }

    // The blanks are part of the expected line: M-Deck and Harlo end with two after the full stop,
    // the Tindra group with none.
    juce::String releaseNotes (const char* url, const char* blanksAfterFullStop)
    {
        return "Please refer to " + juce::String (url) + " for release notes." + blanksAfterFullStop;
    }

    struct TextCase
    {
        const char* name;
        TextFunction text;
        size_t lineCount;
        juce::String firstLine, lastLine;
    };

    std::vector<TextCase> allTexts()
    {
        // Line counts include empty lines. Corvane's expected last line is empty, so its text must
        // end in two line feeds.
        return {
            { "M-Deck", HelpTexts::mDeck, 16, "M-Deck - Application Software Load Procedure. ",
              releaseNotes (BuildSettings::mDeckReleaseUrl, "  ") },
            { "Corvane", HelpTexts::corvane, 21, "Corvane Loudspeaker System Manager Software load procedure. ", "" },
            { "Tindra", HelpTexts::tindra, 22, "Tindra - Application software load procedure. ",
              releaseNotes (BuildSettings::homePageUrl, "") },
            { "Pellion Rack", HelpTexts::pellionRack, 22, "Pellion Rack - Application software load procedure. ",
              releaseNotes (BuildSettings::homePageUrl, "") },
            { "bass amplifier", HelpTexts::bassAmplifier, 22, "Ostrel Bass Amplifier - Application software load procedure. ",
              releaseNotes (BuildSettings::homePageUrl, "") },
            { "Harlo", HelpTexts::harlo, 14, "Harlo - Application Software Load Procedure. ",
              releaseNotes (BuildSettings::harloReleaseUrl, "  ") },
        };
    }
}

TEST (HelpTexts, EachHasItsLinesFirstAndLastLineAndEndsInOneLineFeed)
{
    for (const auto& c : allTexts())
    {
        SCOPED_TRACE (c.name);
        const auto& text = c.text();
        const auto lines = linesOf (text);

        // This has to be an ASSERT, because front() and back() must not run on an empty vector.
        ASSERT_EQ (lines.size(), c.lineCount);
        EXPECT_EQ (lines.front(), c.firstLine);
        EXPECT_EQ (lines.back(), c.lastLine);
        EXPECT_FALSE (text.containsChar ('\r'));

        // The same object every time: the text is built once and kept.
        EXPECT_EQ (&c.text(), &text);
    }
}

TEST (HelpTexts, ContinuationLinesKeepTheirLeadingBlanks)
{
    const struct { const char* name; TextFunction text; int blanks; } cases[] = {
        { "Corvane", HelpTexts::corvane, 3 },
        { "Tindra", HelpTexts::tindra, 4 },
        { "Pellion Rack", HelpTexts::pellionRack, 4 },
        { "bass amplifier", HelpTexts::bassAmplifier, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto lines = linesOf (c.text());
        ASSERT_GE (lines.size(), 13u);

        // Indexes count from 0, so these are the tenth and thirteenth lines; the size check above
        // covers index 12.
        for (const auto index : { 9, 12 })
        {
            const auto& line = lines[(size_t) index];
            EXPECT_EQ (line.substring (0, c.blanks), juce::String::repeatedString (" ", c.blanks)) << line;
            // Together with the check before it, this makes the indent exact: one blank more fails
            // as well as one fewer.
            EXPECT_NE (line[c.blanks], ' ') << line;
        }
    }
}

TEST (HelpTexts, PellionRackTextIsTheTindraTextWithItsOwnName)
{
    EXPECT_EQ (HelpTexts::pellionRack(), HelpTexts::tindra().replace ("Tindra", "Pellion Rack"));

    // The name stands where the Tindra text names its product, and only there.
    const auto tindra = linesOf (HelpTexts::tindra());
    // Line numbers in the set count from 1, hence i + 1.
    std::set<size_t> naming;
    for (size_t i = 0; i < tindra.size(); ++i)
        if (tindra[i].contains ("Tindra"))
            naming.insert (i + 1);

    EXPECT_EQ (naming, (std::set<size_t> { 1, 8, 9, 12, 13, 14, 18, 20 }));
}

TEST (HelpTexts, BassAmplifierTextDiffersFromTheTindraTextInItsOwnLinesOnly)
{
    const auto tindra = linesOf (HelpTexts::tindra());
    const auto bass = linesOf (HelpTexts::bassAmplifier());
    ASSERT_EQ (bass.size(), tindra.size());

    std::set<size_t> differing;
    for (size_t i = 0; i < bass.size(); ++i)
        if (bass[i] != tindra[i])
            differing.insert (i + 1);

    EXPECT_EQ (differing, (std::set<size_t> { 1, 8, 9, 12, 13, 14, 18, 20 }));
    EXPECT_EQ (bass[12], "    turning it off for 10 seconds, then turn it back on. ");
    EXPECT_FALSE (HelpTexts::bassAmplifier().contains ("Tindra"));
}

TEST (HelpTexts, HarloTextIsTheMDeckTextWithoutTheMidiWarningAndWithItsOwnNameAndPage)
{
    const auto mDeck = linesOf (HelpTexts::mDeck());
    const auto harlo = linesOf (HelpTexts::harlo());
    ASSERT_EQ (mDeck.size(), 16u);
    ASSERT_EQ (harlo.size(), 14u);

    EXPECT_TRUE (mDeck[5].startsWith ("IMPORTANT: Before starting the load procedure"));
    EXPECT_EQ (mDeck[6], "");

    std::vector<juce::String> expected;
    // The last line is left out here because its page address differs too. 16 lines less the two
    // skipped and the last make 13, which matches Harlo's 14 less its last.
    for (size_t i = 0; i + 1 < mDeck.size(); ++i)
        if (i != 5 && i != 6)
            expected.push_back (mDeck[i].replace ("M-Deck", "Harlo"));

    EXPECT_EQ (std::vector<juce::String> (harlo.begin(), harlo.end() - 1), expected);
    EXPECT_EQ (harlo.back(), mDeck.back().replace (BuildSettings::mDeckReleaseUrl, BuildSettings::harloReleaseUrl));
}
