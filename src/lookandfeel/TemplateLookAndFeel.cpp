/*
 * Draws the program's widgets in a glossy style and sets the colours they use. The constructor
 * fills the colour table; the draw methods look colours up through the widget they paint, so a
 * colour set on one widget wins, tint them for focus, hover and press with stateTintedColour and
 * hand the glossy bodies to GlassShapes. Popup menus and combo box lists share one route:
 * listBeingDrawn holds the box while an item is measured or drawn, and getPopupMenuFont reads it
 * to choose the font.
 */
#include "lookandfeel/TemplateLookAndFeel.h"

#include "lookandfeel/GlassShapes.h"
#include "lookandfeel/GlassWindowButton.h"
#include "lookandfeel/TemplateDocumentWindow.h"

namespace
{
    // Null for a menu with no target or with one that isn't a combo box, so the result also tells
    // the two kinds of popup apart.
    juce::ComboBox* comboBoxOf (const juce::PopupMenu::Options& options)
    {
        return dynamic_cast<juce::ComboBox*> (options.getTargetComponent());
    }
}

//==============================================================================
TemplateLookAndFeel::TemplateLookAndFeel()
{
    using namespace juce;

    // An initializer_list doesn't own its ids; their array lives as long as roles, so no Role may
    // be kept beyond the constructor.
    struct Role
    {
        std::initializer_list<int> ids;
        Colour colour;
    };

    // The palette: one line per colour role, with the colour ids that carry it.
    // A combo box's drop-down list is a popup menu here, so the two list roles
    // share the popup menu's ids; their values agree.
    const Role roles[] = {
        { { TextButton::buttonColourId, Slider::thumbColourId }, Palette::translucentGrey }, // default button colour (buttons, tick boxes, slider thumbs)
        { { TextEditor::focusedOutlineColourId }, Palette::translucentGrey },                // keyboard-focus outline
        { { ComboBox::outlineColourId, TextPropertyComponent::outlineColourId, BooleanPropertyComponent::outlineColourId }, Palette::translucentGrey }, // standard outline (alert window text boxes take the combo box's)
        { { Slider::textBoxOutlineColourId }, Palette::translucentGrey },                    // slider text-box outline
        { { ScrollBar::backgroundColourId }, Colour (0x00000000) },                          // scroll bar background
        { { ScrollBar::thumbColourId }, Colour (0xffffffff) },                               // scroll bar thumb (and arrows)
        { { PopupMenu::backgroundColourId }, Colour (0xffffffff) },                          // popup menu background
        { { PopupMenu::highlightedTextColourId }, Colour (0xffffffff) },                     // popup menu highlighted-item text
        { { PopupMenu::highlightedBackgroundColourId }, Palette::translucentGrey },          // popup menu highlighted-item background
        { { PopupMenu::highlightedTextColourId }, Colour (0xffffffff) },                     // combo box list highlighted-item text: the list background
        { { PopupMenu::highlightedBackgroundColourId }, Palette::translucentGrey },          // combo box list highlighted-item background
        { { Slider::backgroundColourId }, Colour (0xffffffff) },                             // slider background (bar styles)
        { { ProgressBar::backgroundColourId }, Colour (0xffffffff) },                        // progress bar background
        { { ProgressBar::foregroundColourId }, Colour (0xffd3d3d3) },                        // progress bar foreground
        { { TooltipWindow::backgroundColourId, BubbleComponent::backgroundColourId }, Colour (0xffffffff) }, // tooltip and message bubble background
    };

    // Later entries win for an id named twice. The two popup highlight ids are listed twice, so
    // changing the first line without its partner has no effect, and changing the second alters
    // menus and lists alike.
    for (const auto& role : roles)
        for (auto id : role.ids)
            setColour (id, role.colour);
}

TemplateLookAndFeel::~TemplateLookAndFeel() = default;

