// The panel font: every printable character draws as a glyph of its own, letters keep apart,
// and a colour box shows its values, in the panel picture's own pixels (the page shows each as
// a whole number of screen pixels, the snapshot as 2 x 2, so what is distinct here stays so).
#include "standin/io/panel_font.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "standin/io/panel_snapshot.h"
#include "support/test_host.h"

namespace {

constexpr std::uint32_t Background = 0xBEBEBE, TextInk = 0x505050, LabelInk = 0x101010;

// A panel with only the texts its draw callback drew, each at its top-left corner.
PanelPicture DrawTexts(const std::vector<CanvasText> &texts) {
    PanelState panel;
    panel.width = 400;
    panel.height = 60;
    panel.texts = texts;
    return DrawPanelPicture(panel, Scene());
}

// The cells of a rectangle as '#' where they are `ink`, '.' elsewhere, row after row.
std::string Inked(const PanelPicture &picture, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height, std::uint32_t ink) {
    std::string cells;
    for (std::int32_t j = 0; j < height; ++j) {
        for (std::int32_t i = 0; i < width; ++i)
            cells += picture.At(x + i, y + j) == ink ? '#' : '.';
    }
    return cells;
}

bool Blank(const std::string &cells) { return cells.find('#') == std::string::npos; }

}  // namespace

TEST(PanelFont, EveryPrintableCharacterHasAGlyphOfItsOwn) {
    // The 95 characters of printable ASCII on two lines, one cell each.
    std::string first, second;
    for (char c = ' '; c <= '~'; ++c) (c < 'P' ? first : second) += c;
    const PanelPicture picture = DrawTexts({{first, 0, 0, 10}, {second, 0, 0, 30}});
    std::set<std::string> seen;
    for (char c = ' '; c <= '~'; ++c) {
        const std::string &line = c < 'P' ? first : second;
        const std::int32_t x = static_cast<std::int32_t>(line.find(c)) * PanelCharWidth;
        const std::int32_t y = c < 'P' ? 10 : 30;
        const std::string glyph = Inked(picture, x, y, GlyphWidth, GlyphHeight, TextInk);
        SCOPED_TRACE(std::string("character '") + c + "'");
        EXPECT_EQ(Blank(glyph), c == ' ');
        EXPECT_TRUE(seen.insert(glyph).second) << "drawn like another character";
        // The cell's last column, and the rows above and below the glyph, stay clear.
        EXPECT_TRUE(Blank(Inked(picture, x + GlyphWidth, y - 1, 1, GlyphHeight + 2, TextInk)));
        EXPECT_TRUE(Blank(Inked(picture, x, y - 1, GlyphWidth, 1, TextInk)));
        EXPECT_TRUE(Blank(Inked(picture, x, y + GlyphHeight, GlyphWidth, 1, TextInk)));
    }
}

TEST(PanelFont, NumbersThatLookedAlikeDrawApart) {
    // Each pair drawn at the same place in two pictures must differ somewhere.
    const struct {
        const char *one, *other;
    } pairs[] = {{"80", "8C"}, {"800", "80C"}, {"0", "O"}, {"1", "l"}, {"1", "I"},
                 {"5", "S"},   {"8", "B"},     {"2", "Z"}, {"rn", "m"}};
    for (const auto &pair : pairs) {
        SCOPED_TRACE(std::string(pair.one) + " / " + pair.other);
        const std::int32_t width = 3 * PanelCharWidth;
        EXPECT_NE(Inked(DrawTexts({{pair.one, 0, 4, 4}}), 4, 4, width, GlyphHeight, TextInk),
                  Inked(DrawTexts({{pair.other, 0, 4, 4}}), 4, 4, width, GlyphHeight, TextInk));
    }
}

