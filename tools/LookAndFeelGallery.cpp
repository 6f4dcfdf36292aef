// Draws every operation of the program's look and feel, in its states, into one
// PNG for looking at by eye:
//     reflashor_gallery [output.png]
// Small items are also shown enlarged. Nothing here is part of the app.
#include "lookandfeel/GlassWindowButton.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/ScopedDefaultLookAndFeel.h"
#include "lookandfeel/TemplateDocumentWindow.h"
#include "lookandfeel/TemplateLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>
#include <memory>

namespace
{
    // Opaque (the leading ff is the alpha). It serves twice: passed straight to the button drawing
    // calls, and set as one combo box's own button colour.
    const juce::Colour lightGreen (0xff90ee90);

    /** Lays items out in rows on one canvas, each with a caption under it. */
    class Canvas
    {
    public:
        // The image must be declared before g, because members are initialised in the order of
        // declaration and g needs a finished image to draw into.
        Canvas (int width, int height)
            : image (juce::Image::ARGB, width, height, true), g (image)
        {
            // The image starts out fully transparent, so without this fill the gaps between items
            // would stay transparent in the PNG.
            g.fillAll (Palette::windowBackground);
        }

        /** Starts a new row with a heading. */
        void heading (const juce::String& text)
        {
            // Moves below the last row only if it held something. After a row of 26-high items at
            // scale 1, rowHeight is 44, so y grows by 60; for the first heading both terms are 0
            // and the text starts at the very top.
            y += rowHeight + (rowHeight > 0 ? 16 : 0);
            x = margin;
            rowHeight = 0;

            g.setColour (juce::Colours::black);
            g.setFont (juce::Font (15.0f, juce::Font::bold));
            g.drawText (text, x, y, image.getWidth() - 2 * margin, 18, juce::Justification::centredLeft);
            g.setColour (juce::Colours::black.withAlpha (0.2f));
            g.fillRect (x, y + 19, image.getWidth() - 2 * margin, 1);
            // Leaves room for the 18-high text and the line at 19, with 6 pixels to spare before
            // the row's items.
            y += 26;
        }

        /** Draws one item of w by h at the given scale, with its caption below. */
        void item (const juce::String& caption, int w, int h, float scale, const std::function<void (juce::Graphics&)>& draw)
        {
            // The size on the canvas, while draw keeps working in unscaled units: a 23 by 26
            // button at scale 3 takes up 69 by 78 pixels.
            const auto shownW = juce::roundToInt ((float) w * scale);
            const auto shownH = juce::roundToInt ((float) h * scale);
            // The cell is as wide as the item or its caption, whichever is wider, so that a long
            // caption under a small item doesn't run into the next one.
            const auto cellW = juce::jmax (shownW, juce::Font (12.0f).getStringWidth (caption)) + gap;

            // Wraps when the cell would cross the right margin. On the 1100-wide canvas the limit
            // is 1088, so nine cells of 114 fit, the ninth ending at 1038. The second condition
            // keeps an item wider than the canvas from leaving an empty row above it: at the left
            // margin it is drawn anyway.
            if (x + cellW > image.getWidth() - margin && x > margin)
            {
                y += rowHeight + 8;
                x = margin;
                rowHeight = 0;
            }

            {
                // Undoes the clip, the origin and the scale at the end of this block, along with
                // whatever draw changes in g, so that the caption is drawn unscaled and the next
                // item starts from canvas coordinates.
                const juce::Graphics::ScopedSaveState state (g);
                // The order of these three matters. The clip is given in canvas pixels, so it
                // comes before the origin moves. The scale comes last so that it works from the
                // item's own corner: applied before setOrigin, a scale of 3 would also turn an x
                // of 100 into 300.
                g.reduceClipRegion (x, y, shownW, shownH);
                g.setOrigin (x, y);
                g.addTransform (juce::AffineTransform::scale (scale));
                // Called before item returns, so callers can pass lambdas that capture their local
                // components by reference. It sees its item at 0, 0 in unscaled units, and
                // anything outside w by h is clipped.
                draw (g);
            }

            g.setColour (juce::Colours::black.withAlpha (0.7f));
            g.setFont (juce::Font (12.0f));
            g.drawText (caption, x, y + shownH + 2, cellW, 14, juce::Justification::topLeft);

            x += cellW;
            // 18 is the caption's 14 plus 2 above and 2 below. The tallest item decides where the
            // next row starts.
            rowHeight = juce::jmax (rowHeight, shownH + 18);
        }

