// Content areas: their JSON, their geometry edits (move, snap, resize, turn), the picture of
// an input area and the menus of an output area.
#include "stage/outputs/ContentArea.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/LogMessage.h"
#include "catalogue/VLayerWindow.h"
#include "stage/outputs/ContentObject.h"
#include "stage/outputs/ContentSource.h"
#include "platform/RedrawAll.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/KeyboardState.h"
#include "ui/NumericFields.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <string>

ContentAreaHooks& GetContentAreaHooks()
{
    static ContentAreaHooks hooks;
    return hooks;
}

namespace
{
int SnappingPixels()
{
    const auto& hook = GetContentAreaHooks().snappingPixels;
    return hook ? hook() : 16;
}

int MaxTextureSide()
{
    const auto& hook = GetContentAreaHooks().maxTextureSize;
    return hook ? hook() : 16384;
}

// The distance test of the snapping: closer than the preference on screen.
bool Near(float relativeDistance, float viewScale, float threshold)
{
    const float screen = std::fabs(relativeDistance) * viewScale;
    return std::isfinite(screen) && screen < threshold;
}

int32_t Trunc(float v) { return SaturatingInt32(std::trunc(v)); }
int32_t RoundHalfAway(float v) { return SaturatingInt32(std::round(v)); }

// A relative value from pixels; an owner of no known size leaves it at 0.
float Rel(float pixels, float ownerSize) { return ownerSize > 0.0f ? pixels / ownerSize : 0.0f; }

// Two integers from a JSON array of exactly two numbers; anything else is refused.
bool ReadIntPair(const JsonValue& object, const char* key, glm::ivec2& out, uint32_t id)
{
    const JsonValue* v = FindJsonMember(key, object);
    if (!v) return false;
    if (!v->IsArray() || v->Size() != 2 || !(*v)[0].IsNumber() || !(*v)[1].IsNumber())
    {
        LogMessage("ContentArea", LogLevel_Warning, "%u: Invalid \"%s\" value skipped.", id, key);
        return false;
    }
    out = glm::ivec2(SaturatingInt32((*v)[0].GetDouble()), SaturatingInt32((*v)[1].GetDouble()));
    return true;
}

bool ReadFloatPair(const JsonValue& object, const char* key, glm::vec2& out)
{
    const JsonValue* v = FindJsonMember(key, object);
    if (!v || !v->IsArray() || v->Size() != 2 || !(*v)[0].IsNumber() || !(*v)[1].IsNumber()) return false;
    out = glm::vec2(static_cast<float>((*v)[0].GetDouble()), static_cast<float>((*v)[1].GetDouble()));
    return true;
}

bool ReadLiteralTrue(const JsonValue& object, const char* key, bool& out)
{
    const JsonValue* v = FindJsonMember(key, object);
    if (!v) return false;
    out = v->IsBool() && v->GetBool();
    return true;
}

void WriteIntPair(JsonWriter& writer, const char* key, glm::ivec2 v)
{
    writer.Key(key);
    writer.StartArray();
    writer.Int(v.x);
    writer.Int(v.y);
    writer.EndArray();
}

// The area menus open their own one-step transaction unless one is open already.
struct MenuTransaction
{
    MenuTransaction()
    {
        UndoController* undo = GetUndoController();
        if (undo && !undo->InTransaction())
        {
            undo->BeginTransaction("");
            owned = true;
        }
    }
    ~MenuTransaction()
    {
        if (owned)
            if (UndoController* undo = GetUndoController()) undo->EndTransaction(true);
    }
    bool owned = false;
};

void RecordCreated(VXObject& object)
{
    if (InTransaction() && GetUndoController()) GetUndoController()->RecordObjectCreated(object);
}
}  // namespace

// ---- ContentArea --------------------------------------------------------------------------

