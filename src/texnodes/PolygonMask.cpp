#include "texnodes/PolygonMask.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/LogMessage.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "texnodes/PolygonObjects.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
void ClearBound(int width, int height, float r, float g, float b, float a)
{
    glViewport(0, 0, width, height);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}
}

MaskBase::MaskBase(uint32_t owner) : ownerId(owner) {}

MaskBase::~MaskBase()
{
    std::vector<VPolygon*> list;
    list.swap(polygons);
    for (VPolygon* polygon : list)
        if (IsObjectListed(polygon)) RemoveObject(polygon);
    maskFramebuffer.reset();
    helperTexture.reset();
}

VPolygon* MaskBase::AddPolygon(VPolygon* polygon, size_t place)
{
    if (static_cast<int>(polygons.size()) >= maxPolygons)
        LogMessage("Polygon mask node", LogLevel_Warning, "Maximum number of polygons (%d) reached", maxPolygons);
    if (polygon)
    {
        polygon->parent = ownerId;
        polygons.insert(polygons.begin() + static_cast<std::ptrdiff_t>(std::min(place, polygons.size())), polygon);
        ++nameCounter;
        return polygon;
    }
    polygon = CreateObjectWithNewId<VPolygon>();
    polygon->parent = ownerId;
    polygon->Name.SetFormatted("Polygon %d", nameCounter);
    polygons.push_back(polygon);
    ++nameCounter;
    // Its creation is a step of its own, or a part of the step the caller holds open: either
    // way undoing that step takes the polygon away again.
    {
        ScopedUndoStep step("");
        if (UndoController* undo = GetUndoController(); undo && undo->InTransaction())
            undo->RecordObjectCreated(*polygon);
    }
    return polygon;
}

bool MaskBase::CreatePolygonFromJson(const JsonValue& json)
{
    if (!json.IsObject()) return false;
    auto* polygon = CreateObjectFromJson<VPolygon>(json);
    if (!polygon) return false;
    if (SuppressReadJsonDepth() == 0) polygon->ReadJson(json);
    polygon->meshDirty = true;
    polygon->renderDirty = true;
    // The list's order is the drawing order and the order a click picks in: an undone removal
    // goes back to the place its record kept. Without one (a file, an older peer) it goes last.
    unsigned place = 0;
    AddPolygon(polygon, ReadJsonUint("ListIndex", json, place) ? place : polygons.size());
    return true;
}

void MaskBase::RemovePolygon(VPolygon* polygon)
{
    rendered = false;
    auto it = std::find(polygons.begin(), polygons.end(), polygon);
    if (polygon && IsObjectListed(polygon)) RemoveObject(polygon);
    if (it != polygons.end()) polygons.erase(it);
    currentPolygon = nullptr;
    // Its framebuffer went with it; with no polygon left no render would tell the owner.
    changed.Emit();
}

NodeTextureRef MaskBase::MaskTexture()
{
    if (maskFramebuffer.get() != mMaskTextureFbo)
    {
        mMaskTextureFbo = maskFramebuffer.get();
        mMaskTexture = maskFramebuffer ? NodeTexture::OfFramebuffer(maskFramebuffer) : nullptr;
    }
    return mMaskTexture;
}

void MaskBase::ReleaseFramebuffer()
{
    maskFramebuffer.reset();
    mMaskTexture.reset();
    mMaskTextureFbo = nullptr;
    rendered = false;
}

void MaskBase::Update(int width, int height, bool on)
{
    bool dirty = !rendered;
    // No framebuffer is made at a size that is not positive: the mask keeps the one it has and
    // goes on rendering the polygons' edits into it.
    const bool noSize = width < 1 || height < 1;
    if (noSize && !maskFramebuffer) return;
    const bool sameSize = maskFramebuffer && (noSize || (maskFramebuffer->GetWidth() == width && maskFramebuffer->GetHeight() == height) ||
                                              (refusedWidth == width && refusedHeight == height));
    if (sameSize)
    {
        if (rendered) dirty = on != enabled;
    }
    else
    {
        maskFramebuffer.reset();
        EnsureFbo(width, height, maskFramebuffer, 0);
        const bool refused = maskFramebuffer && (maskFramebuffer->GetWidth() != width || maskFramebuffer->GetHeight() != height);
        refusedWidth = refused ? width : 0;
        refusedHeight = refused ? height : 0;
        for (VPolygon* p : polygons) p->meshDirty = p->renderDirty = true;
        dirty = true;
        changed.Emit();
    }
    enabled = on;
    // Outlines are laid out on the framebuffer the mask is drawn into: a stand-in for a size the
    // GPU refused has a size of its own.
    const int meshWidth = maskFramebuffer ? maskFramebuffer->GetWidth() : width;
    const int meshHeight = maskFramebuffer ? maskFramebuffer->GetHeight() : height;
    if (enabled)
        for (VPolygon* p : polygons)
        {
            if (p->meshDirty)
            {
                p->BuildMesh(meshWidth, meshHeight);
                p->meshDirty = false;
                dirty = true;
            }
            if (p->renderDirty)
            {
                p->renderDirty = false;
                dirty = true;
            }
        }
    if (!dirty || !maskFramebuffer) return;
    if (enabled)
        Render();
    else
    {
        ScopedGlDrawState saved;
        maskFramebuffer->Bind();
        ClearBound(meshWidth, meshHeight, 1.0f, 1.0f, 1.0f, 1.0f);
        maskFramebuffer->MarkWritten();
        maskFramebuffer->MarkUniform(1.0f, 1.0f, 1.0f, 1.0f);
        CountWhiteAfterPolygons();
    }
    rendered = true;
}

