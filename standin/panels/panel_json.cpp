/*
 * Turns a panel's state into JSON without changing it. PanelJson goes through the controls,
 * ControlJson describes each one, and ControlValueJson picks the value by the control's kind. The
 * scene is needed to turn item ids into names and to list the items on offer.
 */
#include "standin/panels/panel_json.h"

#include "standin/module/records.h"

using nlohmann::json;

json RecordsJson(const std::vector<std::string> &records) {
    json texts = json::array();
    for (const std::string &record : records) texts.push_back(BytesAsText(record));
    return texts;
}

json ControlValueJson(const Scene &scene, const ControlState &c) {
    switch (c.kind) {
        case ControlKind::Float: return c.number;
        case ControlKind::Rgb: return json::array({c.rgb[0], c.rgb[1], c.rgb[2]});
        case ControlKind::Edit: return BytesAsText(c.text);
        case ControlKind::ItemList: {
            const SceneItem *item = scene.Find(static_cast<ItemId>(c.integer));
            // Null when the scene has no item with the stored id.
            return item ? json(item->name) : json(nullptr);
        }
        case ControlKind::Text: return RecordsJson(c.lines);
        case ControlKind::Button:
        // Becomes a JSON null, so the "value" key is present for these kinds too.
        case ControlKind::Area: return nullptr;
        // A popup or choice gives its index here; the names are under "choices".
        default: return c.integer;
    }
}

json ControlJson(const Scene &scene, const ControlState &c) {
    json control{{"type", c.type},
                 {"label", BytesAsText(c.label)},
                 {"x", c.x},
                 {"y", c.y},
                 {"width", c.width},
                 {"height", c.height},
                 {"value", ControlValueJson(scene, c)}};
    // Left out when empty, so a reader must test for the key.
    if (!c.choices.empty()) control["choices"] = RecordsJson(c.choices);
    if (c.kind == ControlKind::Slider) {
        control["min"] = c.desc.minimum;
        control["max"] = c.desc.maximum;
    }
    if (c.kind == ControlKind::ItemList) {
        json items = json::array();
        for (const SceneItem &item : scene.Items(c.desc.itemKind)) items.push_back(item.name);
        control["items"] = items;
    }
    return control;
}

json PanelJson(const Scene &scene, const PanelState &panel) {
    json controls = json::array();
    for (const auto &c : panel.controls) controls.push_back(ControlJson(scene, *c));
    return {{"title", BytesAsText(panel.title)}, {"controls", controls}};
}