ContentArea::ContentArea(uint32_t id)
    : VXObject(id, VXType_ContentPolygon),
      UlDock(this, AreaProp_UlDock, glm::ivec2(0, 0), RecordPropertyChange, QueueLiveEditCallback),
      Resolution(this, AreaProp_Resolution, glm::ivec2(960, 540), RecordPropertyChange, QueueLiveEditCallback),
      Rot(this, AreaProp_Rot, 0.0f, RecordPropertyChange, QueueLiveEditCallback),
      FlipH(this, AreaProp_FlipH, false, RecordPropertyChange, QueueLiveEditCallback),
      FlipV(this, AreaProp_FlipV, false, RecordPropertyChange, QueueLiveEditCallback),
      UseLayout(this, AreaProp_UseLayout, true, RecordPropertyChange, QueueLiveEditCallback)
{
    AddProperty(&Resolution);
    AddProperty(&UlDock);
    AddProperty(&Rot);
    AddProperty(&FlipH);
    AddProperty(&FlipV);
    AddProperty(&UseLayout);
}

ContentArea::~ContentArea()
{
    // At shut-down every object goes at once and the layout may be gone already.
    if (Layout && IsObjectListed(Layout)) RemoveObject(Layout);
    Layout = nullptr;
}

void ContentArea::WriteJson(JsonWriter& writer)
{
    WriteIntPair(writer, "UlDock", UlDock.Value());
    WriteIntPair(writer, "Resolution", Resolution.Value());
    writer.Key("Rot");
    writer.Float(Rot.Value());
    writer.Key("FlipH");
    writer.Bool(FlipH.Value());
    writer.Key("FlipV");
    writer.Bool(FlipV.Value());
    writer.Key("UseLayout");
    writer.Bool(UseLayout.Value());
    WriteLinkJson(writer);
}

void ContentArea::OnPropertyChanged(int propertyId)
{
    switch (propertyId)
    {
    case AreaProp_Rot:
        RefreshTexture = true;
        CornerCacheStale = true;
        break;
    case AreaProp_Resolution:
    {
        // A record or a peer may carry a size of no pixels; an area is at least one pixel.
        glm::ivec2 r = glm::max(Resolution.Value(), glm::ivec2(1));
        if (r != Resolution.Value()) Resolution.SetSilently(r);
        CornerCacheStale = true;
        UpdateRelativeRect();
        break;
    }
    case AreaProp_UlDock:
        CornerCacheStale = true;
        UpdateRelativeRect();
        break;
    default: break;
    }
}

void ContentArea::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    if (ReadFloatPair(value, "Center", LegacyCenter)) LegacyGeometry = true;
    if (ReadFloatPair(value, "SizeEx", LegacySize)) LegacyGeometry = true;

    glm::ivec2 pair(0);
    if (ReadIntPair(value, "UlDock", pair, VXId())) UlDock.SetSilently(pair);
    if (ReadIntPair(value, "Resolution", pair, VXId()))
    {
        // No picture of zero pixels: a stored size below one pixel becomes one pixel.
        Resolution.SetSilently(glm::max(pair, glm::ivec2(1)));
    }

    bool flag = false;
    if (ReadLiteralTrue(value, "FlipH", flag)) FlipH.SetSilently(flag);
    if (ReadLiteralTrue(value, "FlipV", flag)) FlipV.SetSilently(flag);

    if (const JsonValue* rot = FindJsonMember("Rot", value); rot && rot->IsNumber())
    {
        const double r = rot->GetDouble();
        if (r == 0.0 || r == 90.0 || r == 180.0 || r == 270.0) Rot.SetSilently(static_cast<float>(r));
        else
        {
            LogMessage("ContentArea", LogLevel_Warning, "%u: Invalid rotation (%.2f deg). Set to 0.", VXId(), r);
            Rot.SetSilently(0.0f);
        }
    }
    if (ReadLiteralTrue(value, "UseLayout", flag)) UseLayout.SetSilently(flag);
    UpdateRelativeRect();
}

