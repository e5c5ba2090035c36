// Planar YUV to RGB with BT.601 coefficients, limited range (uRange 1) or full range, times a
// colour multiplier. Luma is one single-channel plane; the two chroma planes come interleaved
// in one two-channel plane (U in red, V in green), so each pixel samples two textures, not three.
uniform sampler2D yTexture;
uniform sampler2D uvTexture;
uniform vec4 uMultipliers;
uniform int uRange;
in vec2 texcoord;
out vec4 oColor;

void main()
{
    float y = texture(yTexture, texcoord).r;
    vec2 uv = texture(uvTexture, texcoord).rg - 0.5;
    float u = uv.x;
    float v = uv.y;
    vec3 rgb;
    if (uRange == 1)
    {
        y -= 0.062745098;
        rgb = vec3(1.164 * y + 1.596 * v, 1.164 * y - 0.392 * u - 0.813 * v, 1.164 * y + 2.017 * u);
    }
    else
    {
        rgb = vec3(y + 1.402 * v, y - 0.34414 * u - 0.71414 * v, y + 1.772 * u);
    }
    oColor = vec4(rgb, 1.0) * uMultipliers;
}