void MaskBase::Render()
{
    if (!maskFramebuffer) return;
    ScopedGlDrawState saved;
    const int w = maskFramebuffer->GetWidth(), h = maskFramebuffer->GetHeight();
    if (polygons.empty())
    {
        maskFramebuffer->Bind();
        ClearBound(w, h, 1.0f, 1.0f, 1.0f, 1.0f);
        maskFramebuffer->MarkWritten();
        // Nothing is masked: a blend that multiplies by it may hand its picture on undrawn.
        maskFramebuffer->MarkUniform(1.0f, 1.0f, 1.0f, 1.0f);
        CountWhiteAfterPolygons();
        return;
    }
    GlProgramRef solid = UseBuiltinShader(Shader_SolidColor);
    GlProgramRef gradient = UseBuiltinShader(Shader_MaskedGradient);
    GlProgramRef product = UseBuiltinShader(Shader_GradientProduct);
    if (!solid || !gradient || !product) return;
    GlFboRef shape;
    EnsureFbo(w, h, shape, 0);
    if (!shape) return;
    changed.Emit();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const glm::vec2 size(static_cast<float>(w), static_cast<float>(h));

    // The polygons that take part: enabled ones, at most as many as the combine program samples.
    std::vector<VPolygon*> used;
    for (VPolygon* p : polygons)
        if (p->Enabled.Value() && static_cast<int>(used.size()) < maxPolygons) used.push_back(p);
    for (VPolygon* p : used)
    {
        if (p->maskFbo && (p->maskFbo->GetWidth() != w || p->maskFbo->GetHeight() != h)) p->maskFbo.reset();
        if (!p->maskFbo)
        {
            EnsureFbo(w, h, p->maskFbo, 0);
            changed.Emit();
        }
        if (!p->maskFbo) continue;
        shape->Bind();
        ClearBound(w, h, 0.0f, 0.0f, 0.0f, 1.0f);
        if (p->mesh)
        {
            solid->Bind();
            solid->Uniform("color", glm::vec4(1.0f, 1.0f, 0.0f, 1.0f));
            DrawPolygonMesh(solid->GetId(), *p->mesh, w, h);
        }
        p->maskFbo->Bind();
        ClearBound(w, h, 0.0f, 0.0f, 0.0f, 1.0f);
        gradient->Bind();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, shape->GetColourTexture());
        const glm::vec4 white(1.0f), black(0.0f, 0.0f, 0.0f, 1.0f);
        const bool swap = p->Swap.Value();
        gradient->Uniform("uCol1", swap ? black : white);
        gradient->Uniform("uCol2", swap ? white : black);
        // The shared gradient code measures in pixels from the upper left, as the points are.
        const int32_t type = p->Type.Value();
        gradient->Uniform("uP1", p->GradientStart.Value() * size);
        gradient->Uniform("uGradVec", type == GradientType_Uniform ? glm::vec2(0.0f) : p->GradientEnd.Value() * size);
        gradient->Uniform("uResolution", size);
        gradient->Uniform("uMode", type);
        gradient->Uniform("uMask", 0);
        const float opacity = p->Opacity.Value();
        gradient->Uniform("uOpacity", std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f));
        DrawProgramRectangle(gradient->GetId(), size.x, size.y, 0.0f, 0.0f, size.x, size.y);
        glBindTexture(GL_TEXTURE_2D, 0);
        p->maskFbo->MarkWritten();
    }
    shape.reset();

    maskFramebuffer->Bind();
    ClearBound(w, h, 1.0f, 1.0f, 1.0f, 1.0f);
    product->Bind();
    int k = 0;
    for (VPolygon* p : used)
    {
        if (!p->maskFbo) continue;
        char name[32];
        snprintf(name, sizeof name, "uMaskedGradients[%d]", k);
        product->Uniform(name, k);
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(k));
        glBindTexture(GL_TEXTURE_2D, p->maskFbo->GetColourTexture());
        ++k;
    }
    product->Uniform("uTextures", k);
    DrawProgramRectangle(product->GetId(), size.x, size.y, 0.0f, 0.0f, size.x, size.y);
    for (int i = k; i-- > 0;)
    {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    maskFramebuffer->MarkWritten();
    AdvanceCounter();
    mShowsPolygons = true;
}

void MaskBase::AdvanceCounter() { changeCounter = changeCounter >= 255 ? 0 : changeCounter + 1; }

// A white mask without polygons keeps the counter (nothing new to show), but one that replaces
// a mask drawn from polygons (the last one deleted, the mask switched off) is a new picture:
// the nodes drawing from it see it only through a new counter.
void MaskBase::CountWhiteAfterPolygons()
{
    if (mShowsPolygons) AdvanceCounter();
    mShowsPolygons = false;
}