void ContentArea::UpdateRelativeRect()
{
    // Until the owner's size is known the relative rectangle cannot be computed; it stays
    // stale and the maps windows compute it when they first draw the area.
    if (!(OwnerResolution.x > 0.0f) || !(OwnerResolution.y > 0.0f)) return;
    const glm::ivec2 ul = UlDock.Value(), res = Resolution.Value();
    RelRect = glm::vec4(static_cast<float>(ul.x) / OwnerResolution.x, static_cast<float>(ul.y) / OwnerResolution.y,
                        static_cast<float>(res.x) / OwnerResolution.x, static_cast<float>(res.y) / OwnerResolution.y);
    RelRectStale = false;
}

void ContentArea::GetCornerPoints(std::vector<glm::vec2>& out, bool fromPixels) const
{
    out.clear();
    if (fromPixels)
    {
        const glm::ivec2 ul = UlDock.Value(), res = Resolution.Value();
        const float W = OwnerResolution.x, H = OwnerResolution.y;
        // Summed wide: "UL.X" and "UL.Y" take any whole number, and an edge past the end of
        // the 32-bit range would wrap to the far side of the owner.
        const int64_t right = int64_t(ul.x) + res.x, bottom = int64_t(ul.y) + res.y;
        out.push_back({Rel(static_cast<float>(ul.x), W), Rel(static_cast<float>(ul.y), H)});
        out.push_back({Rel(static_cast<float>(right), W), Rel(static_cast<float>(ul.y), H)});
        out.push_back({Rel(static_cast<float>(right), W), Rel(static_cast<float>(bottom), H)});
        out.push_back({Rel(static_cast<float>(ul.x), W), Rel(static_cast<float>(bottom), H)});
        return;
    }
    const float x = RelRect.x, y = RelRect.y, w = RelRect.z, h = RelRect.w;
    out.push_back({x, y});
    out.push_back({x + w, y});
    out.push_back({x + w, y + h});
    out.push_back({x, y + h});
}

void ContentArea::RefreshCorners()
{
    const bool allZero = std::all_of(CornerCache.begin(), CornerCache.end(),
                                     [](const glm::vec2& p) { return p.x == 0.0f && p.y == 0.0f; });
    GetCornerPoints(CornerCache, true);
    if (allZero) UpdateRelativeRect();
    CornerCacheStale = false;
}

void ContentArea::Rotate(bool counterClockwise)
{
    // A record or a peer may carry a rotation no integer holds (or no number at all): it is
    // turned from none, as the reader stores a rotation that is not a quarter turn.
    const float rot = Rot.Value();
    // Taken modulo a full turn first, so that the quarter added cannot run past an integer.
    const int r = (std::isfinite(rot) && std::fabs(rot) < 2147483648.0f ? static_cast<int>(rot) : 0) % 360;
    const int turned = ((counterClockwise ? r + 270 : r + 450) % 360 + 360) % 360;
    Rot.Set(static_cast<float>(turned), PropFlag_Edit);
    const glm::ivec2 res = Resolution.Value();
    Resolution.Set(glm::ivec2(res.y, res.x), PropFlag_Edit);
}

int ContentArea::DrawnTurnDegrees() const
{
    // A record or a peer may carry a rotation no integer holds: it is drawn as none, as Rotate
    // turns it from none, rather than at whatever angle its cut to an integer happens to give.
    const float rot = Rot.Value();
    if (!std::isfinite(rot) || std::fabs(rot) >= 2147483648.0f) return 0;
    return (static_cast<int>(std::lround(rot)) % 360 + 360) % 360;
}

void ContentArea::MoveBy(glm::vec2 delta)
{
    RelRect.x += Rel(delta.x, OwnerResolution.x);
    RelRect.y += Rel(delta.y, OwnerResolution.y);
    // A nudge at the end of the range stops there rather than wrapping round.
    UlDock.current.x = SaturatingInt32(static_cast<double>(UlDock.current.x) + Trunc(delta.x));
    UlDock.current.y = SaturatingInt32(static_cast<double>(UlDock.current.y) + Trunc(delta.y));
    UlDock.NotifySecond();
    RefreshCorners();
}

