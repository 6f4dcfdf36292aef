#pragma once

#include "lookandfeel/TemplateLookAndFeel.h"

#include <gtest/gtest.h>

/** Installs a TemplateLookAndFeel as the default for one test, as the program does,
    so that components made in the test read its colours.
*/
class InstalledLookAndFeel : public ::testing::Test
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    TemplateLookAndFeel lf;
};
