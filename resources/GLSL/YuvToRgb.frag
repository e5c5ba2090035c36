// Planar YUV (three single-channel planes) to RGB with BT.601 coefficients, limited range
// (uRange 1) or full range, times a colour multiplier.
uniform sampler2D yTexture;
uniform sampler2D uTexture;
uniform sampler2D vTexture;
uniform vec4 uMultipliers;
uniform int uRange;
in vec2 texcoord;
out vec4 oColor;

void main()
{
    float y = texture(yTexture, texcoord).r;
    float u = texture(uTexture, texcoord).r - 0.5;
    float v = texture(vTexture, texcoord).r - 0.5;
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
