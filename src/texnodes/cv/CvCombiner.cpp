/*
 * Keeps an ordered list of placement quads, draws each one into its own mask and finds the quad
 * under a point by reading those masks back. Edits reach a quad's corners as batches and set its
 * meshDirty flag; RenderPolygonMasks consumes the flag, so PolygonAt answers for the shapes last
 * rendered, not for an edit made since. The polygons and polygonChanged lists grow and shrink
 * together. The mask and picking methods need a current OpenGL context, and DrawSettings must run
 * inside an ImGui window.
 */
#include "texnodes/cv/CvCombiner.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/GlFbo.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "texnodes/PolygonObjects.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>

namespace
{
const char* const kOperationLabels[] = {"None", "Sum", "Max", "Min"};
}

// The limit of 4 has to match the label table. A value outside it gives null, which the mode combo
// in DrawSettings shows as empty text.
const char* CvCombineOperationLabel(int32_t operation)
{
    return operation >= 0 && operation < 4 ? kOperationLabels[operation] : nullptr;
}

CVCombiner::CVCombiner(uint32_t id)
    : VXObject(id, VXType_CVCombiner), OperationType(this, Prop_OperationType, CvCombine_None, RecordPropertyChange)
{
    AddProperty(&OperationType);
}

CVCombiner::~CVCombiner()
{
    while (!polygons.empty()) RemoveLastPolygon();
}

