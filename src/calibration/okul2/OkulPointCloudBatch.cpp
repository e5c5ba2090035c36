#include "calibration/okul2/OkulPointCloudBatch.h"

#include "render/shaders/GlProgram.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/TriangleMesh.h"
#include "stage/ViewportDrawing.h"
#include "stage/objects/PrimitiveMeshes.h"

#include <epoxy/gl.h>
#include <glm/mat4x4.hpp>

OkulPointCloudBatch::~OkulPointCloudBatch() { Release(); }

void OkulPointCloudBatch::Release()
{
    if (m_array) glDeleteVertexArrays(1, &m_array);
    for (unsigned* buffer : {&m_vertices, &m_indices, &m_positions})
        if (*buffer) glDeleteBuffers(1, buffer);
    m_array = m_vertices = m_indices = m_positions = 0;
    m_indexCount = m_instances = 0;
}

bool OkulPointCloudBatch::Build(const std::vector<glm::vec3>& points, float radius)
{
    Release();
    const GlProgramRef program = UseBuiltinShader(Shader_InstancedPoints);
    if (!program || points.empty()) return false;
    const GLint instanceInput = glGetAttribLocation(program->GetId(), "vInstancePosition");
    if (instanceInput < 0) return false;
    const TriangleMesh sphere = MakeSphereMesh(radius, 8);
    std::vector<glm::vec3> interleaved;
    interleaved.reserve(sphere.positions.size() * 2);
    for (size_t i = 0; i < sphere.positions.size(); ++i)
    {
        interleaved.push_back(sphere.positions[i]);
        interleaved.push_back(i < sphere.normals.size() ? sphere.normals[i] : glm::vec3(0.0f, 0.0f, 1.0f));
    }

    GLint previousBuffer = 0, previousArray = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGenVertexArrays(1, &m_array);
    glBindVertexArray(m_array);
    glGenBuffers(1, &m_vertices);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(glm::vec3)), interleaved.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = static_cast<GLsizei>(2 * sizeof(glm::vec3));
    glVertexAttribPointer(GlAttrib_Position, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(GlAttrib_Position);
    glVertexAttribPointer(GlAttrib_Normal, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(sizeof(glm::vec3)));
    glEnableVertexAttribArray(GlAttrib_Normal);
    glGenBuffers(1, &m_indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sphere.indices.size() * sizeof(uint32_t)),
                 sphere.indices.data(), GL_STATIC_DRAW);
    // The positions change with every calibration: a dynamic buffer, one vec3 per instance.
    glGenBuffers(1, &m_positions);
    glBindBuffer(GL_ARRAY_BUFFER, m_positions);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(glm::vec3)), points.data(),
                 GL_DYNAMIC_DRAW);
    glVertexAttribPointer(static_cast<GLuint>(instanceInput), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(instanceInput));
    glVertexAttribDivisor(static_cast<GLuint>(instanceInput), 1);
    glBindVertexArray(static_cast<GLuint>(previousArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    m_indexCount = static_cast<int>(sphere.indices.size());
    m_instances = static_cast<int>(points.size());
    return true;
}

void OkulPointCloudBatch::Draw(const glm::vec3& colour) const
{
    if (!m_array || m_instances == 0) return;
    const GlProgramRef program = UseBuiltinShader(Shader_InstancedPoints);
    if (!program) return;
    program->Bind();
    ApplyViewportMatrices(*program, glm::mat4(1.0f));
    program->Uniform("uShade", false);
    GLint previousArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glBindVertexArray(m_array);
    glVertexAttrib4f(GlAttrib_Color, colour.x, colour.y, colour.z, 1.0f);
    glDrawElementsInstanced(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_INT, nullptr, m_instances);
    glBindVertexArray(static_cast<GLuint>(previousArray));
}
