#pragma once

#include "lookandfeel/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's drawing style: grey and white glass for buttons, a light-grey
    glass progress bar, white scroll bars, thin grey outlines, and title bars shaded
    from the window's title-bar colour down to its background colour.

    Built on the plain classic style: every colour and operation not set here stays
    as that style has it. The palette is fixed in the constructor.
*/
class TemplateLookAndFeel : public juce::LookAndFeel_V2
{
public:
    /** Sets the palette. */
    TemplateLookAndFeel();

    ~TemplateLookAndFeel() override;

    //==============================================================================
    /** The orb colours of the title-bar buttons. */
    const juce::Colour minimiseButtonColour = Palette::minimiseButton;
    const juce::Colour maximiseButtonColour = Palette::maximiseButton;
    const juce::Colour closeButtonColour = Palette::closeButton;

    /** The colour of a control in a state: more saturated with keyboard focus and
        less without, then contrasting by 0.2 while held down or 0.1 under the mouse.
    */
    static juce::Colour stateTintedColour (juce::Colour colour, bool hasKeyboardFocus, bool isMouseOver, bool isButtonDown);

    /** The width of the ring drawn inside a button that has the keyboard focus. */
    static constexpr float focusRingThickness = 2.0f;

    //==============================================================================
    /** A glass pill inset by half its outline, square and flush on connected sides;
        with the keyboard focus, a dark ring just inside the button's edge.
    */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** A glass orb, tinted as if focused, with a tick stroked over it when ticked. */
    void drawTickBox (juce::Graphics&, juce::Component&,
                      float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** A thin frame with a flat glass bar growing from the left inside it; the
        percentage text goes on top. There is no indeterminate mode: a negative
        progress shows the empty frame.
    */
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                          double progress, const juce::String& textToShow) override;

    /** A thumb-coloured triangle; only pressing changes it. */
    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                              bool isScrollbarVertical, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** A shaded rounded track with a white rounded thumb; hover and press change nothing. */
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    /** None. */
    juce::ImageEffectFilter* getScrollbarEffect() override;

    /** A thin outline with an inner shadow; a thicker focus outline for an editable
        editor that has the keyboard focus; nothing while disabled.
    */
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    //==============================================================================
    /** The background with a pale blue stripe on every third row, and a frame. */
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    /** A combo box's drop-down list gets the list background; other menus the popup one. */
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;

    /** Items of a combo box's drop-down list are drawn in the list font. */
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;

    /** Items of a combo box's drop-down list are measured in the list font. */
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;

    /** The list font while a combo box's drop-down list is drawn or measured,
        else the classic popup menu font.
    */
    juce::Font getPopupMenuFont() override;

    /** A flat sheen band whose side outlines fall outside the bar. */
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar, juce::MenuBarComponent&) override;

    //==============================================================================
    /** A framed box with up and down arrows on the button area while enabled. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    /** The background of a combo box's drop-down list, in the list's colours. */
    void drawComboBoxListBackground (juce::Graphics&, int width, int height, juce::ComboBox&);

    /** The font of the box's own text: plain, min (15, 0.85 × box height). */
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** The font of the box's drop-down list: plain, 15. */
    juce::Font getComboBoxListFont (juce::ComboBox&);

    //==============================================================================
    /** A sheen bar for bar styles; otherwise a groove with a glass orb knob. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    /** min (7, height / 2, width / 2). */
    int getSliderThumbRadius (juce::Slider&) override;

    /** A plain text button "+" or "-". */
    juce::Button* createSliderButton (juce::Slider&, bool isIncrement) override;

    /** None. */
    juce::ImageEffectFilter* getSliderEffect (juce::Slider&) override;

    /** Four pairs of light and dark diagonal ridges towards the bottom-right corner. */
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    //==============================================================================
    /** A gradient from the window's title-bar colour to its background colour with
        the icon and name over it.
    */
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;

    /** The title bar's drawing, given everything it reads from the window. */
    static void paintTitleBar (juce::Graphics&, const juce::String& title,
                               juce::Colour backgroundColour, juce::Colour titleBarColour,
                               int w, int h, int titleSpaceX, int titleSpaceW,
                               const juce::Image* icon, bool drawTitleTextOnLeft, bool isActive);

    /** A GlassWindowButton for a close (4), minimise (1) or maximise (2) button;
        nullptr for any other kind.
    */
    juce::Button* createDocumentWindowButton (int buttonType) override;

    /** Buttons as wide as 7/8 of the bar's height; on the right: close, a quarter
        button's gap, maximise, minimise; on the left: close, minimise, maximise.
    */
    void positionDocumentWindowButtons (juce::DocumentWindow&,
                                        int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton,
                                        juce::Button* maximiseButton,
                                        juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;

private:
    //==============================================================================
    static void paintStripedBackground (juce::Graphics&, int width, int height,
                                        juce::Colour background, juce::Colour text);

    // The combo box whose drop-down list is being drawn or measured, so that the
    // classic popup code picks the list font; null otherwise.
    juce::ComboBox* listBeingDrawn = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemplateLookAndFeel)
};