TEST(PanelFont, UnprintableCharactersTakeACellEach) {
    // A tab and a byte of UTF-8 draw as something, in one cell each, and text after them
    // stays where the host's layout put it.
    const PanelPicture mixed =
        DrawTexts({{"a\t\xC3"
                    "b",
                    0, 0, 0}});
    const PanelPicture plain = DrawTexts({{"a  b", 0, 0, 0}});
    EXPECT_FALSE(Blank(Inked(mixed, PanelCharWidth, 0, GlyphWidth, GlyphHeight, TextInk)));
    EXPECT_FALSE(Blank(Inked(mixed, 2 * PanelCharWidth, 0, GlyphWidth, GlyphHeight, TextInk)));
    EXPECT_EQ(Inked(mixed, 3 * PanelCharWidth, 0, GlyphWidth, GlyphHeight, TextInk),
              Inked(plain, 3 * PanelCharWidth, 0, GlyphWidth, GlyphHeight, TextInk));
}

TEST(PanelFont, AColourBoxShowsItsValues) {
    PanelState panel;
    panel.width = 200;
    panel.height = 40;
    auto control = std::make_unique<ControlState>();
    control->kind = ControlKind::Rgb;
    control->label = "Colour:";
    control->x = 10;
    control->y = 10;
    control->width = 12 * PanelCharWidth + 24;  // as the host makes a colour control
    const std::int32_t rgb[3] = {255, 230, 120};
    std::copy(rgb, rgb + 3, control->rgb);
    const ControlBox field = FieldBox(*control);
    panel.controls.push_back(std::move(control));
    const PanelPicture picture = DrawPanelPicture(panel, Scene());

    // Inside the box, the ink is "255 230 120" drawn 4 pixels in from its left and top, whole:
    // all eleven characters fit.
    const std::int32_t x = field.x + 4, y = 16;
    const PanelPicture digits = DrawTexts({{"255 230 120", 0, x, y}});
    EXPECT_EQ(Inked(picture, field.x, field.y, field.width, field.height, LabelInk),
              Inked(digits, field.x, field.y, field.width, field.height, TextInk));
    EXPECT_FALSE(Blank(Inked(picture, x, y, 11 * PanelCharWidth, GlyphHeight, LabelInk)));
}

class PanelFontOnAPanel : public HostTest {};

TEST_F(PanelFontOnAPanel, LabelsKeepClearOfTheirFieldsAndLetterFromLetter) {
    // The Lighter's panel, whose long labels ran together ("Transmittance:", "Specular").
    const Handler shader = HandlerOf("ShaderHandler", "Glimmerkit_Lighter");
    Instance instance = shader.Create();
    OwnedInstance owned{shader, instance};
    ASSERT_EQ(RunInterface("ShaderInterface", "Glimmerkit_Lighter", instance, {}), StatusOk);
    const PanelState &panel = *host->panels().LastOpened();
    const PanelPicture picture = DrawPanelPicture(panel, Scene());
    int labels = 0;
    for (const auto &c : panel.controls) {
        if (c->kind == ControlKind::Button || c->label.empty()) continue;
        SCOPED_TRACE(c->label);
        ++labels;
        const std::int32_t fieldX = c->x + c->LabelWidth(), top = c->y + 6;
        // The label's ink: it ends two pixels before its field, with a clear column after each
        // character.
        const std::int32_t left = fieldX - 2 - TextWidth(c->label);
        EXPECT_TRUE(Blank(Inked(picture, fieldX - 3, top, 3, GlyphHeight, LabelInk)));
        for (std::size_t i = 0; i < c->label.size(); ++i) {
            const std::int32_t gap =
                left + static_cast<std::int32_t>(i) * PanelCharWidth + GlyphWidth;
            EXPECT_TRUE(Blank(Inked(picture, gap, top, 1, GlyphHeight, LabelInk))) << i;
        }
        EXPECT_FALSE(Blank(Inked(picture, left, top, TextWidth(c->label), GlyphHeight, LabelInk)));
    }
    EXPECT_GE(labels, 10);
}