// Focus is shown as saturation and the mouse as contrast. A saturation of 0.5 becomes 0.65 with
// focus and 0.45 without, while a pure grey has none to scale and looks the same either way.
// contrasting mixes black into a light colour and white into a dark one.
juce::Colour TemplateLookAndFeel::stateTintedColour (juce::Colour colour, bool hasKeyboardFocus, bool isMouseOver, bool isButtonDown)
{
    const auto tinted = colour.withMultipliedSaturation (hasKeyboardFocus ? 1.3f : 0.9f);

    // Pressed is tested first, so a button both hovered and pressed takes the stronger 0.2.
    if (isButtonDown)
        return tinted.contrasting (0.2f);

    if (isMouseOver)
        return tinted.contrasting (0.1f);

    return tinted;
}

//==============================================================================
void TemplateLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto enabled = button.isEnabled();
    // Hover and press thicken the line from 0.7 to 1.2; a disabled button ignores both and keeps
    // 0.4.
    const auto outline = enabled ? ((shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown) ? 1.2f : 0.7f) : 0.4f;

    // A connected side runs flush with its neighbour.
    const auto indentL = button.isConnectedOnLeft() ? 0.1f : outline * 0.5f;
    // A stroke is centred on its path, so half the outline keeps it inside a free side. With
    // outline 0.7 and both sides free, a button 100 wide gets a pill 99.3 wide starting at 0.35.
    const auto indentR = button.isConnectedOnRight() ? 0.1f : outline * 0.5f;
    const auto indentT = button.isConnectedOnTop() ? 0.1f : outline * 0.5f;
    const auto indentB = button.isConnectedOnBottom() ? 0.1f : outline * 0.5f;

    const auto focused = button.hasKeyboardFocus (true);
    const auto colour = stateTintedColour (backgroundColour, focused,
                                           shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown)
                            .withMultipliedAlpha (enabled ? 1.0f : 0.5f);

    // Connected sides are passed as flat too, so joined buttons meet with square corners and no
    // end shading there.
    GlassShapes::paintGlassPill (g, indentL, indentT,
                                 (float) button.getWidth() - indentL - indentR,
                                 (float) button.getHeight() - indentT - indentB,
                                 colour, outline,
                                 button.isConnectedOnLeft(), button.isConnectedOnRight(),
                                 button.isConnectedOnTop(), button.isConnectedOnBottom());

    // The tint alone hardly shows which button Tab has reached.
    if (focused)
        GlassShapes::paintFocusRing (g, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(),
                                     Palette::keyboardFocus, focusRingThickness,
                                     button.isConnectedOnLeft(), button.isConnectedOnRight(),
                                     button.isConnectedOnTop(), button.isConnectedOnBottom());
}

void TemplateLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component,
                                       float x, float y, float w, float h,
                                       bool ticked, bool isEnabled,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The orb takes 70 per cent of the width and is centred vertically: in a 20 by 20 box it is 14
    // across, 3 below the top.
    const auto size = w * 0.7f;

    // Focus is passed as true whatever the component's state, so here the tint varies only with
    // hover and press.
    const auto colour = stateTintedColour (component.findColour (juce::TextButton::buttonColourId)
                                               .withMultipliedAlpha (isEnabled ? 1.0f : 0.5f),
                                           true, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    const auto outline = isEnabled ? ((shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown) ? 1.1f : 0.5f) : 0.3f;

    GlassShapes::paintGlassOrb (g, x, y + (h - size) * 0.5f, size, colour, outline);

    if (ticked)
    {
        juce::Path tick;
        // The tick is laid out on a grid of 9 units. At 18 by 18 its points double to (3, 6), (6,
        // 12) and (12, 0) before x and y are added; the transform acts on the points before
        // stroking, so the line stays 2.5 thick.
        tick.startNewSubPath (1.5f, 3.0f);
        tick.lineTo (3.0f, 6.0f);
        tick.lineTo (6.0f, 0.0f);

        g.setColour (isEnabled ? juce::Colours::black : juce::Colour (0xff808080));
        g.strokePath (tick, juce::PathStrokeType (2.5f),
                      juce::AffineTransform::scale (w / 9.0f, h / 9.0f).translated (x, y));
    }
}

