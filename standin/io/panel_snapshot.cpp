/*
 * Draws a panel's state into an RGB picture in memory and writes that picture, enlarged, as an
 * image file. DrawPanelPicture paints back to front on a Canvas, so later steps cover earlier
 * ones: title band, background, callback lines and texts, controls, then the panel's own pixels.
 * Drawing goes through Canvas::Plot, which shifts panel coordinates below the title band and drops
 * what falls outside. FieldBox gives the rectangles that DrawControl paints, and PanelPicture::At
 * applies the same shift when a pixel is read back.
 */
#include "standin/io/panel_snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "standin/io/image_output.h"
#include "standin/io/panel_font.h"
#include "standin/module/handler.h"

namespace {

using Color = std::uint32_t;  // 0xRRGGBB

constexpr Color Background = 0xBEBEBE;
constexpr Color TitleBand = 0x4A5A78;
constexpr Color TitleText = 0xFFFFFF;
constexpr Color Ink = 0x101010;
constexpr Color Field = 0xF0F0F0;
// Shares its name with the image type Frame, which is why WritePanelSnapshot has to say ::Frame.
constexpr Color Frame = 0x707070;
constexpr Color Button = 0xD8D8D8;
constexpr Color Detail = 0x505050;  // the panel's detail colour (0x1003)

// A label takes its width in character cells before its field; it is drawn this many pixels
// to the left, so that its last glyph keeps clear of the field's frame.
constexpr std::int32_t LabelGap = 2;

class Canvas {
public:
    Canvas(std::int32_t width, std::int32_t height)
        : width_(width), height_(height), rgb_(static_cast<std::size_t>(width) * height * 3) {}

    // Coordinates are the panel's; the title band lies above its y 0.
    void Plot(std::int32_t x, std::int32_t y, Color color) {
        // Panel row -SnapshotTitleHeight becomes picture row 0. The bounds test has to follow the
        // shift, and because it is made here, callers may pass coordinates outside the picture.
        y += SnapshotTitleHeight;
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        std::uint8_t *p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
        p[0] = static_cast<std::uint8_t>(color >> 16);
        p[1] = static_cast<std::uint8_t>(color >> 8);
        p[2] = static_cast<std::uint8_t>(color);
    }

    void Fill(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Color color) {
        // A width or height of zero or less draws nothing; Box relies on this when it is too small
        // to have an inside.
        for (std::int32_t j = 0; j < h; ++j) {
            for (std::int32_t i = 0; i < w; ++i) Plot(x + i, y + j, color);
        }
    }

    void Box(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Color inside) {
        // The whole rectangle is painted in the frame colour first, then the inside over it, which
        // leaves a border one pixel wide.
        Fill(x, y, w, h, Frame);
        Fill(x + 1, y + 1, w - 2, h - 2, inside);
    }

    void Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Color color) {
        // One step for each pixel along the longer axis, so the line has no gaps. From (0, 0) to
        // (4, 2) there are 4 steps, and step 2 has t = 0.5 and lands on (2, 1).
        const std::int64_t steps = std::max(std::llabs(static_cast<std::int64_t>(x2) - x1),
                                            std::llabs(static_cast<std::int64_t>(y2) - y1));
        // Bounds the work for endpoints far outside the picture: a 100 x 100 canvas plots at most
        // 801 points, counted from the first end. t still divides by the full step count, so the
        // slope is unchanged.
        const std::int64_t limit = std::min<std::int64_t>(steps, 4 * (width_ + height_));
        for (std::int64_t s = 0; s <= limit; ++s) {
            // Both ends on the same pixel give zero steps: one point is drawn, without dividing by
            // zero.
            const double t = steps == 0 ? 0.0 : static_cast<double>(s) / steps;
            Plot(static_cast<std::int32_t>(std::lround(x1 + (x2 - x1) * t)),
                 static_cast<std::int32_t>(std::lround(y1 + (y2 - y1) * t)), color);
        }
    }