AreaSnapResult ContentArea::MoveWithSnap(glm::vec2 delta, const std::vector<glm::vec2>& snapPoints, glm::vec2& moved)
{
    AreaSnapResult result;
    const glm::vec2 u0(Rel(static_cast<float>(UlDock.Value().x), OwnerResolution.x),
                       Rel(static_cast<float>(UlDock.Value().y), OwnerResolution.y));
    RelRect.x += delta.x / ViewScale.x;
    RelRect.y += delta.y / ViewScale.y;
    float nx = RelRect.x, ny = RelRect.y;

    if (!IsControlDown)
    {
        std::vector<glm::vec2> c;
        GetCornerPoints(c, false);
        const float T = static_cast<float>(SnappingPixels());
        for (const glm::vec2& p : snapPoints)
        {
            const float width = c[1].x - c[0].x;
            if (Near(c[0].x - p.x, ViewScale.x, T)) nx = p.x;
            else if (Near(c[1].x - p.x, ViewScale.x, T)) nx = p.x - width;
            else if (Near((c[0].x + c[1].x) * 0.5f - p.x, ViewScale.x, T)) nx = p.x - width * 0.5f;
            else continue;
            result.GuideX = p.x;
            result.SnappedX = true;
            break;
        }
        for (const glm::vec2& p : snapPoints)
        {
            const float height = c[2].y - c[1].y;
            if (Near(c[0].y - p.y, ViewScale.y, T)) ny = p.y;
            else if (Near(c[2].y - p.y, ViewScale.y, T)) ny = p.y - height;
            else if (Near((c[2].y + c[1].y) * 0.5f - p.y, ViewScale.y, T)) ny = p.y - height * 0.5f;
            else continue;
            result.GuideY = p.y;
            result.SnappedY = true;
            break;
        }
    }

    UlDock.current = glm::ivec2(Trunc(OwnerResolution.x * nx), Trunc(OwnerResolution.y * ny));
    UlDock.NotifySecond();
    RefreshCorners();
    moved = glm::vec2((RelRect.x - u0.x) * ViewScale.x, (RelRect.y - u0.y) * ViewScale.y);
    return result;
}

