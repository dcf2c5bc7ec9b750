/*
 * Runs the modal panel that edits a lighter's settings. VisitSettings defines one fixed sequence
 * of controls: ControlBuilder creates them, and ControlWriter and ControlReader find them again by
 * position alone. Load and Save exchange a configuration file with the controls through a
 * temporary instance, while ReadBack stores the controls into the edited instance and the shared
 * preview settings on confirmation. The controls hold pointers to a context on the stack of
 * ActivateLighterInterface, which must outlive the panel.
 */
#include "shaders/lighter_panel.h"

#include <string>

#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/text_file.h"
#include "module/activation.h"
#include "module/global.h"
#include "shaders/lighter_preview.h"

namespace {

constexpr char Title[] = "Glimmerkit - Lighter";
constexpr char FileTitle[] = "Lighter configuration filename";
constexpr std::int32_t FileBufferSize = 512;
constexpr std::int32_t TextBufferSize = 256;  // at most 255 characters of a tag or exclusion

// One set for the whole module: BuildPanel shows it and ReadBack replaces it, so confirmed values
// carry over to the next panel.
LighterPreviewSettings previewSettings;

// Where a control goes: the panel's own placement, right-aligned to a column, or placed.
struct Placement {
    // Own leaves a control where addControl put it; x and y count only for the other two kinds.
    enum Kind { Own, Aligned, Placed } kind = Own;
    std::int32_t x = 0, y = 0;
};
Placement OwnPlace() { return {}; }
Placement AlignedAt(std::int32_t x, std::int32_t y) { return {Placement::Aligned, x, y}; }
Placement PlacedAt(std::int32_t x, std::int32_t y) { return {Placement::Placed, x, y}; }

// The rows and ambient settings are visited in one order by three visitors: the builder
// (adds, places and fills each control), the writer (fills existing controls) and the reader
// (takes their values). The default row has no tag, "Specular:" or "Glossiness:".
template <typename Visitor>
void VisitRow(Visitor &v, LightSettings &row, std::int32_t y0, const char *tagLabel) {
    const bool tagged = tagLabel != nullptr;
    // Without a tag, Phase and Contrast drop to the second line, into the columns that Specular
    // and Glossiness leave free. For the default row, y0 = 250 puts all four numbers at 270, below
    // the heading that DrawPanel draws at 255.
    const std::int32_t topY = tagged ? y0 : y0 + 20;
    if (tagged) v.Text(tagLabel, 30, row.tag, AlignedAt(100, y0));
    v.Float("Phase:", row.phase, AlignedAt(350, topY));
    v.Float("Contrast:", row.contrast, AlignedAt(500, topY));
    v.Float("Transmittance:", row.transmittance, AlignedAt(100, y0 + 20));
    v.Float("Scale:", row.scale, AlignedAt(215, y0 + 20));
    if (tagged) {
        v.Float("Specular:", row.specular, AlignedAt(350, y0 + 20));
        v.Number("Glossiness:", row.glossiness, AlignedAt(500, y0 + 20));
    }
    v.Rgb("Custom Specular Color:", row.customSpecular, PlacedAt(10, y0 + 45));
    v.Flag("Prevent over-brightness", row.preventOverBrightness, PlacedAt(225, y0 + 70));
    v.Flag("Use Custom Specular Color", row.useCustomSpecular, PlacedAt(10, y0 + 70));
    v.Text("Exclude: ", 15, row.exclude, PlacedAt(400, y0 + 70));
}

template <typename Visitor>
void VisitSettings(Visitor &v, LighterInstance &l) {
    // The rows start 120 apart, in step with the lines DrawPanel draws at 120, 240 and 360. A
    // tagged row has 11 controls and the default row 8, so with the three ambient ones the
    // sequence is 33 long. ReadBack relies on what follows it.
    VisitRow(v, l.light1, 10, "Light 1 Tag:");
    VisitRow(v, l.light2, 130, "Light 2 Tag:");
    VisitRow(v, l.defaultLight, 250, nullptr);
    // Below the default row's exclusion, then beside the intensity.
    v.Rgb("Custom Ambient Color:", l.customAmbient, PlacedAt(0, v.LastY() + 50));
    v.Float("Ambient intensity:", l.ambientIntensity, OwnPlace());
    v.Flag("Use Custom Ambient Color", l.useCustomAmbient, PlacedAt(200, v.LastY()));
}

class ControlBuilder {
public:
    ControlBuilder(const PanelServices *panels, PanelId panel) : panels_(panels), panel_(panel) {}

