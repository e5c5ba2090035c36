// The base's side of the content holders: the content-source collection and the content
// override a stage object owns as its capabilities ask, kept in step with its own properties
// and with objects that go.
#include "stage/ViewportActor.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/NodeTexture.h"
#include "core/util/TextConversion.h"
#include "catalogue/VLayerWindow.h"
#include "contentoverride/ContentOverride.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/StageHierarchy.h"
#include "variables/VVariable.h"
#include "variables/VVariableSubList.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"

#include <algorithm>
#include <cmath>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <imgui.h>

void ViewportActor::CreateContentHolders()
{
    if (HasCapability(CapabilityFlags_ReceivesContent) && !ContentSources)
        ContentSources = std::make_shared<ContentSourceCollection>(this, nullptr);
    if (HasCapability(CapabilityFlags_HasContentOverride) && !OverrideFrame)
        OverrideFrame = std::make_shared<ContentOverride>(this, nullptr, nullptr);
}

void ViewportActor::RefreshOverride()
{
    if (!HasCapability(CapabilityFlags_HasContentOverride) || !OverrideFrame) return;
    OverrideFrame->ReleaseSourceFrame();
}

void ViewportActor::RemoveContentAreasOf(ViewportActor* removed)
{
    if (!ContentSources || !removed) return;
    ContentSources->RemoveAreasOfObject(removed);
}

void ViewportActor::RemoveContentAreas(const std::vector<OutputContentArea*>& areas)
{
    if (!ContentSources || areas.empty()) return;
    bool removed = false;
    for (OutputContentArea* area : areas)
    {
        const auto& held = ContentSources->Blocks;
        if (std::find(held.begin(), held.end(), area) == held.end()) continue;
        ContentSources->RemoveArea(area);
        removed = true;
    }
    if (removed) ContentSources->RelabelAreas();
}

void ViewportActor::StepContentAreas()
{
    // Nodes added to or removed from an area's layout since the last frame join or leave it.
    if (!ContentSources) return;
    for (OutputContentArea* area : ContentSources->Blocks)
        if (VLayerWindow* window = area ? area->OwnedNodeWindow() : nullptr) window->ApplyPendingEdits();
}

void ViewportActor::ForgetRemovedVariableInAreas(const RemovalPayload& payload)
{
    // As in a layer: the reference nodes that use the item go with their wires.
    if (!ContentSources) return;
    for (OutputContentArea* area : ContentSources->Blocks)
        if (VLayerWindow* window = area ? area->OwnedNodeWindow() : nullptr) window->RemoveReferenceNodesTo(payload);
}

void TellNodeProgramOfRemoval(VLayerWindow* program, const RemovalPayload& payload)
{
    if (!program || std::any_cast<VVariable*>(&payload) || std::any_cast<VVariableSubList*>(&payload)) return;
    VXObject* removed = RemovedObjectOf(payload);
    if (dynamic_cast<VVariable*>(removed) || dynamic_cast<VVariableSubList*>(removed)) return;
    program->TellNodesOfRemoval(payload);
}

void ViewportActor::ForgetRemovedObjectInPrograms(const RemovalPayload& payload)
{
    // A projector's program and the areas' layouts hold stage objects, devices, assets and
    // timeline elements in their nodes' pins as a layer's program does.
    if (auto* owner = dynamic_cast<NodeWindowOwner*>(this)) TellNodeProgramOfRemoval(owner->OwnedNodeWindow(), payload);
    if (!ContentSources) return;
    for (OutputContentArea* area : ContentSources->Blocks)
        if (area) TellNodeProgramOfRemoval(area->OwnedNodeWindow(), payload);
}

void ViewportActor::InvalidateContentSources()
{
    if (SourceEntry)
    {
        if (SourceEntry->DefaultArea) SourceEntry->DefaultArea->CornerCacheStale = true;
        for (InputContentArea* area : SourceEntry->Areas)
            if (area)
            {
                area->CornerCacheStale = true;
                area->RelRectStale = true;
            }
    }
    if (ContentSources)
        for (OutputContentArea* area : ContentSources->Blocks)
            if (area)
            {
                area->CornerCacheStale = true;
                area->RelRectStale = true;
            }
}

