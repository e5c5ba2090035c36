#include "calibration/pose/PoseHelperSpheres.h"

#include "calibration/pose/PoseSetupModel.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/TriangleMesh.h"
#include "stage/ViewportDrawing.h"

#include <epoxy/gl.h>

void AppendPoseHelperSphereKey(const PoseSetupModel& m, std::vector<float>& key)
{
    const bool shown = m.Helpers && !m.VirtualPoints.empty();
    key.push_back(shown ? static_cast<float>(m.VirtualPoints.size()) : -1.0f);
    if (!shown) return;
    // The draw takes the points' positions again while they are marked dirty.
    const bool fresh = m.HelpersDirty || m.HelperPositions.size() != m.VirtualPoints.size();
    for (size_t i = 0; i < m.VirtualPoints.size(); ++i)
    {
        const glm::vec3 p = fresh ? m.VirtualPoints[i].World() : m.HelperPositions[i];
        key.insert(key.end(), {p.x, p.y, p.z});
    }
}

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
    GLuint positions = 0;
    glGenBuffers(1, &positions);
    glBindBuffer(GL_ARRAY_BUFFER, positions);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.HelperPositions.size() * sizeof(glm::vec3)),
                 m.HelperPositions.data(), GL_DYNAMIC_DRAW);
    DrawMeshInstances(sphere, instance, positions, m.HelperPositions.size());
    glDeleteBuffers(1, &positions);
    return true;
}
