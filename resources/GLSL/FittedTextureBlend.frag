// Places a content texture over a background: scale, anchor, offset, rotation, flips, then one of
// the blend modes (or none). Empty sizes place nothing.
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform vec2 tex0Size;
uniform vec2 tex1Size;     // fitted content size in target pixels; negative: corner pivot
uniform vec2 texFlip;
uniform vec2 texScale;
uniform vec3 tex1Offset;   // -x pixels, -y pixels, -angle radians
uniform vec3 tex1Render;   // centre anchor (1), blend strength, opacity
#ifdef VX_VARIANT
// Built once per mode (-1 included): only that mode's formula is compiled.
const int blendMode = VX_VARIANT;
#else
uniform int blendMode;     // -1: none
#endif
uniform float texel_precision;
in vec4 vTexCoord0;
out vec4 oColor;

#include "BlendModes.glsl"

void main()
{
    vec2 uv = vTexCoord0.st;
    vec2 q = vec2(uv.x, 1.0 - uv.y);
    vec4 background = blendMode == -1 ? vec4(0.0) : texture(tex0, uv);
    float ax = abs(tex1Size.x) * texScale.x / tex0Size.x;
    float ay = abs(tex1Size.y) * texScale.y / tex0Size.y;
    if (tex0Size.x <= 0.0 || tex0Size.y <= 0.0 || tex1Size.y == 0.0 || !(ax > 0.0) || !(ay > 0.0))
    {
        oColor = background;
        return;
    }
    vec2 share = vec2(ax, ay);
    if (tex1Render.x == 1.0) q = 0.5 + (q - 0.5) / share;
    else q = q / share;
    q += vec2(tex1Offset.x / tex0Size.x / ax, tex1Offset.y / tex0Size.y / ay);
    float k = tex1Size.x / tex1Size.y;
    float t = tex1Offset.z;
    if (tex1Size.x > 0.0) q -= 0.5;
    q.x *= k;
    q = vec2(q.x * cos(t) - q.y * sin(t), q.x * sin(t) + q.y * cos(t));
    q.x /= k;
    if (tex1Size.x > 0.0) q += 0.5;
    else q += t < -2.0 ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
    vec2 c = vec2(q.x, 1.0 - q.y);
    if (texFlip.x != 0.0) c.x = 1.0 - c.x;
    if (texFlip.y != 0.0) c.y = 1.0 - c.y;
    if (any(lessThan(c, vec2(0.0))) || any(greaterThan(c, vec2(1.0))))
    {
        oColor = background;
        return;
    }
    if (texel_precision != 0.0) c = clamp(c, vec2(texel_precision), vec2(1.0 - texel_precision));
    vec4 content = texture(tex1, c);
    content.a *= tex1Render.z;
    if (blendMode == -1) oColor = content;
    else oColor = BlendModeColor(blendMode, background, vec4(content.rgb, content.a * clamp(tex1Render.y, 0.0, 1.0)));
}