    // All controls of the panel are added through here, so last_ is the newest one and LastY moves
    // with each call.
    PanelControl *Add(const char *type, const ControlDesc *desc, const char *label, Placement at) {
        last_ = panels_->addControl(panel_, type, desc, label);
        if (at.kind == Placement::Aligned) AlignControl(last_, at.x, at.y);
        if (at.kind == Placement::Placed) PlaceControl(last_, at.x, at.y);
        return last_;
    }
    // Needs an earlier Add, because last_ starts out null.
    std::int32_t LastY() const { return GetControlAttribute(last_, ControlY); }

    void Text(const char *label, std::int32_t width, const TextString &text, Placement at) {
        SetText(Add(ControlTypeEdit, EditDesc(width), label, at), text.text);
    }
    void Float(const char *label, float value, Placement at) {
        SetNumber(Add(ControlTypeFloat, FloatDesc(), label, at), value);
    }
    template <typename T>
    void Number(const char *label, T value, Placement at) {
        SetInteger(Add(ControlTypeNumber, IntegerDesc(30), label, at),
                   static_cast<std::int32_t>(value));
    }
    template <typename T>
    void Flag(const char *label, T value, Placement at) {
        SetInteger(Add(ControlTypeBool, BooleanDesc(), label, at),
                   static_cast<std::int32_t>(value));
    }
    void Rgb(const char *label, const std::uint16_t (&rgb)[3], Placement at) {
        SetRgb(Add(ControlTypeRgb, RgbDesc(), label, at), rgb[0], rgb[1], rgb[2]);
    }

private:
    const PanelServices *panels_;
    PanelId panel_;
    PanelControl *last_ = nullptr;
};

// Fills existing controls in visiting order. Labels, widths and placements are ignored, which is
// why LastY can return a constant.
class ControlWriter {
public:
    ControlWriter(const PanelServices *panels, PanelId panel) : walk_(panels, panel) {}
    std::int32_t LastY() const { return 0; }

    void Text(const char *, std::int32_t, const TextString &text, Placement) {
        SetText(walk_.Next(), text.text);
    }
    void Float(const char *, float value, Placement) { SetNumber(walk_.Next(), value); }
    template <typename T>
    void Number(const char *, T value, Placement) {
        SetInteger(walk_.Next(), static_cast<std::int32_t>(value));
    }
    template <typename T>
    void Flag(const char *label, T value, Placement at) {
        Number(label, value, at);
    }
    void Rgb(const char *, const std::uint16_t (&rgb)[3], Placement) {
        SetRgb(walk_.Next(), rgb[0], rgb[1], rgb[2]);
    }

private:
    ControlWalk walk_;
};

// Takes the fields by reference, so a visit overwrites the instance. The walk lasts as long as the
// reader, and walk() lets a caller carry on from the control after the last one visited.
class ControlReader {
public:
    ControlReader(const PanelServices *panels, PanelId panel) : walk_(panels, panel) {}
    std::int32_t LastY() const { return 0; }
    ControlWalk &walk() { return walk_; }

