// A crossfade of two textures, each covering its own size from the upper-left corner.
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform vec4 texSize;  // w0, h0, w1, h1
uniform vec2 fboSize;
uniform float uOpacity;
in vec4 vTexCoord0;
out vec4 oColor;

bool Covers(vec2 p, vec2 size) { return size.x > 0.0 && size.y > 0.0 && p.x <= size.x && p.y <= size.y; }

void main()
{
    vec2 p = vec2(vTexCoord0.s, 1.0 - vTexCoord0.t) * fboSize;
    bool has0 = Covers(p, texSize.xy);
    bool has1 = Covers(p, texSize.zw);
    vec4 c0 = has0 ? texture(tex0, vec2(p.x / texSize.x, 1.0 - p.y / texSize.y)) : vec4(0.0);
    vec4 c1 = has1 ? texture(tex1, vec2(p.x / texSize.z, 1.0 - p.y / texSize.w)) : vec4(0.0);
    if (!has0 && !has1) oColor = vec4(1.0, 1.0, 1.0, 0.0);
    else if (!has1) oColor = vec4(c0.rgb, c0.a * (1.0 - uOpacity));
    else if (!has0) oColor = vec4(c1.rgb, c1.a * uOpacity);
    else oColor = vec4(mix(c0.rgb * c0.a, c1.rgb * c1.a, uOpacity), 1.0);
}
