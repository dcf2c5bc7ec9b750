/*
 * Turns an open panel into JSON that a page can show without further requests. The panel's own
 * JSON comes first, each control then gets the box of its field, and the drawn picture is copied
 * to RGBA, packed as PNG and put in as Base64 text.
 */
#include "app/studio/panel_view.h"

#include <algorithm>

#include "standin/io/image_output.h"
#include "standin/io/panel_snapshot.h"
#include "standin/panels/panel_json.h"

using nlohmann::json;

namespace {
std::string Base64(const std::string &bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // The cast keeps bytes from 128 up from being sign-extended over the group; missing
            // bytes count as zero.
            group = group << 8 | (k < left ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // One byte left gives two digits and two '=', two give three and one: "M" becomes
            // "TQ==".
            text += k <= left ? digits[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return text;
}

// The picture without its title band: the page shows the title itself.
Frame PanelBody(const Scene &scene, const PanelState &panel) {
    const PanelPicture picture = DrawPanelPicture(panel, scene);
    Frame body(picture.width, picture.height - SnapshotTitleHeight);
    for (std::int32_t y = 0; y < body.height; ++y) {
        for (std::int32_t x = 0; x < body.width; ++x) {
            const std::uint32_t rgb = picture.At(x, y);
            std::uint8_t *to = body.At(x, y);
            // Red is in bits 16 to 23, green and blue below; each cast keeps the low byte.
            to[0] = static_cast<std::uint8_t>(rgb >> 16);
            to[1] = static_cast<std::uint8_t>(rgb >> 8);
            to[2] = static_cast<std::uint8_t>(rgb);
            to[3] = 255;
        }
    }
    return body;
}
}  // namespace

json PanelView(const Scene &scene, const PanelState &panel) {
    json view = PanelJson(scene, panel);
    for (std::size_t i = 0; i < panel.controls.size(); ++i) {
        const ControlBox field = FieldBox(*panel.controls[i]);
        // Relies on PanelJson listing the controls in the order of panel.controls.
        view["controls"][i]["field"] = {
            {"x", field.x}, {"y", field.y}, {"width", field.width}, {"height", field.height}};
    }
    const Frame body = PanelBody(scene, panel);
    view["width"] = body.width;
    view["height"] = body.height;
    view["picture"] = "data:image/png;base64," + Base64(PngBytes(body, PngCompression::Quick));
    return view;
}
