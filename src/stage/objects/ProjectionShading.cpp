#include "stage/objects/ProjectionShading.h"

#include "core/util/NodeTexture.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/TriangleMesh.h"
#include "stage/objects/VThrower.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

ProjectionSource ProjectionSourceOf(VThrower& thrower)
{
    ProjectionSource s;
    thrower.GetThrowerProjection(s.view, s.projection, s.eye, s.projectionType, s.flip);
    s.content = thrower.GetContentTexture();
    return s;
}

ProjectionSource ProjectionSourceFromCamera(const glm::mat4& view, const glm::mat4& projection,
                                            std::shared_ptr<NodeTexture> content)
{
    ProjectionSource s;
    s.view = view;
    s.projection = projection;
    s.eye = glm::vec3(glm::inverse(view)[3]);
    s.content = std::move(content);
    return s;
}

int ProjectionEntryCount(int32_t projectionType, bool multiProgram)
{
    if (projectionType == 0) return 1;
    if (multiProgram) return 6;
    if (projectionType == 4) return 1;
    if (projectionType == 5) return 4;
    return 6;
}

std::vector<size_t> SelectMultiProjectionSources(const std::vector<ProjectionSource>& sources)
{
    std::vector<size_t> picked;
    int budget = kProjectionEntryBudget;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        // The arrays end at 16 sources even where cheap perspective sources would still fit.
        if (static_cast<int>(picked.size()) >= kMaxProjectionSources) break;
        budget -= ProjectionEntryCount(sources[i].projectionType, true);
        if (budget < 0) break;
        picked.push_back(i);
    }
    return picked;
}

glm::vec2 ProjectionTypeUniform(const ProjectionSource& source)
{
    return {static_cast<float>(source.projectionType), source.flip ? 1.0f : 0.0f};
}

glm::mat4 BakeCameraView(const glm::vec3& worldPosition, const glm::quat& worldRotation)
{
    const glm::quat orientation = worldRotation * glm::angleAxis(glm::radians(90.0f), glm::vec3(-1.0f, 0.0f, 0.0f));
    return glm::inverse(glm::translate(glm::mat4(1.0f), worldPosition) * glm::mat4_cast(orientation));
}

glm::mat4 BakeCameraProjection() { return glm::ortho(-1.0f, 1.0f, 1.0f, -1.0f, -100.0f, 0.01f); }

glm::mat4 BakeModelMatrix(const BakeSurface& surface)
{
    return glm::translate(glm::mat4(1.0f), surface.worldPosition) * glm::mat4_cast(surface.worldRotation);
}

namespace
{
// A vertex array of the mesh for one draw, with the standard inputs at their fixed locations.
class BakeMesh
{
public:
    explicit BakeMesh(const TriangleMesh& mesh)
    {
        struct Vertex
        {
            glm::vec3 position;
            glm::vec2 uv;
            glm::vec3 normal;
            glm::vec4 colour;
        };
        std::vector<Vertex> vertices(mesh.positions.size());
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            vertices[i].position = mesh.positions[i];
            vertices[i].uv = i < mesh.texCoords.size() ? mesh.texCoords[i] : glm::vec2(0.0f);
            vertices[i].normal = i < mesh.normals.size() ? mesh.normals[i] : glm::vec3(0.0f, 1.0f, 0.0f);
            vertices[i].colour = glm::vec4(1.0f);
        }
        m_count = static_cast<GLsizei>(mesh.indices.size());
        glGenVertexArrays(1, &m_vao);
        glGenBuffers(1, &m_vbo);
        glGenBuffers(1, &m_ibo);
        glBindVertexArray(m_vao);
        glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                     GL_STREAM_DRAW);
        auto attrib = [](unsigned location, int size, size_t offset) {
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offset));
        };
        attrib(GlAttrib_Position, 3, offsetof(Vertex, position));
        attrib(GlAttrib_TexCoord0, 2, offsetof(Vertex, uv));
        attrib(GlAttrib_Normal, 3, offsetof(Vertex, normal));
        attrib(GlAttrib_Color, 4, offsetof(Vertex, colour));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                     mesh.indices.data(), GL_STREAM_DRAW);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~BakeMesh()
    {
        glDeleteBuffers(1, &m_ibo);
        glDeleteBuffers(1, &m_vbo);
        glDeleteVertexArrays(1, &m_vao);
    }
    BakeMesh(const BakeMesh&) = delete;
    BakeMesh& operator=(const BakeMesh&) = delete;

    void Draw() const
    {
        glBindVertexArray(m_vao);
        glDrawElements(GL_TRIANGLES, m_count, GL_UNSIGNED_INT, nullptr);
        glBindVertexArray(0);
    }