bool ViewportActor::ExportContentAsPng(bool openFolder, std::filesystem::path* written)
{
    std::shared_ptr<NodeTexture> texture = GetContentTexture();
    if (!texture) return false;
    // The name is the user's text: it must not reach outside the exports folder.
    std::string name = SanitizeFileName(Name.Text(), '_');
    if (name.empty() || name == "." || name == "..") name = SanitizeFileName(TypeLabel(), '_');
    if (name.empty()) name = "Object";
    std::filesystem::path path;
    if (!ExportTextureAsPng(texture->View(), name, path)) return false;
    if (written) *written = path;
    if (openFolder) ShellOpenPathOrNotify(path.parent_path());
    return true;
}

void ViewportActor::DrawBoundingBox(const glm::vec3& colour)
{
    if (!Mesh || Mesh->Empty()) return;
    GlProgramRef program = UseBuiltinShader(Shader_FlatColorSurface);
    if (!program) return;
    // The twelve edges of the unit cube centred on the origin.
    std::vector<glm::vec3> lines;
    for (int axis = 0; axis < 3; ++axis)
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
            {
                glm::vec3 from(0.0f), to(0.0f);
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                from[axis] = -0.5f;
                to[axis] = 0.5f;
                from[u] = to[u] = a ? 0.5f : -0.5f;
                from[v] = to[v] = b ? 0.5f : -0.5f;
                lines.push_back(from);
                lines.push_back(to);
            }
    glm::vec3 centre(0.0f), halfExtents(0.5f);
    GetLocalBounds(centre, halfExtents);
    const glm::mat4 box = glm::translate(glm::mat4(1.0f), centre) * glm::scale(glm::mat4(1.0f), 2.0f * halfExtents);
    program->Bind();
    program->Uniform("ciModelViewProjection", glmat::ModelViewProjection() * box);
    program->Uniform("ciNormalMatrix", glm::mat3(1.0f));
    program->Uniform("uShaded", false);
    program->Uniform("uColor", colour);
    // A short-lived vertex array: a mark of 24 points costs nothing to upload, and it never
    // outlives the context it was made in.
    GLuint vao = 0, buffer = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &buffer);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lines.size() * sizeof(glm::vec3)), lines.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(GlAttrib_Position);
    glVertexAttribPointer(GlAttrib_Position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDisableVertexAttribArray(GlAttrib_TexCoord0);
    glDisableVertexAttribArray(GlAttrib_Normal);
    glVertexAttrib3f(GlAttrib_Normal, 0.0f, 0.0f, 1.0f);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lines.size()));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vao);
}

glm::vec3 ViewportActor::PickMarkerColour() const
{
    const glm::vec3 c = Color.current;
    float h = 0.0f, s = 0.0f, v = 0.0f;
    ImGui::ColorConvertRGBtoHSV(c.r, c.g, c.b, h, s, v);
    h = h <= 0.5f ? h + 0.5f : h - 0.5f;
    glm::vec3 out;
    ImGui::ColorConvertHSVtoRGB(h, s, v, out.r, out.g, out.b);
    return out;
}

bool ViewportActor::ContentPointOnSurface(glm::vec2 relative, glm::vec3& world)
{
    if (!Mesh || Mesh->texCoords.size() != Mesh->positions.size()) return false;
    // The picture is stored with its first row at the bottom: content y runs down, v runs up.
    const glm::vec2 uv(relative.x, 1.0f - relative.y);
    const std::vector<glm::vec2>& t = Mesh->texCoords;
    const std::vector<glm::vec3>& p = Mesh->positions;
    const std::vector<uint32_t>& index = Mesh->indices;
    // A hair of slack takes points on a shared edge or on the picture's border.
    constexpr float kSlack = -1e-5f;
    for (size_t i = 0; i + 2 < index.size(); i += 3)
    {
        const uint32_t a = index[i], b = index[i + 1], c = index[i + 2];
        if (a >= t.size() || b >= t.size() || c >= t.size()) continue;
        const glm::vec2 e1 = t[b] - t[a], e2 = t[c] - t[a], d = uv - t[a];
        const float area = e1.x * e2.y - e1.y * e2.x;
        // Faces that carry no picture have all their corners at one point outside it.
        if (std::abs(area) < 1e-12f) continue;
        const float wb = (d.x * e2.y - d.y * e2.x) / area;
        const float wc = (e1.x * d.y - e1.y * d.x) / area;
        const float wa = 1.0f - wb - wc;
        if (wa < kSlack || wb < kSlack || wc < kSlack) continue;
        const glm::vec3 local = wa * p[a] + wb * p[b] + wc * p[c];
        world = glm::vec3(GetModelMatrix() * glm::vec4(local, 1.0f));
        return true;
    }
    return false;
}
