// Captured by transform feedback: points of a root plane carried along each source plane's
// normal onto that plane, and the source's colour where they land inside it (the last source
// that holds a point wins).
uniform vec3 uRootPos;
uniform mat4 uRootRotation;
uniform vec2 uRootSize;
uniform int uSources;
uniform vec3 uSourceOrigins[16];
uniform mat4 uSourceRotations[16];
uniform vec2 uSourceSizes[16];
uniform sampler2D uSourceTextures[16];
in vec2 VertexCoordinate;
in vec4 VertexColor;
out vec2 Coordinate;
out vec4 Color;

// Sampler arrays take constant indices only in this language version.
#define SOURCE_AT(k) if (source == k) return textureLod(uSourceTextures[k], uv, 0.0);
vec4 SourceTexture(int source, vec2 uv)
{
    SOURCE_AT(0) SOURCE_AT(1) SOURCE_AT(2) SOURCE_AT(3) SOURCE_AT(4) SOURCE_AT(5) SOURCE_AT(6) SOURCE_AT(7)
    SOURCE_AT(8) SOURCE_AT(9) SOURCE_AT(10) SOURCE_AT(11) SOURCE_AT(12) SOURCE_AT(13) SOURCE_AT(14) SOURCE_AT(15)
    return vec4(0.0);
}

void main()
{
    Coordinate = VertexCoordinate;
    vec3 point = uRootPos
                 + (uRootRotation * vec4((VertexCoordinate.x - 0.5) * uRootSize.x, 0.0,
                                         (VertexCoordinate.y - 0.5) * uRootSize.y, 0.0)).xyz;
    vec4 colour = vec4(0.0, 0.0, 0.0, 1.0);
    for (int s = 0; s < 16 && s < uSources; ++s)
    {
        mat3 rotation = mat3(uSourceRotations[s]);
        vec3 normal = rotation * vec3(0.0, 0.0, 1.0);
        float along = dot(normal, normal);
        if (along == 0.0) continue;
        vec3 hit = point + normal * (dot(uSourceOrigins[s] - point, normal) / along);
        vec3 local = transpose(rotation) * (hit - uSourceOrigins[s]);
        vec2 uv = local.xy / uSourceSizes[s] + 0.5;
        if (uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0) colour.rgb = SourceTexture(s, uv).rgb;
    }
    Color = colour;
}