AreaSnapResult ContentArea::ResizeByHandle(glm::vec2 delta, int32_t handle, const std::vector<glm::vec2>& snapPoints,
                                           glm::vec2& moved)
{
    AreaSnapResult result;
    moved = glm::vec2(0.0f);
    if (handle < AreaHandle_TopLeft || handle > AreaHandle_Left) return result;

    const float x0 = RelRect.x, y0 = RelRect.y, w0 = RelRect.z, h0 = RelRect.w;
    const float right0 = x0 + w0, bottom0 = y0 + h0;
    const float ra = w0 / h0;
    const float pa = static_cast<float>(Resolution.Value().x) / static_cast<float>(Resolution.Value().y);
    const float dx = delta.x / ViewScale.x, dy = delta.y / ViewScale.y;
    const bool shift = IsShiftDown;
    float& x = RelRect.x;
    float& y = RelRect.y;
    float& w = RelRect.z;
    float& h = RelRect.w;

    // 1. The unsnapped drag state.
    switch (handle)
    {
    case AreaHandle_TopLeft:
        x = x0 + dx;
        y = shift ? y0 + (delta.x / pa) / ViewScale.y : y0 + dy;
        w = right0 - x;
        h = bottom0 - y;
        break;
    case AreaHandle_TopRight:
        y = y0 + dy;
        h = bottom0 - y;
        w = shift ? w0 - pa * delta.y / ViewScale.x : w0 + dx;
        break;
    case AreaHandle_BottomRight:
        w = w0 + dx;
        h = shift ? h0 + (delta.x / pa) / ViewScale.y : h0 + dy;
        break;
    case AreaHandle_BottomLeft:
        x = x0 + dx;
        w = w0 - dx;
        h = shift ? h0 - (delta.x / pa) / ViewScale.y : h0 + dy;
        break;
    case AreaHandle_Top:
        y = y0 + dy;
        h = bottom0 - y;
        if (shift) w = w0 + (h - h0) * ra;
        break;
    case AreaHandle_Right:
        w = w0 + dx;
        if (shift) h = h0 + (delta.x / ra) / ViewScale.x;
        break;
    case AreaHandle_Bottom:
        h = h0 + dy;
        if (shift) w = w0 + ra * dy;
        break;
    case AreaHandle_Left:
        x = x0 + dx;
        w = right0 - x;
        if (shift) h = h0 + (w - w0) / ra;
        break;
    default: break;
    }
    float nx = x, ny = y, nw = w, nh = h;

    // 2. Snapping of the moving edges.
    if (!IsControlDown)
    {
        std::vector<glm::vec2> c;
        GetCornerPoints(c, false);
        const float T = static_cast<float>(SnappingPixels());
        // Which corner's x (y) the handle moves; -1: none.
        static constexpr int kXCorner[8] = {0, 1, 2, 3, -1, 1, -1, 0};
        static constexpr int kYCorner[8] = {0, 1, 2, 3, 0, -1, 2, -1};
        const int xc = kXCorner[handle - AreaHandle_TopLeft];
        const int yc = kYCorner[handle - AreaHandle_TopLeft];
        if (xc >= 0)
            for (const glm::vec2& p : snapPoints)
            {
                if (!Near(c[xc].x - p.x, ViewScale.x, T)) continue;
                const bool leftEdge = handle == AreaHandle_TopLeft || handle == AreaHandle_BottomLeft ||
                                      handle == AreaHandle_Left;
                if (leftEdge)
                {
                    nx = p.x;
                    nw = right0 - p.x;
                }
                else nw = p.x - x0;
                if (shift)
                {
                    nh = nw / ra;
                    if (handle == AreaHandle_TopLeft || handle == AreaHandle_TopRight) ny = bottom0 - nh;
                }
                result.GuideX = p.x;
                result.SnappedX = true;
                break;
            }
        if (yc >= 0)
            for (const glm::vec2& p : snapPoints)
            {
                if (!Near(c[yc].y - p.y, ViewScale.y, T)) continue;
                const bool topEdge = handle == AreaHandle_TopLeft || handle == AreaHandle_TopRight ||
                                     handle == AreaHandle_Top;
                if (topEdge)
                {
                    ny = p.y;
                    nh = bottom0 - p.y;
                }
                else nh = p.y - y0;
                if (shift)
                {
                    nw = nh * ra;
                    if (handle == AreaHandle_TopLeft || handle == AreaHandle_BottomLeft) nx = right0 - nw;
                }
                result.GuideY = p.y;
                result.SnappedY = true;
                break;
            }
    }

    // 3. The snapped pixel values; an area is never narrower or lower than one pixel.
    UlDock.current = glm::ivec2(RoundHalfAway(OwnerResolution.x * nx), RoundHalfAway(OwnerResolution.y * ny));
    Resolution.current = glm::ivec2(std::max(1, RoundHalfAway(OwnerResolution.x * nw)),
                                    std::max(1, RoundHalfAway(OwnerResolution.y * nh)));
    UlDock.NotifySecond();
    Resolution.NotifySecond();
    RefreshCorners();
    moved = glm::vec2((RelRect.x - x0) * ViewScale.x, (RelRect.y - y0) * ViewScale.y);
    return result;
}