    // Text in the panel font, one character cell after another, its top-left corner at (x, y);
    // nothing of it at or right of `clip`.
    void Text(std::int32_t x, std::int32_t y, const std::string &text, Color color,
              std::int32_t clip = std::numeric_limits<std::int32_t>::max()) {
        if (y < -SnapshotTitleHeight - GlyphHeight || y >= height_) return;  // none of it shows
        // Stops long text at the right edge of the picture. Characters left of the picture are
        // still stepped over, since later ones may show.
        clip = std::min(clip, width_);
        for (const char character : text) {
            if (x >= clip) return;
            for (std::int32_t j = 0; j < GlyphHeight; ++j) {
                for (std::int32_t i = 0; i < GlyphWidth && x + i < clip; ++i) {
                    if (GlyphInk(static_cast<unsigned char>(character), i, j))
                        Plot(x + i, y + j, color);
                }
            }
            x += PanelCharWidth;
        }
    }

    // Moves the pixels out, so nothing may be drawn on the canvas afterwards.
    PanelPicture Take() { return {width_, height_, std::move(rgb_)}; }

private:
    std::int32_t width_, height_;
    std::vector<std::uint8_t> rgb_;
};

std::string Number(double value) {
    char buffer[32];
    // %g keeps six significant digits and drops trailing zeros: 0.50 shows as 0.5, and 1234567 as
    // 1.23457e+06.
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string Joined(const std::vector<std::string> &parts, const char *separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
    return text;
}

// The value as the control shows it.
std::string ValueText(const ControlState &c, const Scene &scene) {
    switch (c.kind) {
        case ControlKind::Float: return Number(c.number);
        case ControlKind::Edit: return c.text;
        case ControlKind::Rgb:
            return std::to_string(c.rgb[0]) + " " + std::to_string(c.rgb[1]) + " " +
                   std::to_string(c.rgb[2]);
        case ControlKind::ItemList: {
            const SceneItem *item = scene.Find(static_cast<ItemId>(c.integer));
            return item ? item->name : "(none)";
        }
        case ControlKind::Popup:
        case ControlKind::Choice: {
            const auto index = static_cast<std::size_t>(c.integer);
            // An index outside the list shows as empty text: with two choices, 0 and 1 are shown,
            // while -1 and 2 are not.
            return c.integer >= 0 && index < c.choices.size() ? c.choices[index] : "";
        }
        default: return std::to_string(c.integer);
    }
}

// Clamps each channel before packing, so that none spills into its neighbour: 300, -5, 16 becomes
// 0xFF0010.
Color ClampedRgb(const std::int32_t rgb[3]) {
    Color color = 0;
    for (int i = 0; i < 3; ++i)
        color = (color << 8) | static_cast<Color>(std::clamp(rgb[i], 0, 255));
    return color;
}

void DrawControl(Canvas &canvas, const ControlState &c, const Scene &scene) {
    const ControlBox field = FieldBox(c);
    const std::int32_t textY = c.y + 6;
    // A button carries its label inside its box, so it returns before the code that puts a label
    // to the left of a field.
    if (c.kind == ControlKind::Button) {
        canvas.Box(field.x, field.y, field.width, field.height, Button);
        canvas.Text(c.x + 8, textY, c.label, Ink);
        return;
    }
    // The label ends where the field begins.
    const std::int32_t fieldX = c.x + c.LabelWidth();
    // Right-aligned: the start is counted back from the field by the text's width, so a long label
    // runs out to the left.
    canvas.Text(fieldX - LabelGap - TextWidth(c.label), textY, c.label, Ink);
    if (c.kind == ControlKind::Area) {
        canvas.Box(field.x, field.y, field.width, field.height, Background);
    } else if (c.kind == ControlKind::Bool) {
        canvas.Box(field.x, field.y, field.width, field.height, Field);
        // The 8-pixel mark sits 3 pixels in from each edge of the 14-pixel box.
        if (c.integer != 0) canvas.Fill(field.x + 3, field.y + 3, 8, 8, Ink);
    } else if (c.kind == ControlKind::Text) {
        canvas.Text(fieldX, textY, Joined(c.lines, "  "), Ink);
    } else {
        canvas.Box(field.x, field.y, field.width, field.height, Field);
        // The value inside the field's frame, cut where the frame is.
        canvas.Text(field.x + 4, textY, ValueText(c, scene), Ink, field.x + field.width - 1);
        if (c.kind == ControlKind::Rgb) {
            // The swatch stands in the 24 pixels FieldBox takes off an Rgb field. With a width of
            // 100 the field covers columns 0 to 75 and the swatch 80 to 95.
            canvas.Box(fieldX + c.width - 20, c.y + 2, 16, 16, ClampedRgb(c.rgb));
        }
    }
}

}  // namespace