    void Text(const char *, std::int32_t, TextString &text, Placement) {
        char buffer[TextBufferSize];
        GetText(walk_.Next(), buffer, TextBufferSize);
        text = buffer;
    }
    void Float(const char *, float &value, Placement) {
        value = static_cast<float>(GetNumber(walk_.Next()));
    }
    // The integer as it stands (a check box is not reduced to 0 or 1); 16-bit fields keep the
    // low bits.
    template <typename T>
    void Number(const char *, T &value, Placement) {
        value = static_cast<T>(static_cast<std::uint32_t>(GetInteger(walk_.Next())));
    }
    template <typename T>
    void Flag(const char *label, T &value, Placement at) {
        Number(label, value, at);
    }
    void Rgb(const char *, std::uint16_t (&rgb)[3], Placement) {
        // GetRgb fills 32-bit values, so they are narrowed one by one. No range is imposed here: a
        // custom specular channel of 300 is stored as 300 and cut to 255 only by
        // PrepareLightSettings.
        std::int32_t values[3];
        GetRgb(walk_.Next(), values);
        for (int i = 0; i < 3; ++i) rgb[i] = static_cast<std::uint16_t>(values[i]);
    }

private:
    ControlWalk walk_;
};

// Four lines separating the rows and the ambient settings, and the default row's heading.
void DrawPanel(PanelId panel, void *userData, std::int32_t /*mode*/) {
    // This is the service table BuildPanel stored under PanelUserData, not the context that the
    // controls carry.
    const auto *panels = static_cast<const PanelServices *>(userData);
    if (!panels || !panels->drawFuncs) return;
    const DrawFuncs *draw = panels->drawFuncs;
    const std::int32_t width = GetPanelAttribute(panels, panel, PanelWidth);
    // The lines stay 10 away from both edges: a panel 600 wide gets them from 10 to 590.
    for (const std::int32_t y : {120, 240, 360, 427}) {
        draw->drawLine(panel, PanelColorDetail, 10, y, width - 10, y);
    }
    draw->drawText(panel, "DEFAULT:", PanelColorDetail, 40, 255);
}

// Asks for a configuration file with the pattern and, unless the user cancels, hands the
// chosen name and a temporary instance with create's defaults to `use`.
template <typename Use>
void WithChosenFile(void *userData, const char *pattern, Use use) {
    const auto *context = static_cast<const LighterPanelContext *>(userData);
    if (!context) return;
    LighterInstance *temporary = NewInstance<LighterInstance>();
    if (!temporary) return;
    char baseName[FileBufferSize] = {};
    char path[FileBufferSize] = "c:\\";
    char fullName[FileBufferSize] = {};
    // std::string::copy adds no terminator; the zeroed buffer and the limit of 511 characters
    // provide it.
    std::string(pattern).copy(baseName, FileBufferSize - 1);
    if (context->fileRequest(FileTitle, baseName, path, fullName, FileBufferSize) != 0) {
        // Ends the name even if the request filled the whole buffer.
        fullName[FileBufferSize - 1] = '\0';
        // The instance is deleted right after this call, so `use` must not keep the reference.
        use(*context, *temporary, fullName);
    }
    DeleteInstance(temporary);
}

// "Load": a configuration file into the controls; the instance changes only on confirmation.
void LoadPressed(PanelControl * /*control*/, void *userData) {
    WithChosenFile(
        userData, "<*.ltr",
        [](const LighterPanelContext &context, LighterInstance &loaded, const char *fileName) {
            // A file that cannot be opened reads as empty: every field keeps create's default.
            std::string text;
            ReadTextFile(fileName, text);
            ReadLighterText(loaded, text.c_str());
            // A new writer begins a new walk over the controls. The whole sequence is written,
            // including fields the file did not set, so earlier entries are replaced by create's
            // defaults there. The preview controls are not part of it and keep their values.
            ControlWriter writer(context.panels, context.panel);
            VisitSettings(writer, loaded);
            context.panels->draw(context.panel, 3);
        });
}

// "Save": the controls as they stand into a configuration file.
void SavePressed(PanelControl * /*control*/, void *userData) {
    WithChosenFile(
        userData, ">*.ltr",
        [](const LighterPanelContext &context, LighterInstance &saved, const char *fileName) {
            // Takes what the panel shows rather than the edited instance, so entries not yet
            // confirmed are saved too. They are in percent and degrees, as ReadLighterText expects
            // to find them again.
            ReadLighterControls(context.panels, context.panel, saved);
            WriteTextFile(fileName, LighterText(saved));
        });
}

// A click on the preview draws it again.
void PreviewClicked(PanelControl *area, void *userData) {
    if (userData && area && area->draw) area->draw(area, 3);
}

void BuildPanel(LighterPanelContext &context) {
    const PanelServices *panels = context.panels;
    const PanelId panel = context.panel;
    // The slot takes a non-const pointer, hence the cast; DrawPanel turns it back into a const
    // one.
    SetPanelPointer(panels, panel, PanelUserData, const_cast<PanelServices *>(panels));
    SetPanelCallback(panels, panel, PanelDrawCallback, reinterpret_cast<void (*)(void)>(DrawPanel));

    ControlBuilder builder(panels, panel);
    VisitSettings(builder, *context.instance);
    // Taken before the buttons are added, since each Add changes what LastY returns; both buttons
    // share this height.
    const std::int32_t ambientY = builder.LastY();

    const auto button = [&](const char *label, std::int32_t x, ControlEventFunc pressed) {
        PanelControl *control =
            builder.Add(ControlTypeButton, ButtonDesc(15), label, PlacedAt(x, ambientY));
        // WithChosenFile casts this pointer back to a LighterPanelContext, so the type must stay
        // the same on both sides.
        SetControlPointer(control, ControlUserData, &context);
        SetControlCallback(control, ControlEventCallback,
                           reinterpret_cast<void (*)(void)>(pressed));
    };
    button("Load", 450, LoadPressed);
    button("Save", 500, SavePressed);

    PanelControl *area = builder.Add(
        ControlTypeArea, AreaDesc(LighterPreviewSize, LighterPreviewSize), "Preview:", OwnPlace());
    SetControlPointer(area, ControlUserData, &context);
    SetControlCallback(area, ControlEventCallback,
                       reinterpret_cast<void (*)(void)>(PreviewClicked));
    SetControlCallback(area, ControlDrawCallback,
                       reinterpret_cast<void (*)(void)>(DrawLighterPreview));
    // Kept for the four controls below, which are placed relative to the preview and would
    // otherwise shift with each Add.
    const std::int32_t previewY = builder.LastY();

    const LighterPreviewSettings &preview = previewSettings;
    // ReadBack takes these controls by position, so their order must stay diffuse, specular,
    // colour, checkers, directly after the preview area.
    SetNumber(
        builder.Add(ControlTypeFloat, FloatDesc(), "Preview Diffuse:", AlignedAt(225, previewY)),
        preview.diffuse);
    SetNumber(builder.Add(ControlTypeFloat, FloatDesc(),
                          "Preview Specular:", AlignedAt(225, previewY + 20)),
              preview.specular);
    SetRgb(builder.Add(ControlTypeRgb, RgbDesc(), "Preview Color:", AlignedAt(269, previewY + 40)),
           preview.color[0], preview.color[1], preview.color[2]);
    SetInteger(builder.Add(ControlTypeBool, BooleanDesc(), "Checkers", PlacedAt(400, previewY)),
               preview.checkers);
}

// Confirmation: the rows and ambient settings into the instance, the preview controls into
// the module-wide preview settings.
void ReadBack(const PanelServices *panels, PanelId panel, LighterInstance &lighter) {
    ControlReader reader(panels, panel);
    VisitSettings(reader, lighter);
    ControlWalk &walk = reader.walk();
    // The walk stands after control 33, so skipping 34 to 36 makes the diffuse level, number 37,
    // the next one. A control added before it in BuildPanel, outside VisitSettings, must be
    // counted here as well.
    for (int skipped = 0; skipped < 3; ++skipped) walk.Next();  // Load, Save, the preview
    previewSettings.diffuse = GetNumber(walk.Next());
    previewSettings.specular = GetNumber(walk.Next());
    GetRgb(walk.Next(), previewSettings.color);
    previewSettings.checkers = GetInteger(walk.Next());
}

}  // namespace

