// Blends a second texture over the base, either at the same coordinate or placed in a pixel
// rectangle of the base (outside it the base passes unchanged).
#ifdef VX_VARIANT
// Built once per mode: the mode is a constant, so only its own formula is compiled.
const int uMode = VX_VARIANT;
#else
uniform int uMode;
#endif
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform vec4 texSize;    // target width, height; blend width, height (x = -1: same coordinate)
uniform vec2 texOffset;  // blend rectangle's upper-left corner, pixels, y down
uniform float uOpacity;
in vec4 vTexCoord0;
out vec4 oColor;

#include "BlendModes.glsl"

void main()
{
    vec2 uv = vTexCoord0.st;
    vec4 base = texture(tex0, uv);
    vec4 blend;
    if (texSize.x == -1.0)
    {
        blend = texture(tex1, uv);
    }
    else
    {
        vec2 p = vec2(uv.x, 1.0 - uv.y) * texSize.xy;
        // An empty rectangle covers nothing (and is never divided by).
        if (texSize.z <= 0.0 || texSize.w <= 0.0 || any(lessThan(p, texOffset)) ||
            any(greaterThan(p, texOffset + texSize.zw)))
        {
            oColor = base;
            return;
        }
        vec2 r = (p - texOffset) / texSize.zw;
        blend = texture(tex1, vec2(r.x, 1.0 - r.y));
    }
    blend.a *= uOpacity;
    oColor = BlendModeColor(uMode, base, blend);
}