ControlBox FieldBox(const ControlState &c) {
    const std::int32_t fieldX = c.x + c.LabelWidth();
    switch (c.kind) {
        case ControlKind::Button: return {c.x, c.y + 1, c.width, 18};
        // One pixel larger on each side than the area itself, so the frame surrounds its pixels
        // instead of covering them.
        case ControlKind::Area: return {fieldX - 1, c.y - 1, c.desc.width + 2, c.desc.height + 2};
        case ControlKind::Bool: return {fieldX, c.y + 3, 14, 14};
        case ControlKind::Rgb: return {fieldX, c.y + 2, c.width - 24, 16};
        default: return {fieldX, c.y + 2, c.width, 16};
    }
}

std::uint32_t PanelPicture::At(std::int32_t x, std::int32_t y) const {
    y += SnapshotTitleHeight;
    // Outside the picture the answer is 0, the same as for a black pixel.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const std::uint8_t *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return (static_cast<std::uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
}

PanelPicture DrawPanelPicture(const PanelState &panel, const Scene &scene) {
    // A size of zero or less becomes 1, and the upper limit bounds the memory the canvas takes.
    const std::int32_t width = std::clamp(panel.width, 1, 8192);
    const std::int32_t height = std::clamp(panel.height, 1, 8192) + SnapshotTitleHeight;
    Canvas canvas(width, height);
    canvas.Fill(0, -SnapshotTitleHeight, width, SnapshotTitleHeight, TitleBand);
    canvas.Text(8, -SnapshotTitleHeight + 6, panel.title, TitleText);
    canvas.Fill(0, 0, width, height - SnapshotTitleHeight, Background);

    // What the panel's draw callback drew, then the controls, then the areas' pixels on top.
    for (const CanvasLine &line : panel.lines)
        canvas.Line(line.x1, line.y1, line.x2, line.y2, Detail);
    for (const CanvasText &text : panel.texts) canvas.Text(text.x, text.y, text.text, Detail);
    for (const auto &control : panel.controls) DrawControl(canvas, *control, scene);
    // Pixels are used only when their count matches the panel's unclamped size, which the indexing
    // below depends on. Those beyond a clamped picture are dropped by Plot.
    if (panel.pixels.size() == static_cast<std::size_t>(panel.width) * panel.height) {
        for (std::int32_t y = 0; y < panel.height; ++y) {
            for (std::int32_t x = 0; x < panel.width; ++x) {
                const std::int32_t rgb =
                    panel.pixels[static_cast<std::size_t>(y) * panel.width + x];
                // A negative value leaves whatever was drawn beneath it visible.
                if (rgb >= 0) canvas.Plot(x, y, static_cast<Color>(rgb));
            }
        }
    }
    return canvas.Take();
}

// Throws ImageError for a path that does not end in .png or .tga, but only after the picture has
// been drawn and scaled.
void WritePanelSnapshot(const PanelState &panel, const Scene &scene, const std::string &path) {
    const PanelPicture picture = DrawPanelPicture(panel, scene);
    // Each pixel of the picture as a square of SnapshotScale pixels, opaque; written as every
    // picture is, whole or not at all.
    ::Frame scaled(picture.width * SnapshotScale, picture.height * SnapshotScale);
    for (std::int32_t y = 0; y < scaled.height; ++y) {
        for (std::int32_t x = 0; x < scaled.width; ++x) {
            // Integer division maps each output pixel back to its source: at a scale of 2, output
            // (5, 3) would come from picture pixel (2, 1).
            const std::size_t from =
                (static_cast<std::size_t>(y / SnapshotScale) * picture.width + x / SnapshotScale) *
                3;
            std::uint8_t *to = scaled.At(x, y);
            std::copy_n(&picture.rgb[from], 3, to);
            to[3] = 255;
        }
    }
    WriteImage(scaled, path);
}
