#extension GL_EXT_gpu_shader4 : enable
// The line colour at the edges, fading to dark grey inside the triangle.
uniform vec4 uColor;
noperspective in vec3 vEdgeDistance;
out vec4 oColor;

void main()
{
    float d = min(vEdgeDistance.x, min(vEdgeDistance.y, vEdgeDistance.z));
    oColor = mix(vec4(0.1, 0.1, 0.1, 1.0), uColor, exp2(-d * d));
}
