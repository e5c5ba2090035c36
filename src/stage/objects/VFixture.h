// The DMX pixel fixture: a flat panel on the stage whose pixels are laid out by a fixture model.
// Throwers, nodes and routes put content on it like on a video screen; each pixel's colour is
// sampled from that content and goes out over DMX from the fixture's start address.
//
// Contents: property ids; the DMX address rule; the class (construction, operations,
// properties, plain fields); the maker's registration. The inspector sections are in
// FixtureInspector.cpp.
#pragma once

#include "stage/ViewportActor.h"
#include "stage/objects/FixturePixels.h"
#include "stage/objects/SurfaceContent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FixtureModel;

enum FixturePropertyId : uint32_t
{
    FixturePropId_Resolution = 100,
    FixturePropId_Blending = 101,
    FixturePropId_StartUniverse = 220,
    FixturePropId_StartChannel = 221,
    FixturePropId_Enabled = 222,
    FixturePropId_AllowPixelSplitting = 223,
};

// The inspector limits of the start address; values read from files, records and peers are
// held to them too, so that no address can point past the DMX output buffer.
inline constexpr int32_t kFixtureMaxStartUniverse = 32767;
inline constexpr int32_t kFixtureMaxStartChannel = 512;

// What the fixture asks of the DMX subsystem: the default model, applied when none is given.
struct FixtureObjectLinks
{
    std::function<const FixtureModel*()> defaultModel;
};
FixtureObjectLinks& GetFixtureObjectLinks();

class VFixture : public ViewportActor, public FixtureDmxWriter
{
public:
    // Without a model the default model is applied (with a warning). Rotation in radians.
    VFixture(uint32_t id, const glm::vec3& position, const FixtureModel* model = nullptr,
             const glm::vec3& rotation = glm::vec3(0.0f));
    ~VFixture() override;

    // ---- operations of every stage object ----
    void WriteJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue& data) override;
    glm::ivec2 GetResolution() override { return Resolution.current; }
    void RenderTextureToContent(std::shared_ptr<NodeTexture> texture) override;
    void RenderSourceToContent(VRenderToCanvasOrObjectNode& source) override;
    void RenderTextureToContentArea(const RenderPlacement& record, ViewportActor* thrower,
                                    std::shared_ptr<NodeTexture> texture) override;
    void RenderTexturesToContentAreas(const std::vector<std::shared_ptr<NodeTexture>>& textures) override;
    void OnOwnPropertyChanged(int propertyId) override;
    std::shared_ptr<TriangleMesh> BuildWorldMesh() override;
    bool CanObserve(const ViewportActor& object) const override;
    bool TryAddObservedObjects(const std::vector<ViewportActor*>& objects) override;
    bool TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects) override;
    bool CreateContentSources(const std::vector<InputContentArea*>& areas, const glm::vec2* point,
                              bool recordUndo) override;
    void DrawSizeInfo() override;
    void DrawTypeSection() override;
    // The inspector's "Content" section: its resolution, settings and the throwers lighting it.
    void DrawContentSectionHook() override { DrawContentSection(); }
    void DrawSourcesSection() override { DrawSurfaceSourcesSection(*this); }
    void DrawContentSettings() override;
    void DrawResolutionField(const char* label) override;
    void DrawContentContextMenu() override;
    void ConstrainSize() override;
    void UpdateFrame() override;
    void DrawInViewport(bool decorated) override;
    std::shared_ptr<NodeTexture> GetContentTexture() override { return Content.Texture(); }
    // The objects' menu offers "Export" for fixtures as for the other content classes.
    void ExportContentTexture() override { ExportContentAsPng(true); }
    void ReleaseOwnResources() override;

    // ---- what the DMX engine's fill asks ----
    bool IsDmxEnabled() const override { return Enabled.current; }
    // The pixels' levels from the start address, dimmed by the master opacity and the output
    // opacity; nothing on a cluster machine the fixture does not run on.
    void WriteDmx(vxdmx::DmxUniverses& out, std::vector<vxdmx::DmxWrittenSpan>& written) override;
    FixtureDmxPlacement DmxPlacement() const;

    // ---- the fixture's own ----
    // The model in use: the one set when it is still listed (or the default model), else the
    // listed model of the same name, else the default. Null only when there is no model at all.
    const FixtureModel* Model();
    // Makes the model the fixture's (null: the default); the pixels are rebuilt next frame.
    void SetModel(const FixtureModel* model);
    const std::string& ModelName() const { return mModelName; }
    // The model's pixels or panel changed (the fixture editor): both are built again, and the
    // fixture keeps the model and the name it has.
    void ModelChanged();
    // The flat panel of the model's size times Size.
    void RebuildMesh();
    // What fills the content this frame.
    void UpdateContent();
    SurfacePlacement Placement();
    // The "End (uni/chan)" of the inspector: universe and channel of the channel just past the
    // last one the pixels take.
    glm::ivec2 DmxEndAddress();

    // A file's entry: null when it has no "Data" object or no "Fixture" text in it.
    static VFixture* CreateFromJson(uint32_t requestedId, const JsonValue& json);

    // ---- properties, in registration order ----
    VXProperty<glm::ivec2> Resolution;       // 100
    VXProperty<int32_t> StartUniverse;       // 220: 0-based universe of the first pixel
    VXProperty<int32_t> StartChannel;        // 221: 1..512
    VXProperty<bool> Enabled;                // 222: the DMX engine writes the pixels
    VXProperty<bool> AllowPixelSplitting;    // 223: a pixel's channels may cross a universe end
    VXProperty<int32_t> Blending;            // 101: 0 the last thrower wins, else adds

    // ---- plain fields ----
    SurfaceContent Content;
    FixturePixels Pixels;
    std::shared_ptr<TriangleMesh> BakeMesh;  // null: made again at the next projection
    // Set at creation, when the observed list changes and when the model changes: the pixel
    // layout is to be built again from the model.
    bool PixelsDirty = false;

private:
    const FixtureModel* mModel = nullptr;
    std::string mModelName;  // the model's name as the file names it
    // The model in use stands in for one that is not loaded: mModelName stays that one's.
    bool mStandIn = false;
};

// The model a stage object uses when it is a fixture; null for any other object.
const FixtureModel* FixtureModelOf(ViewportActor& object);
// Every fixture on the stage that uses the model takes its layout and size again (an edit in
// the fixture editor): panel, pixels and their DMX order are rebuilt next frame.
void RebuildFixturesUsingModel(const FixtureModel& model);

// The maker of type 6 from a file's entry.
void RegisterFixtureKind();
void UnregisterFixtureKind();