//==============================================================================
void TemplateLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                           double progress, const juce::String& textToShow)
{
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);

    g.fillAll (background);

    g.setColour (background.contrasting (0.2f));
    g.drawRect (0, 0, width, height, 1);

    const auto inside = (double) (width - 2);
    // The frame takes one pixel at each side. At width 102 and progress 0.25 the bar is 25 wide;
    // progress below 0 gives an empty bar and above 1 a full one. The outer test keeps jlimit from
    // getting an upper limit below its lower one.
    const auto barWidth = inside > 0.0 ? juce::jlimit (0.0, inside, inside * progress) : 0.0;

    GlassShapes::paintGlassPill (g, 1.0f, 1.0f, (float) barWidth, (float) (height - 2),
                                 foreground, 0.5f, true, true, true, true);

    if (textToShow.isNotEmpty())
    {
        // The text can lie over both the bar and the empty part, so its colour has to contrast
        // with both.
        g.setColour (juce::Colour::contrasting (background, foreground));
        g.setFont ((float) height * 0.6f);
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

//==============================================================================
void TemplateLookAndFeel::drawScrollbarButton (juce::Graphics& g, juce::ScrollBar& scrollbar, int width, int height,
                                               int buttonDirection, bool /*isScrollbarVertical*/,
                                               bool /*shouldDrawButtonAsHighlighted*/, bool shouldDrawButtonAsDown)
{
    const auto w = (float) width;
    const auto h = (float) height;

    juce::Path arrow;

    // Directions run clockwise from 0: up, right, down, left. Any other value leaves the path
    // empty and nothing is drawn.
    switch (buttonDirection)
    {
        case 0: arrow.addTriangle (w * 0.5f, h * 0.2f, w * 0.1f, h * 0.7f, w * 0.9f, h * 0.7f); break;
        case 1: arrow.addTriangle (w * 0.8f, h * 0.5f, w * 0.3f, h * 0.1f, w * 0.3f, h * 0.9f); break;
        case 2: arrow.addTriangle (w * 0.5f, h * 0.8f, w * 0.1f, h * 0.3f, w * 0.9f, h * 0.3f); break;
        case 3: arrow.addTriangle (w * 0.2f, h * 0.5f, w * 0.7f, h * 0.1f, w * 0.7f, h * 0.9f); break;
        default: break;
    }

    const auto thumb = scrollbar.findColour (juce::ScrollBar::thumbColourId);
    g.setColour (shouldDrawButtonAsDown ? thumb.contrasting (0.2f) : thumb);
    g.fillPath (arrow);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (arrow, juce::PathStrokeType (0.5f));
}

void TemplateLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                                         bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                         bool /*isMouseOver*/, bool /*isMouseDown*/)
{
    g.fillAll (scrollbar.findColour (juce::ScrollBar::backgroundColourId));

    // Bars more than 15 thick keep one pixel free around the track, and the thumb lies one pixel
    // further in. A vertical bar 16 wide gets a track 14 wide and a thumb 12 wide.
    const auto slot = juce::jmin (width, height) > 15 ? 1.0f : 0.0f;
    const auto indent = slot + 1.0f;

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    juce::Path track, thumb;
    juce::Point<float> shadeStart, shadeEnd, farStart, farEnd;

    if (isScrollbarVertical)
    {
        track.addRoundedRectangle (fx + slot, fy + slot, fw - 2.0f * slot, fh - 2.0f * slot, (fw - 2.0f * slot) * 0.5f);

        // A thumbSize of 0 leaves the path empty, so the fills below draw no thumb.
        // thumbStartPosition is already a component coordinate, so y isn't added to it.
        if (thumbSize > 0)
            thumb.addRoundedRectangle (fx + indent, (float) thumbStartPosition + indent,
                                       fw - 2.0f * indent, (float) thumbSize - 2.0f * indent,
                                       (fw - 2.0f * indent) * 0.5f);

        // Both shades run across the bar, not along it: the first covers the near 70 per cent and
        // the second begins at 60, so they overlap.
        shadeStart = { fx, 0.0f };
        shadeEnd = { fx + fw * 0.7f, 0.0f };
        farStart = { fx + fw * 0.6f, 0.0f };
        farEnd = { fx + fw, 0.0f };
    }
    else
    {
        track.addRoundedRectangle (fx + slot, fy + slot, fw - 2.0f * slot, fh - 2.0f * slot, (fh - 2.0f * slot) * 0.5f);

        if (thumbSize > 0)
            thumb.addRoundedRectangle ((float) thumbStartPosition + indent, fy + indent,
                                       (float) thumbSize - 2.0f * indent, fh - 2.0f * indent,
                                       (fh - 2.0f * indent) * 0.5f);

        shadeStart = { 0.0f, fy };
        shadeEnd = { 0.0f, fy + fh * 0.7f };
        farStart = { 0.0f, fy + fh * 0.6f };
        farEnd = { 0.0f, fy + fh };
    }

    const auto thumbColour = scrollbar.findColour (juce::ScrollBar::thumbColourId);

    // The track colour is derived from the thumb's, darkest at the near edge; past shadeEnd the
    // gradient goes on with its last colour.
    g.setGradientFill (juce::ColourGradient (thumbColour.overlaidWith (juce::Colours::black.withAlpha (0.27f)), shadeStart,
                                             thumbColour.overlaidWith (juce::Colours::black.withAlpha (0.1f)), shadeEnd,
                                             false));
    g.fillPath (track);

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.0f), farStart,
                                             juce::Colours::black.withAlpha (0.1f), farEnd,
                                             false));
    g.fillPath (track);

    g.setColour (thumbColour);
    g.fillPath (thumb);

    // A faint shade over the far half of the thumb rounds it.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.05f), farStart,
                                             juce::Colours::black.withAlpha (0.0f), farEnd,
                                             false));
    {
        const juce::Graphics::ScopedSaveState state (g);

        // Before farStart the gradient keeps its first, strongest colour, so without the clip the
        // whole near half would be shaded too.
        if (isScrollbarVertical)
            g.reduceClipRegion (x + width / 2, y, width, height);
        else
            g.reduceClipRegion (x, y + height / 2, width, height);

        g.fillPath (thumb);
    }

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.strokePath (thumb, juce::PathStrokeType (0.4f));
}

