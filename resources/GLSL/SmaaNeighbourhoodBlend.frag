// SMAA, third pass: neighbourhood blending. Each pixel mixes towards the neighbours that the
// blending weights name (its own red and blue, the green of the pixel below and the alpha of
// the pixel to the right), along the stronger direction only. The picture is read through
// texture coordinates, so a target of another size gets the source scaled to it.
uniform sampler2D uColorTex;
uniform sampler2D uBlendTex;
uniform vec4 SMAA_RT_METRICS;  // of the source: (1/w, 1/h, w, h)
in vec2 vTexCoord0;
out vec4 oColor;

vec4 Colour(vec2 uv)
{
    vec2 halfTexel = 0.5 * SMAA_RT_METRICS.xy;
    return textureLod(uColorTex, clamp(uv, halfTexel, vec2(1.0) - halfTexel), 0.0);
}

void main()
{
    vec2 uv = vTexCoord0;
    vec2 texel = SMAA_RT_METRICS.xy;
    vec4 own = textureLod(uBlendTex, uv, 0.0);
    float up = own.r;
    float left = own.b;
    float down = uv.y - texel.y > 0.0 ? textureLod(uBlendTex, uv - vec2(0.0, texel.y), 0.0).g : 0.0;
    float right = uv.x + texel.x < 1.0 ? textureLod(uBlendTex, uv + vec2(texel.x, 0.0), 0.0).a : 0.0;
    vec4 colour = Colour(uv);
    if (up + down + left + right < 1e-5)
    {
        oColor = colour;
        return;
    }
    if (max(left, right) > max(up, down))
        oColor = (right * mix(colour, Colour(uv + vec2(texel.x, 0.0)), right) +
                  left * mix(colour, Colour(uv - vec2(texel.x, 0.0)), left)) /
                 (left + right);
    else
        oColor = (up * mix(colour, Colour(uv + vec2(0.0, texel.y)), up) +
                  down * mix(colour, Colour(uv - vec2(0.0, texel.y)), down)) /
                 (up + down);
}