void ContentArea::DrawGeometryFields()
{
    const int one = 1;
    const int largest = MaxTextureSide();
    struct Field
    {
        const char* label;
        VXProperty<glm::ivec2>* property;
        int component;
        bool limited;
    };
    const Field fields[] = {
        {"UL.X##mex", &UlDock, 0, false},
        {"UL.Y##mey", &UlDock, 1, false},
        {"Width##mew", &Resolution, 0, true},
        {"Height##meh", &Resolution, 1, true},
    };
    auto commit = [this](VXProperty<glm::ivec2>& property) {
        property.Commit(PropFlag_Edit);
        GetCornerPoints(CornerCache, true);
        UpdateRelativeRect();
        CornerCacheStale = false;
    };
    for (const Field& f : fields)
    {
        int value = (*f.property->ValuePtr())[f.component];
        // The step buttons of the four fields would share their ids without a scope each.
        ImGui::PushID(f.label);
        const bool changed =
            InputIntStepper(f.label, &value, f.limited ? &one : nullptr, f.limited ? &largest : nullptr, "%d");
        const bool deactivated = ImGui::IsItemDeactivatedAfterEdit();
        ImGui::PopID();
        if (changed)
        {
            (*f.property->ValuePtr())[f.component] = value;
            f.property->NotifySecond();
            RefreshCorners();
            mFieldsEdited = true;
        }
        if (deactivated) commit(*f.property);
    }
    // A step button ends its edit when it is let go: once nothing is held or typed into any
    // more, the edit becomes one undo record.
    if (mFieldsEdited && !ImGui::IsAnyItemActive())
    {
        mFieldsEdited = false;
        commit(UlDock);
        commit(Resolution);
    }
    DrawTransformMenu();
}

VLayerWindow* ContentArea::OwnedNodeWindow() { return dynamic_cast<VLayerWindow*>(Layout); }

void ContentArea::CreateLayout()
{
    if (Layout) return;
    const auto& create = GetContentAreaHooks().createLayout;
    if (!create) return;
    MenuTransaction transaction;
    const uint32_t id = FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr);
    Layout = create(*this, id, nullptr);
    if (Layout) RecordCreated(*Layout);
}

void ContentArea::DeleteLayout()
{
    if (!Layout) return;
    MenuTransaction transaction;
    if (InTransaction() && GetUndoController()) GetUndoController()->RecordObjectRemoved(*Layout);
    RemoveObject(Layout);
    Layout = nullptr;
}

void ContentArea::OpenLayout()
{
    if (!Layout) return;
    if (const auto& open = GetContentAreaHooks().openLayout) open(*Layout);
}

void ContentArea::ReadLayoutJson(const JsonValue& value)
{
    const auto& create = GetContentAreaHooks().createLayout;
    if (!create) return;
    ReaderId rid = ChooseReaderId(value);
    if (!rid.create) return;
    if (Layout && IsObjectListed(Layout)) RemoveObject(Layout);
    Layout = create(*this, rid.id, &value);
    if (Layout && rid.key) Layout->SetKey(rid.key);
}

void ContentArea::WriteLayoutJson(JsonWriter& writer)
{
    if (!Layout) return;
    writer.Key("AreaEditor");
    writer.StartObject();
    WriteObjectIdentity(*Layout, writer);
    Layout->WriteJson(writer);
    writer.EndObject();
}

// ---- InputContentArea ---------------------------------------------------------------------

InputContentArea::InputContentArea(uint32_t id, ViewportActor* object, bool wholeSource)
    : ContentArea(id), VDragDropItem(kInputAreaDragKind), Object(object), WholeSource(wholeSource)
{
}

InputContentArea::~InputContentArea() = default;

NodeTextureRef InputContentArea::GetTexture()
{
    if (mHanded) return mHanded;
    return Picture ? NodeTexture::OfFramebuffer(Picture) : nullptr;
}

void InputContentArea::WriteLinkJson(JsonWriter& writer)
{
    writer.Key("OwnerTag");
    writer.String(Owner ? Owner->HashText() : std::string());
}

void InputContentArea::ReadJson(const JsonValue& value)
{
    ContentArea::ReadJson(value);
    if (FlipH.Value())
    {
        LogMessage("Input area", LogLevel_Warning, "Horizontal flip on Input area was removed.");
        FlipH.SetSilently(false);
    }
    if (FlipV.Value())
    {
        LogMessage("Input area", LogLevel_Warning, "Vertical flip on Input area was removed.");
        FlipV.SetSilently(false);
    }
}