juce::ImageEffectFilter* TemplateLookAndFeel::getScrollbarEffect()
{
    return nullptr;
}

//==============================================================================
void TemplateLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;

    const auto shadow = editor.findColour (juce::TextEditor::shadowColourId);

    // A focused read-only editor takes the plain branch: the thicker frame marks only an editor
    // that can be typed into.
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, width, height, 2);

        g.setOpacity (1.0f);
        const auto bevel = shadow.withMultipliedAlpha (0.75f);
        // The bevel is 2 taller than the editor, which pushes its lowest rows below the visible
        // area: of its 4 rows at the bottom 2 remain, and of the 3 in the other branch 1.
        drawBevel (g, 0, 0, width, height + 2, 4, bevel, bevel, true);
    }
    else
    {
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
        g.drawRect (0, 0, width, height, 1);

        g.setOpacity (1.0f);
        drawBevel (g, 0, 0, width, height + 2, 3, shadow, shadow, true);
    }
}

//==============================================================================
void TemplateLookAndFeel::paintStripedBackground (juce::Graphics& g, int width, int height,
                                                  juce::Colour background, juce::Colour text)
{
    g.fillAll (background);

    g.setColour (background.overlaidWith (juce::Colour (0xffadd8e6).withAlpha (0.17f)));

    // A height of 10 gives tinted rows 0, 3, 6 and 9. The frame is drawn afterwards so that the
    // stripes don't cross it.
    for (int row = 0; row < height; row += 3)
        g.fillRect (0, row, width, 1);

    g.setColour (text.withAlpha (0.6f));
    g.drawRect (0, 0, width, height, 1);
}

void TemplateLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // These colours come from the look and feel itself; the combo box version asks the box, which
    // lets one box have its own list colours.
    paintStripedBackground (g, width, height,
                            findColour (juce::PopupMenu::backgroundColourId),
                            findColour (juce::PopupMenu::textColourId));
}

void TemplateLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                              const juce::PopupMenu::Options& options)
{
    if (auto* box = comboBoxOf (options))
        drawComboBoxListBackground (g, width, height, *box);
    else
        drawPopupMenuBackground (g, width, height);
}

void TemplateLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                                        const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options)
{
    // getPopupMenuFont takes no options, so the box reaches it through this member. The setter
    // puts the old value back on every way out; a pointer left behind would give later menus the
    // list font.
    const juce::ScopedValueSetter<juce::ComboBox*> list (listBeingDrawn, comboBoxOf (options));
    LookAndFeel_V2::drawPopupMenuItemWithOptions (g, area, isHighlighted, item, options);
}

void TemplateLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                                int& idealWidth, int& idealHeight,
                                                                const juce::PopupMenu::Options& options)
{
    // Measuring needs the same box as drawing, otherwise the item would be sized for one font and
    // painted in another.
    const juce::ScopedValueSetter<juce::ComboBox*> list (listBeingDrawn, comboBoxOf (options));
    LookAndFeel_V2::getIdealPopupMenuItemSizeWithOptions (text, isSeparator, standardMenuItemHeight,
                                                          idealWidth, idealHeight, options);
}

juce::Font TemplateLookAndFeel::getPopupMenuFont()
{
    // Null for a plain menu, which keeps the base class's font.
    if (listBeingDrawn != nullptr)
        return getComboBoxListFont (*listBeingDrawn);

    return LookAndFeel_V2::getPopupMenuFont();
}

void TemplateLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool /*isMouseOverBar*/,
                                                 juce::MenuBarComponent& menuBar)
{
    // No state is passed, so the bar just loses a tenth of its saturation and doesn't react to the
    // mouse.
    const auto base = stateTintedColour (menuBar.findColour (juce::PopupMenu::backgroundColourId), false, false, false);

    // Wider than the bar, so that its side outlines fall outside.
    if (menuBar.isEnabled())
        GlassShapes::paintSheenShape (g, -4.0f, 0.0f, (float) width + 8.0f, (float) height, 0.0f,
                                      base, 0.4f, true, true, true, true);
    else
        g.fillAll (base);
}

//==============================================================================
void TemplateLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                        int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const auto enabled = box.isEnabled();

    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // The argument false leaves out focus held by a child, so the thick frame shows only while the
    // box itself has the focus.
    g.drawRect (0, 0, width, height, (enabled && box.hasKeyboardFocus (false)) ? 2 : 1);

    const auto outline = enabled ? (isButtonDown ? 1.2f : 0.5f) : 0.3f;

    // Only a colour given to this box itself shows a button body; by default the
    // body is transparent and the arrows stand alone.
    const auto buttonColour = box.isColourSpecified (juce::ComboBox::buttonColourId)
                                  ? box.findColour (juce::ComboBox::buttonColourId)
                                  : juce::Colours::transparentBlack;

    // Four flat sides give a square-cornered body, and a transparent colour leaves even its
    // highlight and outline invisible, since their alpha is scaled from it.
    GlassShapes::paintGlassPill (g, (float) buttonX + outline, (float) buttonY + outline,
                                 (float) buttonW - outline * 2.0f, (float) buttonH - outline * 2.0f,
                                 buttonColour, outline, true, true, true, true);

    if (! enabled)
        return;

    const auto bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;

    // Two triangles base to base: in a 20 by 20 button at the origin the upper one points to (10,
    // 5) from a base at y = 9, the lower one to (10, 15) from y = 11.
    juce::Path arrows;
    arrows.addTriangle (bx + bw * 0.5f, by + bh * 0.25f, bx + bw * 0.7f, by + bh * 0.45f, bx + bw * 0.3f, by + bh * 0.45f);
    arrows.addTriangle (bx + bw * 0.5f, by + bh * 0.75f, bx + bw * 0.7f, by + bh * 0.55f, bx + bw * 0.3f, by + bh * 0.55f);

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillPath (arrows);
}

