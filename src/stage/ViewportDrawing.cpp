// Mesh drawing for the stage objects' own pictures in the 3D view.
#include "stage/ViewportDrawing.h"

#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"
#include "stage/TriangleMesh.h"

#include <epoxy/gl.h>

#include <vector>

void ApplyViewportMatrices(const GlProgram& program, const glm::mat4& model)
{
    glmat::PushModelView();
    glmat::MultModelView(model);
    glmat::ApplyTo(program);
    glmat::PopModelView();
}

glm::vec2 CurrentViewportSize()
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return glm::vec2(static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
}

namespace
{
void DrawMesh(const TriangleMesh& mesh)
{
    if (mesh.Empty() || mesh.indices.empty()) return;
    const size_t n = mesh.VertexCount();
    GLuint vao = 0, buffers[4] = {0, 0, 0, 0};
    glGenVertexArrays(1, &vao);
    glGenBuffers(4, buffers);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(glm::vec3)), mesh.positions.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(GlAttrib_Position);
    glVertexAttribPointer(GlAttrib_Position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    if (mesh.normals.size() == n)
    {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(glm::vec3)), mesh.normals.data(), GL_STREAM_DRAW);
        glEnableVertexAttribArray(GlAttrib_Normal);
        glVertexAttribPointer(GlAttrib_Normal, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    else
    {
        glDisableVertexAttribArray(GlAttrib_Normal);
        glVertexAttrib3f(GlAttrib_Normal, 0.0f, 0.0f, 1.0f);
    }
    if (mesh.texCoords.size() == n)
    {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * sizeof(glm::vec2)), mesh.texCoords.data(), GL_STREAM_DRAW);
        glEnableVertexAttribArray(GlAttrib_TexCoord0);
        glVertexAttribPointer(GlAttrib_TexCoord0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    else
    {
        glDisableVertexAttribArray(GlAttrib_TexCoord0);
        glVertexAttrib2f(GlAttrib_TexCoord0, 0.0f, 0.0f);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[3]);
    // Only whole triangles that name existing vertices are drawn.
    std::vector<uint32_t> indices;
    indices.reserve(mesh.indices.size());
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    {
        const uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
        if (a < n && b < n && c < n) indices.insert(indices.end(), {a, b, c});
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(4, buffers);
    glDeleteVertexArrays(1, &vao);
}
}  // namespace

void DrawTriangleMeshNow(const TriangleMesh& mesh) { DrawMesh(mesh); }

void DrawTriangleMeshWireframe(const TriangleMesh& mesh)
{
    GLint previous[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, previous);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    DrawMesh(mesh);
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(previous[0]));
}
