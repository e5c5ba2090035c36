// The polygon mask: renders a list of polygons into one grey mask texture. Inside its outline
// each enabled polygon gives a linear ramp, a radial ramp or a constant, white outside; the
// polygons' values multiply, and where none lies the mask is white. The engine of the "Texture
// mask" node; its editor window holds it. Main thread only.
#pragma once

#include "core/util/CallbackSignal.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"

#include <cstddef>
#include <cstdint>
#include <rapidjson/fwd.h>
#include <vector>

class VPolygon;
using JsonValue = rapidjson::Value;

class MaskBase
{
public:
    // ownerId: the id the owning node was made with (its VXId, or the pending id).
    explicit MaskBase(uint32_t ownerId);
    // Removes every polygon from the object list.
    ~MaskBase();
    MaskBase(const MaskBase&) = delete;
    MaskBase& operator=(const MaskBase&) = delete;

    // Keeps the mask framebuffer at W x H and renders it when something changed: first use, a
    // size change, the enabled flag or a dirty polygon. Disabled: plain white.
    void Update(int width, int height, bool enabled);
    void Render();

    // Adopts the polygon at `place` (held to the list's end), or, given none, makes "Polygon %d"
    // as one undo step and appends it. At the limit a warning is logged; the polygon is kept,
    // but only the first sixteen enabled polygons take part in the mask.
    VPolygon* AddPolygon(VPolygon* polygon, size_t place = SIZE_MAX);
    // A polygon from its JSON (undo, redo, the editor's setup); false without a reference. A
    // record's "ListIndex" (an undone removal) puts it back at that place, else it is appended.
    bool CreatePolygonFromJson(const JsonValue& json);
    // The callers' removal: the next Update renders again.
    void RemovePolygon(VPolygon* polygon);

    // The mask's colour texture; null before the first Update.
    NodeTextureRef MaskTexture();
    // Gives the mask's framebuffer back (the texture kept for MaskTexture holds it too); the
    // next Update makes one again and renders.
    void ReleaseFramebuffer();

    CallbackSignal<> changed;
    int maxPolygons = 16;
    bool enabled = true;
    int nameCounter = 0;
    uint32_t ownerId;
    VPolygon* currentPolygon = nullptr;
    NodeTextureRef helperTexture;
    GlFboRef maskFramebuffer;
    int changeCounter = 0;
    std::vector<VPolygon*> polygons;  // owned
    bool rendered = false;
    // The last size the GPU refused: the framebuffer it fell back to stands for it until the
    // size changes, so it is not asked for again (and everything rebuilt) at every frame.
    int refusedWidth = 0, refusedHeight = 0;

private:
    void AdvanceCounter();
    void CountWhiteAfterPolygons();

    NodeTextureRef mMaskTexture;
    // The mask framebuffer holds a picture drawn from polygons (not plain white).
    bool mShowsPolygons = false;
    const GlFbo* mMaskTextureFbo = nullptr;
};