void TemplateLookAndFeel::drawComboBoxListBackground (juce::Graphics& g, int width, int height, juce::ComboBox& box)
{
    paintStripedBackground (g, width, height,
                            box.findColour (juce::PopupMenu::backgroundColourId),
                            box.findColour (juce::PopupMenu::textColourId));
}

juce::Font TemplateLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // A box 16 high gets 13.6; from 18 up the limit of 15 applies.
    return juce::Font (juce::jmin (15.0f, (float) box.getHeight() * 0.85f));
}

juce::Font TemplateLookAndFeel::getComboBoxListFont (juce::ComboBox&)
{
    // Doesn't follow the box's height, so a low box still opens a list in the full size.
    return juce::Font (15.0f);
}

//==============================================================================
void TemplateLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float minSliderPos, float maxSliderPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto enabled = slider.isEnabled();
    const auto hovered = slider.isMouseOverOrDragging() && enabled;
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        g.fillAll (slider.findColour (juce::Slider::backgroundColourId).withAlpha (enabled ? 0.5f : 0.15f));

        // hovered is passed as pressed as well, and stateTintedColour tests pressed first, so a
        // bar under the mouse already takes the 0.2 contrast.
        const auto base = stateTintedColour (slider.findColour (juce::Slider::thumbColourId)
                                                 .withMultipliedSaturation (enabled ? 1.0f : 0.5f),
                                             false, hovered, hovered || slider.isMouseButtonDown());
        // sliderPos is the coordinate of the bar's moving edge. With x = 1 and sliderPos = 51 a
        // horizontal bar is 50 wide; at zero length paintSheenShape draws nothing.
        const auto stroke = enabled ? 0.9f : 0.3f;

        // A vertical bar fills from the bottom up to the thumb.
        if (style == juce::Slider::LinearBar)
            GlassShapes::paintSheenShape (g, fx, fy, sliderPos - fx, fh, 0.0f, base, stroke, true, true, true, true);
        else
            GlassShapes::paintSheenShape (g, fx, sliderPos, fw, fy + fh - sliderPos, 0.0f, base, stroke, true, true, true, true);

        return;
    }

    // One radius sets both parts: the groove is r thick and a knob 2r across, 7 and 14 at full
    // size.
    const auto r = (float) getSliderThumbRadius (slider);
    const auto track = juce::Colours::white.withAlpha (0.5f);
    const auto c1 = track.overlaidWith (juce::Colours::black.withAlpha (enabled ? 0.25f : 0.13f));
    const auto c2 = track.overlaidWith (juce::Colours::black.withAlpha (0.08f));

    juce::Path groove;

    if (slider.isHorizontal())
    {
        // Half of r above the middle line: with y = 0, height 30 and r = 7 the groove runs from
        // 11.5 to 18.5.
        const auto iy = fy + fh * 0.5f - r * 0.5f;
        groove.addRoundedRectangle (fx, iy, fw, r, 5.0f);
        g.setGradientFill (juce::ColourGradient (c1, 0.0f, iy, c2, 0.0f, iy + r, false));
    }
    else
    {
        const auto ix = fx + fw * 0.5f - r * 0.5f;
        groove.addRoundedRectangle (ix, fy, r, fh, 5.0f);
        g.setGradientFill (juce::ColourGradient (c1, ix, 0.0f, c2, ix + r, 0.0f, false));
    }

    g.fillPath (groove);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.strokePath (groove, juce::PathStrokeType (0.5f));

    const auto knob = stateTintedColour (slider.findColour (juce::Slider::thumbColourId),
                                         slider.hasKeyboardFocus (false) && enabled,
                                         hovered, slider.isMouseButtonDown() && enabled);
    const auto outline = enabled ? 0.8f : 0.3f;

    // position is the knob's centre along the slider, while paintGlassOrb wants the top-left
    // corner, hence the minus r on both axes.
    const auto paintKnob = [&] (float position)
    {
        if (slider.isHorizontal())
            GlassShapes::paintGlassOrb (g, position - r, fy + fh * 0.5f - r, r * 2.0f, knob, outline);
        else
            GlassShapes::paintGlassOrb (g, fx + fw * 0.5f - r, position - r, r * 2.0f, knob, outline);
    };

    // Two- and three-value sliders show a knob for each of their values.
    if (slider.isTwoValue() || slider.isThreeValue())
    {
        paintKnob (minSliderPos);
        paintKnob (maxSliderPos);
    }

    // A two-value slider shows only its two ends; a three-value one gets sliderPos as its third
    // knob, drawn last and so on top.
    if (! slider.isTwoValue())
        paintKnob (sliderPos);
}

int TemplateLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    // The halves are integers, so a slider 11 high gets 5 and its knob of 10 still fits; once both
    // sides reach 14 the radius is 7.
    return juce::jmin (7, slider.getHeight() / 2, slider.getWidth() / 2);
}

juce::Button* TemplateLookAndFeel::createSliderButton (juce::Slider&, bool isIncrement)
{
    // The slider that asks for the button takes ownership of it.
    return new juce::TextButton (isIncrement ? "+" : "-", juce::String());
}

juce::ImageEffectFilter* TemplateLookAndFeel::getSliderEffect (juce::Slider&)
{
    return nullptr;
}

void TemplateLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool /*isMouseOver*/, bool /*isMouseDragging*/)
{
    const auto fw = (float) w, fh = (float) h;
    const auto thickness = juce::jmin (fw, fh) * 0.075f;

    // Counted in whole steps: a float sum of 0.3s could take a fifth step.
    for (int step = 0; step < 4; ++step)
    {
        // i is 0, 0.3, 0.6 and 0.9. At 20 by 20 the lines start at x = 0, 6, 12 and 18 along the
        // bottom edge and run to the same heights on the right edge.
        const auto i = 0.3f * (float) step;

        g.setColour (juce::Colour (0xffd3d3d3));
        g.drawLine (fw * i, fh + 1.0f, fw + 1.0f, fh * i, thickness);

        g.setColour (juce::Colour (0xff555555));
        // Shifted by one thickness towards the corner, so that an edge of the pale line stays
        // visible beside the dark one.
        g.drawLine (fw * i + thickness, fh + 1.0f, fw + 1.0f, fh * i + thickness, thickness);
    }
}

//==============================================================================
void TemplateLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                      int titleSpaceX, int titleSpaceW,
                                                      const juce::Image* icon, bool drawTitleTextOnLeft)
{
    paintTitleBar (g, window.getName(), window.getBackgroundColour(), TemplateDocumentWindow::titleBarColourOf (window),
                   w, h, titleSpaceX, titleSpaceW, icon, drawTitleTextOnLeft, window.isActiveWindow());
}