void CVCombiner::WriteJson(JsonWriter& w)
{
    w.Key("OperationType");
    w.Int(OperationType.Value());
    w.Key("Polygons");
    w.StartArray();
    // List order carries meaning, since quad i places image input i. ReadJson appends the entries
    // in the order written here, which keeps that pairing.
    for (VPolygonCombiner* polygon : polygons)
    {
        w.StartObject();
        WriteObjectIdentity(*polygon, w);
        polygon->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
}

void CVCombiner::ReadJson(const JsonValue& object)
{
    while (!polygons.empty()) RemoveLastPolygon();
    // The old quads are already gone at this point, so input that is not an object leaves an empty
    // combiner with its operation unchanged.
    if (!object.IsObject()) return;
    if (const JsonValue* op = FindJsonMember("OperationType", object); op && op->IsInt())
        OperationType.SetSilently(op->GetInt());
    const JsonValue* list = FindJsonMember("Polygons", object);
    if (!list || !list->IsArray()) return;
    for (const JsonValue& entry : list->GetArray()) CreatePolygonFromJson(entry);
}

VPolygonCombiner* CVCombiner::CreatePolygon()
{
    auto* polygon = CreateObjectWithNewId<VPolygonCombiner>();
    polygon->Name.SetFormatted("Polygon %d", static_cast<int>(polygons.size()));
    AddPolygon(polygon);
    return polygon;
}

bool CVCombiner::CreatePolygonFromJson(const JsonValue& json)
{
    if (!json.IsObject()) return false;
    auto* polygon = CreateObjectFromJson<VPolygonCombiner>(json);
    if (!polygon) return false;
    // With a nonzero suppress depth the members are not read here, yet the quad is still appended
    // and keeps its place in the order.
    if (SuppressReadJsonDepth() == 0) polygon->ReadJson(json);
    AddPolygon(polygon);
    return true;
}

void CVCombiner::AddPolygon(VPolygonCombiner* polygon)
{
    if (!polygon) return;
    // Takes the owner as it is now; a quad added before the owner is known gets its parent later
    // from SetOwner.
    polygon->parent = owner;
    polygons.push_back(polygon);
    polygonChanged.push_back(true);
}

void CVCombiner::RemoveLastPolygon()
{
    if (polygons.empty()) return;
    VPolygonCombiner* last = polygons.back();
    polygons.pop_back();
    if (!polygonChanged.empty()) polygonChanged.pop_back();
    // Only a selection that pointed at the removed quad is dropped. With three quads and index 2
    // selected, two remain and 2 >= 2 clears it; a selection of 0 or 1 survives with its corners.
    if (selectedPolygon >= static_cast<int>(polygons.size()))
    {
        selectedPolygon = -1;
        selectedPoints.clear();
    }
    // The pointer left the list above, so the combiner no longer holds it when the object goes. A
    // quad that is not in the object list any more is not removed a second time.
    if (IsObjectListed(last)) RemoveObject(last);
}

void CVCombiner::SetOwner(uint32_t ownerId)
{
    owner = ownerId;
    for (VPolygonCombiner* polygon : polygons) polygon->parent = ownerId;
}

void CVCombiner::SelectPolygonWithCorners(int index)
{
    // The index is stored unchecked. SelectedPolygon returns null for -1 or an index past the end,
    // so no corners are selected then.
    selectedPolygon = index;
    selectedPoints.clear();
    if (VPolygonCombiner* p = SelectedPolygon())
        for (size_t i = 0; i < p->Nodes.Size(); ++i) selectedPoints.push_back(static_cast<int32_t>(i));
}

int CVCombiner::PolygonAt(glm::vec2 point) const
{
    if (polygons.empty()) return -1;
    GLint previous = 0;
    // The caller's read framebuffer is remembered because the loop binds each mask in turn; it is
    // bound again before returning.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    int found = -1;
    for (size_t i = 0; i < polygons.size() && found < 0; ++i)
    {
        const GlFboRef& fbo = polygons[i]->maskFbo;
        if (!fbo) continue;
        // Each mask is probed at the point's place in it: a disabled quad keeps the mask of the
        // size it was last drawn at, or has none, and must not move the probe of the others.
        const int column = static_cast<int>(static_cast<float>(fbo->GetWidth()) * point.x);
        // The point's y is flipped to get the mask row: at y = 0.25 in a mask 200 high, the row is
        // 0.75 * 200 = 150. A y of exactly 0 gives row 200, which is outside.
        const int row = static_cast<int>((1.0f - point.y) * static_cast<float>(fbo->GetHeight()));
        // A probe outside this mask reads nothing: the point lies outside the polygon.
        if (column < 0 || row < 0 || column >= fbo->GetWidth() || row >= fbo->GetHeight()) continue;
        // Starts white, the colour outside a quad, so a read that fails and writes nothing counts
        // as a miss.
        unsigned char pixel[4] = {255, 255, 255, 255};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
        WaitForGlBeforeReadBack();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(column, row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        if (pixel[2] == 0) found = static_cast<int>(i);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return found;
}

void CVCombiner::RenderPolygonMasks(int width, int height)
{
    if (width < 1 || height < 1) return;
    // Fetched before any flag is cleared: without the shader the quads stay dirty and are tried
    // again at the next call.
    GlProgramRef program = UseBuiltinShader(Shader_SolidColor);
    if (!program) return;
    ScopedGlDrawState saved;
    program->Bind();
    for (VPolygonCombiner* polygon : polygons)
    {
        if (!polygon->meshDirty) continue;
        // Cleared even for a disabled quad, which is then skipped. Enabling it must therefore set
        // the flag again, as DrawSettings does, or its old mask would stay.
        polygon->meshDirty = false;
        if (!polygon->Enabled.Value()) continue;
        // A size the GPU refused leaves a stand-in of another size, kept while that size is
        // asked for (asking again at every change of the quad would log the refusal each time);
        // the quad is laid out on the framebuffer it is drawn into, so picking finds it there.
        if (!FboServesSize(polygon->maskFbo, width, height)) EnsureFbo(width, height, polygon->maskFbo, 0);
        if (!polygon->maskFbo) continue;
        const int w = polygon->maskFbo->GetWidth(), h = polygon->maskFbo->GetHeight();
        polygon->BuildMesh(w, h);
        polygon->maskFbo->Bind();
        glViewport(0, 0, w, h);
        // The white clear happens even without a mesh, so a quad that yields none gets a mask that
        // PolygonAt never hits.
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (polygon->mesh)
        {
            glEnable(GL_BLEND);
            // The fill colour has alpha 1, so this blend replaces the white completely and leaves
            // blue at 0, the value PolygonAt tests for.
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            program->Uniform("color", glm::vec4(1.0f, 1.0f, 0.0f, 1.0f));
            DrawPolygonMesh(program->GetId(), *polygon->mesh, w, h);
            glDisable(GL_BLEND);
        }
        polygon->maskFbo->MarkWritten();
    }
}

void CVCombiner::ApplyScale(VPolygonCombiner& polygon)
{
    auto& nodes = polygon.Nodes;
    if (nodes.Size() < 4) return;
    // Clamped here as well as in the popup, because ImGui's drag fields accept typed values beyond
    // their drag range.
    const float sx = std::clamp(scale.x, 0.01f, 256.0f), sy = std::clamp(scale.y, 0.01f, 256.0f);
    // Corner 0 stays put and the others are laid out from it. From (0.25, 0.25) with a scale of
    // 0.5 x 0.5 they become (0.75, 0.25), (0.75, 0.75) and (0.25, 0.75).
    const glm::vec2 origin = nodes.At(0);
    nodes.BeginBatch();
    nodes.SetAt(1, origin + glm::vec2(sx, 0.0f));
    nodes.SetAt(2, origin + glm::vec2(sx, sy));
    nodes.SetAt(3, origin + glm::vec2(0.0f, sy));
    nodes.FlushChanges();
    scale = glm::vec2(0.5f);
    polygon.meshDirty = true;
}

void CVCombiner::RotateCorners(VPolygonCombiner& polygon)
{
    auto& nodes = polygon.Nodes;
    if (nodes.Size() < 4) return;
    // A copy is needed because the loop overwrites corners it still has to read: corner 3 takes
    // the old corner 0. Corners A, B, C, D become B, C, D, A, so the outline stays the same and
    // four turns restore the start.
    const std::vector<glm::vec2> old(nodes.items.begin(), nodes.items.begin() + 4);
    nodes.BeginBatch();
    for (size_t j = 0; j < 4; ++j) nodes.SetAt(j, old[(j + 1) % 4]);
    nodes.FlushChanges();
    polygon.meshDirty = true;
}

void CVCombiner::DrawSettings()
{
    const float lines = 8.0f * ImGui::GetTextLineHeightWithSpacing();
    if (ImGui::BeginListBox("Polygons", ImVec2(-1.0f, lines)))
    {
        for (size_t i = 0; i < polygons.size(); ++i)
        {
            if (NameSelectable(polygons[i]->Name.Text(), static_cast<int>(i), static_cast<int>(i) == selectedPolygon))
                SelectPolygonWithCorners(static_cast<int>(i));
        }
        ImGui::EndListBox();
    }
    const char* current = CvCombineOperationLabel(OperationType.Value());
    if (ImGui::BeginCombo("Mode", current ? current : ""))
    {
        // Picking the mode that is already set does not call Set.
        for (int32_t op = 0; op < 4; ++op)
            if (ImGui::Selectable(kOperationLabels[op], op == OperationType.Value()) && op != OperationType.Value())
                OperationType.Set(op);
        ImGui::EndCombo();
    }
    VPolygonCombiner* polygon = SelectedPolygon();
    if (!polygon || !ImGui::CollapsingHeader("Edit", ImGuiTreeNodeFlags_DefaultOpen)) return;

    bool changed = false;
    // Typing changes the name buffer directly, and Commit runs once when the field is left after
    // an edit. The size of 32 includes the terminator, so a name holds at most 31 bytes.
    ImGui::InputText("Name", polygon->Name.Buffer(), 32);
    if (ImGui::IsItemDeactivatedAfterEdit()) polygon->Name.Commit();
    bool enabled = polygon->Enabled.Value();
    if (ImGui::Checkbox("Enabled", &enabled))
    {
        polygon->Enabled.Set(enabled);
        changed = true;
    }
    SeparatorWithText("Polygon point position");
    auto& nodes = polygon->Nodes;
    // A press that moves from one corner field to another ends one edit and begins the next in
    // the same frame. The end of an edit is taken before the start of the next within a corner,
    // and an edit that begins on a corner above the one that ends leaves the ending edit its own
    // start: the typed value is checked and recorded against where its corner was, never against
    // the pressed corner.
    int endingCorner = -1;
    glm::vec2 endingStart(0.0f);
    for (size_t i = 0; i < 4 && i < nodes.Size(); ++i)
    {
        char label[16];
        snprintf(label, sizeof label, "Point %02d", static_cast<int>(i + 1));
        const int index = static_cast<int>(i);
        // A reference into the stored corners, so the drag below changes the quad without passing
        // through SetAt until the edit ends.
        glm::vec2& corner = nodes.items[i];
        ImGui::DragFloat2(label, &corner.x, 0.01f, 0.0f, 0.0f, "%.3f");
        if (ImGui::IsItemDeactivated())
        {
            // The drag moved the corner live; it is applied as one step only when the quad
            // stays convex, otherwise it goes back to where the drag began.
            const glm::vec2 start = endingCorner == index ? endingStart : editStart;
            const glm::vec2 wanted = corner;
            // Put back before the check and the batch, so a refused shape needs no further work. A
            // click that moved nothing has wanted equal to start and makes no step.
            corner = start;
            if (wanted != start && polygon->IsConvexWith(i, wanted, kQuadConvexTolerance))
            {
                nodes.BeginBatch();
                nodes.SetAt(i, wanted);
                nodes.FlushChanges();
                changed = true;
            }
            if (editCorner == index) editCorner = -1;
        }
        if (ImGui::IsItemActivated())
        {
            // Example: Point 03 is being edited and Point 01 is pressed. The loop reaches index 0
            // first and would overwrite editStart, so corner 2 and its start move to endingCorner
            // and endingStart, where index 2 finds them later in this same pass.
            if (editCorner >= 0 && editCorner != index)
            {
                endingCorner = editCorner;
                endingStart = editStart;
            }
            editStart = nodes.items[i];
            editCorner = index;
        }
    }
    if (ImGui::Button("Apply scale", ImVec2(-1.0f, 24.0f))) ImGui::OpenPopup("scale_apply");
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    if (ImGui::BeginPopup("scale_apply"))
    {
        ImGui::DragFloat2("Scale [X,Y]", &scale.x, 0.01f, 0.01f, 256.0f, "%.3f");
        if (ImGui::Button("Apply") && nodes.Size() >= 4)
        {
            ApplyScale(*polygon);
            changed = true;
            ImGui::CloseCurrentPopup();
        }
        // Closing this way leaves the corners alone and keeps the entered scale for the next
        // opening.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    // Both style values are pushed whether or not the popup is open, so the pop must stay outside
    // its block.
    ImGui::PopStyleVar(2);
    if (ImGui::Button("Reset") && nodes.Size() >= 4)
    {
        // A centred square of half the picture's width and height, with its corners in the same
        // order ApplyScale uses.
        const glm::vec2 quad[4] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
        nodes.BeginBatch();
        for (size_t i = 0; i < 4; ++i) nodes.SetAt(i, quad[i]);
        nodes.FlushChanges();
        changed = true;
    }
    bool flipX = polygon->FlipX.Value(), flipY = polygon->FlipY.Value();
    if (ImGui::Checkbox("Flip X", &flipX))
    {
        polygon->FlipX.Set(flipX);
        changed = true;
    }
    if (ImGui::Checkbox("Flip Y", &flipY))
    {
        polygon->FlipY.Set(flipY);
        changed = true;
    }
    if (ImGui::Button("Rotate 90") && nodes.Size() >= 4)
    {
        RotateCorners(*polygon);
        changed = true;
    }
    // Makes the next RenderPolygonMasks rebuild the mask. A corner still being dragged has not set
    // this, so the mask follows only once the edit is accepted.
    if (changed) polygon->meshDirty = true;
}