// Returns the shared settings themselves, so a change made through the reference shows up in the
// next panel that is built.
LighterPreviewSettings &LighterPreview() { return previewSettings; }

// Unlike ReadBack, stops after the lighter's own 33 controls and leaves the preview settings
// alone. The values arrive as entered, in percent and degrees and without Init's clamps.
void ReadLighterControls(const PanelServices *panels, PanelId panel, LighterInstance &lighter) {
    ControlReader reader(panels, panel);
    VisitSettings(reader, lighter);
}

std::int32_t ActivateLighterInterface(std::int32_t /*version*/, HostGlobalFunc global, void *local,
                                      void * /*serverData*/) {
    // Looked up first because the two later failures are reported through it; when it is missing
    // itself, the status is the only sign.
    const auto *messages = LookupService<MessageFuncs>(global, ServiceMessages);
    if (!messages) return StatusServiceMissing;
    const auto fileRequest = LookupFunction<FileRequestFunc>(global, ServiceFileRequest);
    if (!fileRequest) {
        ReportMissingFileRequest(messages);
        return StatusServiceMissing;
    }
    const auto *panels = LookupService<PanelServices>(global, ServicePanels);
    if (!panels) {
        ReportMissingPanels(messages);
        return StatusServiceMissing;
    }
    auto *lighter = static_cast<LighterInstance *>(local);
    // The panel is still null here; the build step sets it before BuildPanel hands the context to
    // any control. The controls and both lambdas refer to these locals, so this relies on
    // RunModalPanel returning only once the panel is finished.
    LighterPanelContext context{lighter, fileRequest, panels, nullptr};
    RunModalPanel(
        panels, Title, PanelOpenBlocking | PanelOpenCancel,
        [&](PanelId panel) {
            context.panel = panel;
            BuildPanel(context);
        },
        [&](PanelId panel) { ReadBack(panels, panel, *lighter); });
    // The same status is returned whether or not the settings were confirmed.
    return StatusOk;
}