void InputContentArea::RenderFromSource(bool whole, const NodeTextureRef& texture)
{
    const glm::ivec2 R = ContentObjectResolution(Object);
    const NodeTextureRef C = ContentObjectTexture(Object);
    if (!C || C->GetWidth() < 1 || C->GetHeight() < 1) return;
    const float s = R.x > 0 ? static_cast<float>(C->GetWidth()) / static_cast<float>(R.x) : 1.0f;
    glm::ivec2 size = whole ? glm::ivec2(C->GetWidth(), C->GetHeight())
                            : glm::ivec2(Trunc(Resolution.Value().x * s), Trunc(Resolution.Value().y * s));
    size = glm::abs(size);
    // A picture of no pixels is never made or bound; the area keeps its last picture.
    if (size.x < 1 || size.y < 1) return;
    const NodeTextureRef& drawnRef = texture ? texture : C;
    const NodeTexture* drawn = drawnRef.get();
    if (drawn->GetWidth() < 1 || drawn->GetHeight() < 1) return;
    // The texture is stretched to the content's size, and the area's corner goes to (0, 0).
    const float ox = static_cast<float>(-Trunc(UlDock.Value().x * s));
    const float oy = static_cast<float>(-Trunc(UlDock.Value().y * s));
    const glm::ivec2 contentSize(C->GetWidth(), C->GetHeight());
    if (ox == 0.0f && oy == 0.0f && size == contentSize && glm::ivec2(drawn->GetWidth(), drawn->GetHeight()) == size &&
        !vxplatform::RedrawAllRequested() && CopyKeepsEveryValue(drawn->GetInternalFormat(), FboColourInternalFormat()))
    {
        // The whole content at its own size: the cut would only copy the picture, which the
        // area hands on instead (its readers take GetTexture), holding no picture of its own.
        mHanded = drawnRef;
        Picture.reset();
        mLastCut = CutKey{};
        return;
    }
    mHanded.reset();
    if (!Picture || Picture->GetWidth() != size.x || Picture->GetHeight() != size.y || RefreshTexture)
        EnsureFbo(size.x, size.y, Picture, 0);
    RefreshTexture = false;
    if (!Picture) return;
    // The area is cut again only when its source picture or its place changed: the canvas's
    // areas are refreshed after every draw into the canvas and once more before the outputs.
    const CutKey key{drawn->GetId(), drawn->ContentGeneration(), Picture->Generation(), {C->GetWidth(), C->GetHeight()},
                     {static_cast<int>(ox), static_cast<int>(oy)}};
    if (key.generation != 0 && key == mLastCut) return;
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    if (!program) return;

    ScopedGlDrawState saved;
    glmat::ScopedMatrices matrices;
    Picture->Bind();
    SetTargetViewport(Picture->GetWidth(), Picture->GetHeight());
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    program->Uniform("tex0", 0);
    program->Uniform("uMultipliers", glm::vec4(1.0f));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", false);
    BindTexture2D(drawn->GetId(), 0);
    DrawTexturedRect(*program, GlRect{ox, oy, ox + static_cast<float>(C->GetWidth()), oy + static_cast<float>(C->GetHeight())});
    mLastCut = key;
    mLastCut.target = Picture->Generation();
}

InputContentArea* InputContentArea::FromJson(uint32_t id, const JsonValue& value, ViewportActor* object)
{
    InputContentArea* area = CreateObject<InputContentArea>(id, object, false);
    area->IdText = std::to_string(area->VXId());
    area->ReadJson(value);
    return area;
}

InputContentArea* InputContentArea::FromJsonRef(const JsonValue& value, ViewportActor* object)
{
    ReaderId rid = ChooseReaderId(value);
    if (!rid.create) return nullptr;
    InputContentArea* area = FromJson(rid.id, value, object);
    if (rid.key) area->SetKey(rid.key);
    return area;
}

// ---- OutputContentArea --------------------------------------------------------------------

OutputContentArea::OutputContentArea(uint32_t id, InputContentArea* inputArea) : ContentArea(id), InputArea(inputArea)
{
}