private:
    GLuint m_vao = 0, m_vbo = 0, m_ibo = 0;
    GLsizei m_count = 0;
};

// Binds and clears the target and sets the camera uniforms both programs share.
void BeginBake(const BakeSurface& surface, const GlProgram& program, GlFbo& target)
{
    target.Bind();
    glViewport(0, 0, target.GetWidth(), target.GetHeight());
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const glm::mat4 model = BakeModelMatrix(surface);
    const glm::mat4 view = BakeCameraView(surface.worldPosition, surface.worldRotation);
    const glm::mat4 modelView = view * model;
    program.Uniform("ciModelViewProjection", BakeCameraProjection() * modelView);
    program.Uniform("ciModelMatrix", model);
    if (program.HasUniform("ciModelView")) program.Uniform("ciModelView", modelView);
    if (program.HasUniform("ciNormalMatrix")) program.Uniform("ciNormalMatrix", glm::mat3(glm::transpose(glm::inverse(modelView))));
    program.Uniform("uApplyShading", false);
}

bool Drawable(const BakeSurface& surface)
{
    return surface.mesh && !surface.mesh->Empty() && !surface.mesh->indices.empty();
}
}  // namespace

bool BakeSingleSource(const BakeSurface& surface, const ProjectionSource& source, GlFbo& target)
{
    if (!source.content || !Drawable(surface)) return false;
    GlProgramRef program = UseBuiltinShader(Shader_SingleSourceUvProjection);
    if (!program) return false;
    BakeMesh mesh(*surface.mesh);
    BeginBake(surface, *program, target);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.content->GetId());
    program->Uniform("uContent", 0);
    // The programs compare positions in world space, so the source's eye goes in as it is.
    program->Uniform("uLightPos", source.eye);
    program->Uniform("uProjectionMatrix", source.projection);
    program->Uniform("uViewMatrix", source.view);
    program->Uniform("uType", ProjectionTypeUniform(source));
    program->Bind();
    mesh.Draw();
    glBindTexture(GL_TEXTURE_2D, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

bool BakeMultiSource(const BakeSurface& surface, const std::vector<ProjectionSource>& sources, int blending,
                     GlFbo& target)
{
    if (!Drawable(surface)) return false;
    GlProgramRef program = UseBuiltinShader(Shader_MultiSourceUvProjection);
    if (!program) return false;
    const std::vector<size_t> picked = SelectMultiProjectionSources(sources);
    BakeMesh mesh(*surface.mesh);
    BeginBake(surface, *program, target);

    std::vector<int> units(kMaxProjectionSources, 0);
    std::vector<glm::vec2> types(kMaxProjectionSources, glm::vec2(0.0f));
    std::vector<glm::vec3> lights(kMaxProjectionSources, glm::vec3(0.0f));
    std::vector<glm::mat4> projections(kMaxProjectionSources, glm::mat4(1.0f));
    std::vector<glm::mat4> views(kMaxProjectionSources, glm::mat4(1.0f));
    const GlTextureRef& white = DefaultTextures().WhiteTexture;
    for (size_t i = 0; i < picked.size(); ++i)
    {
        const ProjectionSource& s = sources[picked[i]];
        units[i] = static_cast<int>(i);
        types[i] = ProjectionTypeUniform(s);
        lights[i] = s.eye;
        projections[i] = s.projection;
        views[i] = s.view;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, s.content ? s.content->GetId() : (white ? white->GetId() : 0u));
    }
    for (size_t i = picked.size(); i < units.size(); ++i) units[i] = static_cast<int>(i);
    const GLuint id = program->GetId();
    program->Uniform("uContent[0]", std::span<const int>(units));
    program->Uniform("uType[0]", std::span<const glm::vec2>(types));
    auto location = [&](const char* name) { return program->UniformLocation(name); };
    glProgramUniform3fv(id, location("uLightPos[0]"), kMaxProjectionSources, glm::value_ptr(lights[0]));
    glProgramUniformMatrix4fv(id, location("uProjectionMatrix[0]"), kMaxProjectionSources, GL_FALSE,
                              glm::value_ptr(projections[0]));
    glProgramUniformMatrix4fv(id, location("uViewMatrix[0]"), kMaxProjectionSources, GL_FALSE, glm::value_ptr(views[0]));
    program->Uniform("uSources", static_cast<int>(picked.size()));
    program->Uniform("uMode", picked.size() >= 2 ? blending : 0);
    program->Uniform("flipCoordinates", false);
    program->Bind();
    mesh.Draw();
    for (size_t i = 0; i < picked.size(); ++i)
    {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}
