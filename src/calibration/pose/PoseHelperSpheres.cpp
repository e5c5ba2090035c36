#include "calibration/pose/PoseHelperSpheres.h"

#include "calibration/pose/PoseSetupModel.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/TriangleMesh.h"
#include "stage/ViewportDrawing.h"

#include <epoxy/gl.h>

bool DrawPoseHelperSpheres(PoseSetupModel& m, const glm::vec3& colour)
{
    if (!m.Helpers || m.VirtualPoints.empty())
    {
        m.HelperPositions.clear();
        return false;
    }
    if (m.HelpersDirty || m.HelperPositions.size() != m.VirtualPoints.size())
    {
        m.HelperPositions.clear();
        for (const auto& v : m.VirtualPoints) m.HelperPositions.push_back(v.World());
        m.HelpersDirty = false;
    }
    const TriangleMesh& sphere = GetObjectsWindow().HelperSphere();
    GlProgramRef points = UseBuiltinShader(Shader_InstancedPoints);
    if (sphere.Empty() || !points) return false;
    points->Bind();
    ApplyViewportMatrices(*points, glm::mat4(1.0f));
    points->Uniform("uShade", false);
    glVertexAttrib4f(GlAttrib_Color, colour.r, colour.g, colour.b, 1.0f);
    const GLint instance = glGetAttribLocation(points->GetId(), "vInstancePosition");
    if (instance < 0) return false;
    // One draw for every point: the sphere moved by each point as an instance.
    GLuint vao = 0, buffers[4] = {0, 0, 0, 0};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(4, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sphere.positions.size() * sizeof(glm::vec3)),
                 sphere.positions.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(GlAttrib_Position);
    glVertexAttribPointer(GlAttrib_Position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    if (sphere.normals.size() == sphere.positions.size())
    {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sphere.normals.size() * sizeof(glm::vec3)),
                     sphere.normals.data(), GL_STREAM_DRAW);
        glEnableVertexAttribArray(GlAttrib_Normal);
        glVertexAttribPointer(GlAttrib_Normal, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.HelperPositions.size() * sizeof(glm::vec3)),
                 m.HelperPositions.data(), GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(static_cast<GLuint>(instance));
    glVertexAttribPointer(static_cast<GLuint>(instance), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glVertexAttribDivisor(static_cast<GLuint>(instance), 1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[3]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sphere.indices.size() * sizeof(uint32_t)),
                 sphere.indices.data(), GL_STREAM_DRAW);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(sphere.indices.size()), GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(m.HelperPositions.size()));
    glVertexAttribDivisor(static_cast<GLuint>(instance), 0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(4, buffers);
    glDeleteVertexArrays(1, &vao);
    return true;
}