NodeTextureRef OutputContentArea::GetTexture()
{
    if (Layout && UseLayout.Value())
    {
        const auto& output = GetContentAreaHooks().layoutOutput;
        return output ? output(*Layout) : nullptr;
    }
    return InputArea ? InputArea->GetTexture() : nullptr;
}

std::string OutputContentArea::LetterText() const
{
    // Past the 26th area the letters go on as the columns of a spreadsheet do; the character
    // codes after "Z" are signs, and past 127 no letter at all.
    std::string text;
    for (int64_t n = static_cast<int64_t>(Letter) - 65 + 1; n > 0; n = (n - 1) / 26)
        text.insert(text.begin(), static_cast<char>('A' + (n - 1) % 26));
    return text.empty() ? std::string("A") : text;
}

void OutputContentArea::WriteLinkJson(JsonWriter& writer)
{
    writer.Key("OwnerTag");
    writer.String(Owner ? Owner->HashText() : std::string());
    writer.Key("Input.VXId");
    writer.Uint(InputArea ? InputArea->VXId() : kNullObjectRef);
    WriteLayoutJson(writer);
}

void OutputContentArea::ReadJson(const JsonValue& value)
{
    ContentArea::ReadJson(value);
    const JsonValue* editor = nullptr;
    if (FindJsonContainerMember("AreaEditor", value, editor) && editor) ReadLayoutJson(*editor);
}

void OutputContentArea::DrawTransformMenu()
{
    if (ImGui::BeginMenu("Rotate"))
    {
        const bool clockwise = ImGui::MenuItem("Clockwise (+90 deg)");
        const bool counter = ImGui::MenuItem("Counter-clockwise (-90 deg)");
        if (clockwise || counter)
        {
            {
                MenuTransaction transaction;
                Rotate(counter);
                RefreshTexture = true;
            }
            RefreshCorners();
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Flip"))
    {
        VXProperty<bool>* flips[2] = {&FlipH, &FlipV};
        const char* labels[2] = {"Horizontally", "Vertically"};
        for (int i = 0; i < 2; ++i)
        {
            if (ImGui::Checkbox(labels[i], flips[i]->ValuePtr()))
            {
                RefreshTexture = true;
                RefreshCorners();
            }
            if (ImGui::IsItemDeactivatedAfterEdit()) flips[i]->Commit(PropFlag_Edit);
        }
        ImGui::EndMenu();
    }
}

void OutputContentArea::DrawLayoutMenu()
{
    if (Layout)
    {
        if (ImGui::MenuItem("Delete layout"))
        {
            DeleteLayout();
            return;
        }
        if (ImGui::Button("Setup", ImVec2(-1.0f, ImGui::GetFrameHeight()))) OpenLayout();
    }
    else if (ImGui::MenuItem("Create layout"))
    {
        CreateLayout();
        OpenLayout();
    }
}

OutputContentArea* OutputContentArea::FromJson(uint32_t id, const JsonValue& value, InputContentArea* inputArea)
{
    OutputContentArea* area = CreateObject<OutputContentArea>(id, inputArea);
    area->IdText = std::to_string(area->VXId());
    area->ReadJson(value);
    return area;
}

OutputContentArea* OutputContentArea::FromJsonRef(const JsonValue& value, InputContentArea* inputArea)
{
    ReaderId rid = ChooseReaderId(value);
    if (!rid.create) return nullptr;
    OutputContentArea* area = FromJson(rid.id, value, inputArea);
    if (rid.key) area->SetKey(rid.key);
    return area;
}

// ---- OutputContent ------------------------------------------------------------------------

OutputContent::OutputContent(uint32_t id, VideoOutput* output) : ContentArea(id), Output(output) {}

void OutputContent::DrawLayoutMenu()
{
    if (Layout)
    {
        if (ImGui::MenuItem("Delete layout"))
        {
            DeleteLayout();
            return;
        }
        if (ImGui::Button("Setup", ImVec2(-1.0f, ImGui::GetFrameHeight()))) OpenLayout();
    }
    else if (ImGui::MenuItem("Create layout")) CreateLayout();
}