        // The bottom of the row in progress plus a margin. main crops the picture to this, so it
        // has to be asked for after the last item.
        int usedHeight() const { return y + rowHeight + margin; }

        // Public so that main can crop and save it. It has to stay above g in the class.
        juce::Image image;

    private:
        juce::Graphics g;
        static constexpr int margin = 12, gap = 14;
        // These are the position of the next item and the height of the row so far. heading and
        // item both move them, so the order of the calls is the layout.
        int x = margin, y = 0, rowHeight = 0;
    };

    /** Paints a component and its children as the framework would, at its own size. */
    void paintComponent (juce::Graphics& g, juce::Component& component)
    {
        // Passing true ignores the component's own alpha level. The component needs no window or
        // parent: it is drawn with its top left corner at the current origin, which item has
        // already moved into place.
        component.paintEntireComponent (g, true);
    }

    // Just enough of a model to paint a menu bar. Only the names show; the menus can be empty
    // because none is opened here.
    struct MenuModel : juce::MenuBarModel
    {
        juce::StringArray getMenuBarNames() override { return { "File", "Help" }; }
        juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
        void menuItemSelected (int, int) override {}
    };
}

int main (int argc, char* argv[])
{
    // Has to come before the look and feel, fonts and components below, and as the first local it
    // is also the last to be destroyed.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // A relative argument is taken from the current directory, while an absolute path is used as
    // it stands, since getChildFile returns absolute paths unchanged.
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "lookandfeel-gallery.png");

    // Drawn with in two ways: directly, where a state such as hover has to be forced, and through
    // components that have no look and feel of their own and so use the default one. Declared
    // before the installation, it is destroyed after it.
    TemplateLookAndFeel lf;
    const ScopedDefaultLookAndFeel lookAndFeelInstallation (lf);

    {
        // The height is an upper limit, not the size of the result: the picture is cropped to the
        // used part before saving. Rows that ran past 2400 would be cut off, so raise this when
        // adding many items.
        Canvas canvas (1100, 2400);

        //==============================================================================
        canvas.heading ("Text buttons: grey default colour and light green");

        for (auto colour : { lf.findColour (juce::TextButton::buttonColourId), lightGreen })
        {
            // A pressed button also has the mouse over it, so "down" sets both flags. These are
            // handed to the drawing calls as arguments, which shows hover and press without a real
            // mouse.
            const struct { const char* name; bool over, down, enabled; } states[] = {
                { "normal", false, false, true }, { "hover", true, false, true }, { "down", true, true, true }, { "disabled", false, false, false },
            };

            for (const auto& s : states)
            {
                juce::TextButton button ("update");
                // The drawing calls below take no width or height, only the button, so its size
                // has to agree with the item's.
                button.setSize (100, 26);
                button.setEnabled (s.enabled);
                canvas.item (s.name, 100, 26, 1.0f, [&] (auto& g)
                             {
                                 lf.drawButtonBackground (g, button, colour, s.over, s.down);
                                 lf.drawButtonText (g, button, s.over, s.down);
                             });
            }

            juce::TextButton left ("left"), right ("right");
            left.setSize (70, 26);
            right.setSize (70, 26);
            // Each of the pair is told which side touches its neighbour. At 70 wide they fill the
            // 140 of the item with no gap.
            left.setConnectedEdges (juce::Button::ConnectedOnRight);
            right.setConnectedEdges (juce::Button::ConnectedOnLeft);
            canvas.item ("connected left | right", 140, 26, 1.0f, [&] (auto& g)
                         {
                             lf.drawButtonBackground (g, left, colour, false, false);
                             lf.drawButtonText (g, left, false, false);
                             // Moves relative to the item's corner, putting the right button
                             // directly after the left one. The state saved in item undoes it.
                             g.setOrigin (70, 0);
                             lf.drawButtonBackground (g, right, colour, false, false);
                             lf.drawButtonText (g, right, false, false);
                         });
            canvas.item ("normal x3", 100, 26, 3.0f, [&] (auto& g)
                         {
                             juce::TextButton button ("update");
                             button.setSize (100, 26);
                             lf.drawButtonBackground (g, button, colour, false, false);
                         });
        }

        //==============================================================================
        canvas.heading ("Progress bar: 0, 0.37 (with its text), 1; and x3");

        // The progress bar keeps a reference to this variable, so it has to be declared first and
        // outlive the bar. The progress drawn comes from the argument of drawProgressBar, not from
        // here.
        double value = 0.0;
        juce::ProgressBar bar (value);
        for (auto progress : { 0.0, 0.37, 1.0 })
            canvas.item (juce::String (progress), 200, 20, 1.0f, [&] (auto& g)
                         { lf.drawProgressBar (g, bar, 200, 20, progress, progress == 0.37 ? "37%" : ""); });
        canvas.item ("0.37 x3", 100, 20, 3.0f, [&] (auto& g) { lf.drawProgressBar (g, bar, 100, 20, 0.37, {}); });

        //==============================================================================
        canvas.heading ("Scroll bars: 16 and 15 wide, horizontal, no thumb, a whole scroll bar; arrows normal and down (x3)");

        // Only passed along to the drawing calls, which get the area, the direction and the thumb
        // as arguments; that is why neither is given a size or a range.
        juce::ScrollBar vertical (true), horizontal (false);
        // The last two numbers are the thumb's start and its length, not its end: 30 and 50 cover
        // 30 to 80 of the 150.
        canvas.item ("16 wide", 16, 150, 1.0f, [&] (auto& g) { lf.drawScrollbar (g, vertical, 0, 0, 16, 150, true, 30, 50, false, false); });
        canvas.item ("15 wide", 15, 150, 1.0f, [&] (auto& g) { lf.drawScrollbar (g, vertical, 0, 0, 15, 150, true, 30, 50, false, false); });
        canvas.item ("x3", 16, 50, 3.0f, [&] (auto& g) { lf.drawScrollbar (g, vertical, 0, 0, 16, 50, true, 10, 30, false, false); });
        canvas.item ("horizontal", 150, 16, 1.0f, [&] (auto& g) { lf.drawScrollbar (g, horizontal, 0, 0, 150, 16, false, 40, 60, false, false); });
        // A thumb length of 0 is how the framework asks for a scroll bar with no thumb.
        canvas.item ("no thumb", 150, 16, 1.0f, [&] (auto& g) { lf.drawScrollbar (g, horizontal, 0, 0, 150, 16, false, 0, 0, false, false); });

        juce::ScrollBar whole (true);
        // The limits have to come first, because setCurrentRange confines the range to them. Its
        // second argument is a length, so this shows 20 to 50 out of 100, and the scroll bar works
        // out its thumb from that by itself.
        whole.setRangeLimits (0.0, 100.0);
        whole.setCurrentRange (20.0, 30.0);
        whole.setSize (16, 150);
        canvas.item ("ScrollBar", 16, 150, 1.0f, [&] (auto& g) { paintComponent (g, whole); });

        // The directions are the framework's: 0 up, 1 right, 2 down, 3 left. Eight arrows are
        // drawn, the four normal ones first.
        for (auto down : { false, true })
            for (int direction = 0; direction < 4; ++direction)
                canvas.item (juce::String (direction) + (down ? " down" : ""), 16, 16, 3.0f, [&] (auto& g)
                             { lf.drawScrollbarButton (g, vertical, 16, 16, direction, true, false, down); });

        //==============================================================================
        canvas.heading ("Text editor: read-only (the help text) and disabled");

        for (auto enabled : { true, false })
        {
            juce::TextEditor editor;
            editor.setMultiLine (true);
            editor.setReadOnly (true);
            editor.setText ("To load the firmware, switch the unit off,\nhold the two keys and switch it on again.");
            editor.setEnabled (enabled);
            editor.setSize (300, 60);
            canvas.item (enabled ? "read-only" : "disabled", 300, 60, 1.0f, [&] (auto& g) { paintComponent (g, editor); });
        }

        //==============================================================================
        canvas.heading ("Title bars: active and inactive, with the window buttons; a real window (inactive)");

        // Used three times: for its name in the title bars, as the window the button layout is
        // asked for, and painted whole at the end of the row. It is never made visible here.
        TemplateDocumentWindow window ("M-Deck version 3.00", Palette::windowBackground, Palette::windowTitleBar, juce::DocumentWindow::allButtons, false);
        window.setResizable (true, false);
        window.setSize (500, 80);

        for (auto active : { true, false })
        {
            canvas.item (active ? "active" : "inactive", 500, 26, 1.0f, [&] (auto& g)
                         {
                             std::unique_ptr<juce::Button> buttons[3];
                             for (int i = 0; i < 3; ++i)
                             {
                                 // 1 << i gives 1, 2 and 4, the framework's flags for the
                                 // minimise, maximise and close buttons, in the order in which the
                                 // layout call takes them. The call hands over ownership, hence
                                 // the unique_ptr.
                                 buttons[i].reset (lf.createDocumentWindowButton (1 << i));
                                 buttons[i]->setEnabled (active);
                             }

                             // Must come before the title bar is painted, as the room for the
                             // title is worked out from the position this gives to buttons[1].
                             lf.positionDocumentWindowButtons (window, 0, 0, 500, 26, buttons[0].get(), buttons[1].get(), buttons[2].get(), false);
                             TemplateLookAndFeel::paintTitleBar (g, window.getName(), Palette::windowBackground, Palette::windowTitleBar, 500, 26,
                                                                 6, buttons[1]->getX() - 12, nullptr, false, active);

                             for (auto& b : buttons)
                             {
                                 // setOrigin adds to the current origin, so without restoring it
                                 // for each button the second would be shifted by the position of
                                 // the first as well.
                                 const juce::Graphics::ScopedSaveState state (g);
                                 g.setOrigin (b->getPosition());
                                 // Painted directly so that over and down can be chosen. The cast
                                 // is unchecked: it relies on the look and feel making a
                                 // GlassWindowButton for these three flags.
                                 static_cast<GlassWindowButton&> (*b).paintButton (g, false, false);
                             }
                         });
        }

        canvas.item ("long title, left", 300, 26, 1.0f, [&] (auto& g)
                     { TemplateLookAndFeel::paintTitleBar (g, "A title much too long for the space it is given here", Palette::windowBackground,
                                                           Palette::windowTitleBar, 300, 26, 60, 200, nullptr, true, true); });

        canvas.item ("TemplateDocumentWindow", 500, 80, 1.0f, [&] (auto& g) { paintComponent (g, window); });

        //==============================================================================
        canvas.heading ("Window buttons: normal, hover, down, disabled, disabled+down; restore glyph; each x3");

        // Close, minimise and maximise, by the same flags as above.
        for (int kind : { 4, 1, 2 })
        {
            std::unique_ptr<GlassWindowButton> button (static_cast<GlassWindowButton*> (lf.createDocumentWindowButton (kind)));
            button->setSize (23, 26);

            const struct { const char* name; bool over, down, enabled, toggled; } states[] = {
                { "normal", false, false, true, false }, { "hover", true, false, true, false }, { "down", true, true, true, false },
                { "disabled", false, false, false, false }, { "dis.+down", true, true, false, false }, { "toggled", false, false, true, true },
            };

            for (const auto& s : states)
            {
                // The toggled state brings up the restore glyph, which is wanted for the maximise
                // button (2) only. The row therefore has five items for each of the other two and
                // six for this one.
                if (s.toggled && kind != 2)
                    continue;

                // One button serves all its states, so both properties are set on each pass.
                // Otherwise "toggled", which follows "dis.+down", would still be disabled.
                button->setEnabled (s.enabled);
                button->setToggleState (s.toggled, juce::dontSendNotification);
                canvas.item (button->getName() + " " + s.name, 23, 26, 3.0f, [&] (auto& g) { button->paintButton (g, s.over, s.down); });
            }
        }

        {
            // Built directly rather than through the look and feel, which allows a shape three
            // times as wide as it is high. At scale 3 it covers 180 by 60 pixels.
            GlassWindowButton wide ("wide", Palette::windowTitleBar, GlassWindowButton::createCloseGlyph(), GlassWindowButton::createCloseGlyph());
            wide.setSize (60, 20);
            canvas.item ("wider than high x3", 60, 20, 3.0f, [&] (auto& g) { wide.paintButton (g, false, false); });
        }

        //==============================================================================
        canvas.heading ("Combo boxes: enabled, disabled, with its own button colour; tick boxes");

        for (auto enabled : { true, false })
        {
            juce::ComboBox box;
            box.addItem ("MIDI Out 1", 1);
            // The item has to be added first, as only an id already in the list can be selected.
            // Ids start at 1 because 0 stands for no selection.
            box.setSelectedId (1, juce::dontSendNotification);
            box.setEnabled (enabled);
            box.setSize (160, 22);
            canvas.item (enabled ? "enabled" : "disabled", 160, 22, 1.0f, [&] (auto& g) { paintComponent (g, box); });
        }

        {
            juce::ComboBox box;
            box.addItem ("MIDI In 2", 1);
            box.setSelectedId (1, juce::dontSendNotification);
            // A colour set on the component takes precedence over the look and feel's, and for
            // this box only.
            box.setColour (juce::ComboBox::buttonColourId, lightGreen);
            box.setSize (160, 22);
            canvas.item ("own button colour", 160, 22, 1.0f, [&] (auto& g) { paintComponent (g, box); });
            canvas.item ("x3", 160, 22, 3.0f, [&] (auto& g) { paintComponent (g, box); });
        }

        for (auto ticked : { false, true })
            for (auto enabled : { true, false })
            {
                juce::ToggleButton toggle ("tick box");
                toggle.setToggleState (ticked, juce::dontSendNotification);
                toggle.setEnabled (enabled);
                toggle.setSize (110, 24);
                canvas.item (juce::String (ticked ? "ticked" : "unticked") + (enabled ? "" : " disabled"), 110, 24, 1.0f,
                             [&] (auto& g) { paintComponent (g, toggle); });
            }

        {
            // Needs no size: the tick box gets its area as arguments, 16 by 16 with 2 pixels free
            // on each side of the 20 by 20 item. The pressed pair has over set too, so the caption
            // tests down before over.
            juce::ToggleButton toggle;
            for (auto [over, down] : { std::pair { false, false }, { true, false }, { true, true } })
                canvas.item (juce::String ("tick ") + (down ? "down" : over ? "hover" : "normal") + " x3", 20, 20, 3.0f, [&] (auto& g)
                             { lf.drawTickBox (g, toggle, 2, 2, 16, 16, true, true, over, down); });
        }

        //==============================================================================
        canvas.heading ("Sliders: horizontal, vertical, bar, two-value, disabled; thumb x3");

        const struct { const char* name; juce::Slider::SliderStyle style; int w, h; bool enabled; } sliders[] = {
            { "horizontal", juce::Slider::LinearHorizontal, 200, 30, true },
            { "vertical", juce::Slider::LinearVertical, 30, 150, true },
            { "bar", juce::Slider::LinearBar, 200, 22, true },
            { "bar disabled", juce::Slider::LinearBar, 200, 22, false },
            { "two-value", juce::Slider::TwoValueHorizontal, 200, 30, true },
            { "horizontal disabled", juce::Slider::LinearHorizontal, 200, 30, false },
        };

        for (const auto& s : sliders)
        {
            juce::Slider slider (s.style, juce::Slider::NoTextBox);
            // Set before the values, since a slider confines its values to its range. A two-value
            // slider has a minimum and a maximum thumb instead of a single value, so it is filled
            // in by a call of its own.
            slider.setRange (0.0, 100.0);
            if (s.style == juce::Slider::TwoValueHorizontal)
                slider.setMinAndMaxValues (20.0, 70.0, juce::dontSendNotification);
            else
                slider.setValue (40.0, juce::dontSendNotification);
            slider.setEnabled (s.enabled);
            slider.setSize (s.w, s.h);
            canvas.item (s.name, s.w, s.h, 1.0f, [&] (auto& g) { paintComponent (g, slider); });
        }

        {
            juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
            slider.setRange (0.0, 100.0);
            // Halfway through the range, which puts the thumb in the middle of the track.
            slider.setValue (50.0, juce::dontSendNotification);
            slider.setSize (80, 30);
            canvas.item ("x3", 80, 30, 3.0f, [&] (auto& g) { paintComponent (g, slider); });
        }

        //==============================================================================
        canvas.heading ("Popup menu background with items, menu bar, corner resizer");

        canvas.item ("popup menu", 160, 70, 1.0f, [&] (auto& g)
                     {
                         // A menu is put together from its parts, as no real one is opened. The
                         // rows are stacked at 4 to 26, 26 to 48 and 48 to 66 within the 70 of the
                         // background.
                         lf.drawPopupMenuBackground (g, 160, 70);
                         // The five flags are separator, active, highlighted, ticked and submenu.
                         // So "Copy" is highlighted, "Paste" is ticked and "Delete" is inactive.
                         lf.drawPopupMenuItem (g, { 2, 4, 156, 22 }, false, true, true, false, false, "Copy", "Ctrl+C", nullptr, nullptr);
                         lf.drawPopupMenuItem (g, { 2, 26, 156, 22 }, false, true, false, true, false, "Paste", "Ctrl+V", nullptr, nullptr);
                         lf.drawPopupMenuItem (g, { 2, 48, 156, 18 }, false, false, false, false, false, "Delete", {}, nullptr, nullptr);
                     });
        canvas.item ("popup x3", 40, 20, 3.0f, [&] (auto& g) { lf.drawPopupMenuBackground (g, 40, 20); });

        // Declared outside the loop so that it outlives the menu bars, which keep a pointer to it
        // and use it again when they are destroyed.
        MenuModel model;
        for (auto enabled : { true, false })
        {
            juce::MenuBarComponent menuBar (&model);
            menuBar.setEnabled (enabled);
            menuBar.setSize (300, 22);
            canvas.item (enabled ? "menu bar" : "menu bar disabled", 300, 22, 1.0f, [&] (auto& g) { paintComponent (g, menuBar); });
        }

        canvas.item ("corner resizer", 20, 20, 1.0f, [&] (auto& g) { lf.drawCornerResizer (g, 20, 20, false, false); });
        canvas.item ("x4", 20, 20, 4.0f, [&] (auto& g) { lf.drawCornerResizer (g, 20, 20, false, false); });

        //==============================================================================
        const auto picture = canvas.image.getClippedImage ({ 0, 0, canvas.image.getWidth(), juce::jmin (canvas.image.getHeight(), canvas.usedHeight()) });

        // A FileOutputStream opened on an existing file writes after its present contents, so
        // without this a second run would add its PNG behind the old one.
        output.deleteFile();
        juce::FileOutputStream stream (output);
        juce::PNGImageFormat png;

        // The stream is checked first, so nothing is encoded for a file that couldn't be opened.
        // Either failure ends with exit code 1.
        if (! stream.openedOk() || ! png.writeImageToStream (picture, stream))
        {
            std::cerr << "Could not write " << output.getFullPathName() << std::endl;
            return 1;
        }

        // The full path goes to standard output and the error message to standard error, so a
        // script can pick up the path by itself.
        std::cout << output.getFullPathName() << std::endl;
    }

    return 0;
}
