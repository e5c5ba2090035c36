// Gives each corner of a triangle its distance to the opposite edge in screen units (twice the
// triangle's area over the edge's length), so the fragment stage knows how near an edge it is.
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
uniform vec2 uViewportSize;
noperspective out vec3 vEdgeDistance;

void main()
{
    vec2 p0 = gl_in[0].gl_Position.xy / gl_in[0].gl_Position.w * uViewportSize;
    vec2 p1 = gl_in[1].gl_Position.xy / gl_in[1].gl_Position.w * uViewportSize;
    vec2 p2 = gl_in[2].gl_Position.xy / gl_in[2].gl_Position.w * uViewportSize;
    vec2 e0 = p2 - p1;
    vec2 e1 = p2 - p0;
    vec2 e2 = p1 - p0;
    float area2 = abs(e1.x * e2.y - e1.y * e2.x);
    vec3 h = vec3(area2 / max(length(e0), 1e-6), area2 / max(length(e1), 1e-6), area2 / max(length(e2), 1e-6));
    vEdgeDistance = vec3(h.x, 0.0, 0.0);
    gl_Position = gl_in[0].gl_Position;
    EmitVertex();
    vEdgeDistance = vec3(0.0, h.y, 0.0);
    gl_Position = gl_in[1].gl_Position;
    EmitVertex();
    vEdgeDistance = vec3(0.0, 0.0, h.z);
    gl_Position = gl_in[2].gl_Position;
    EmitVertex();
    EndPrimitive();
}
