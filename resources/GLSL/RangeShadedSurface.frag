// Vertex colour scaled by a level that runs across the surface's v range.
uniform bool uFlipX;
uniform bool uFlipY;
uniform bool uShaded;
uniform vec2 uRange;
in vec2 vTexCoord0;
in vec3 vNormal;
in vec4 vColor;
out vec4 oColor;

void main()
{
    float v = uFlipY ? 1.0 - vTexCoord0.y : vTexCoord0.y;
    float level = uRange.x + v * (uRange.y - uRange.x);
    // A scaled model hands over normals of another length: only the direction may count.
    float diffuse = uShaded ? max(dot(normalize(vNormal), vec3(0.0, 0.0, 1.0)), 0.0) : 1.0;
    oColor = vec4(vColor.rgb * level * diffuse, 1.0);
}