void TemplateLookAndFeel::paintTitleBar (juce::Graphics& g, const juce::String& title,
                                         juce::Colour backgroundColour, juce::Colour titleBarColour,
                                         int w, int h, int titleSpaceX, int titleSpaceW,
                                         const juce::Image* icon, bool drawTitleTextOnLeft, bool isActive)
{
    if (w <= 0 || h <= 0)
        return;

    // The same shading whether or not the window is active.
    g.setGradientFill (juce::ColourGradient::vertical (titleBarColour, 0.0f, backgroundColour, (float) h));
    g.fillAll();

    const juce::Font font ((float) h * 0.65f, juce::Font::bold);
    g.setFont (font);

    const auto hasIcon = icon != nullptr && icon->isValid();

    auto textW = font.getStringWidth (title);
    auto iconW = 0;
    auto iconH = 0;

    if (hasIcon)
    {
        // For h = 26 the font is 16.9 high and the icon 16; a 32 by 32 picture then takes 16 plus
        // 4 pixels of spacing. Multiplying before dividing keeps the integer ratio from falling to
        // 0.
        iconH = (int) font.getHeight();
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    textW = juce::jmin (titleSpaceW, textW + iconW);

    // Centred on the whole bar, but never outside the title space.
    auto textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);

    // textW counts icon and title together here. In a bar 400 wide with the title space from 10 to
    // 310, a width of 500 is cut to 300 and centred to 50, which would end at 350, so it moves
    // back to 10.
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (hasIcon)
    {
        g.setOpacity (isActive ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        // The icon's share is taken off so that the title starts beside it and still ends within
        // the title space.
        textX += iconW;
        textW -= iconW;
    }

    g.setColour (backgroundColour.contrasting (isActive ? 0.7f : 0.4f));
    g.drawText (title, textX, 0, textW, h, juce::Justification::centredLeft, true);
}

juce::Button* TemplateLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // The classic base has a private button class of the same name; ours is the global one.
    using Glass = ::GlassWindowButton;

    switch (buttonType)
    {
        case juce::DocumentWindow::closeButton:
        {
            const auto glyph = Glass::createCloseGlyph();
            // With the same glyph twice this button looks alike toggled or not, while maximise
            // passes the restore shape for its toggled state.
            return new Glass ("close", closeButtonColour, glyph, glyph);
        }

        case juce::DocumentWindow::minimiseButton:
        {
            const auto glyph = Glass::createMinimiseGlyph();
            return new Glass ("minimise", minimiseButtonColour, glyph, glyph);
        }

        case juce::DocumentWindow::maximiseButton:
            return new Glass ("maximise", maximiseButtonColour,
                            Glass::createMaximiseGlyph(),
                            Glass::createRestoreGlyph());

        default:
            return nullptr;
    }
}

void TemplateLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&,
                                                         int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                                         juce::Button* minimiseButton,
                                                         juce::Button* maximiseButton,
                                                         juce::Button* closeButton,
                                                         bool positionTitleBarButtonsOnLeft)
{
    // Slightly narrower than high: a bar 26 high gives 26 - 3 = 23.
    const auto buttonW = titleBarH - titleBarH / 8;

    const auto place = [&] (juce::Button* button, int& x, int step)
    {
        // For a button that doesn't exist x stays put, so the next one closes the gap.
        if (button == nullptr)
            return;

        button->setBounds (x, titleBarY, buttonW, titleBarH);
        x += step;
    };

    if (positionTitleBarButtonsOnLeft)
    {
        auto x = titleBarX + 4;
        // x is passed by reference and moves on with each placed button: from titleBarX = 0 they
        // land at 4, 27 and 50 when 23 wide.
        place (closeButton, x, buttonW);
        place (minimiseButton, x, buttonW);
        place (maximiseButton, x, buttonW);
    }
    else
    {
        // A quarter button's gap sets the close button apart.
        auto x = titleBarX + titleBarW - buttonW - buttonW / 4;
        // In a bar 400 wide with buttons of 23, close sits at 372, leaving 5 to the edge; maximise
        // starts at 344 and ends 5 short of close, and minimise sits flush against it at 321.
        place (closeButton, x, -(buttonW + buttonW / 4));
        place (maximiseButton, x, -buttonW);
        place (minimiseButton, x, -buttonW);
    }
}
