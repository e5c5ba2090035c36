// A stage surface showing its content, optionally lit from the viewer and masked by the
// content's own alpha.
uniform sampler2D tex0;
uniform bool uFlipX;
uniform bool uFlipY;
uniform bool uShaded;
uniform float uOpacity;
uniform bool uMasked;
in vec2 vTexCoord0;
in vec3 vNormal;
out vec4 oColor;

void main()
{
    vec2 uv = vec2(uFlipX ? 1.0 - vTexCoord0.x : vTexCoord0.x, uFlipY ? 1.0 - vTexCoord0.y : vTexCoord0.y);
    vec4 c = texture(tex0, uv);
    c.rgb *= c.a;
    float diffuse = uShaded ? clamp(max(dot(normalize(vNormal), vec3(0.0, 0.0, 1.0)), 0.0), 0.25, 1.0) : 1.0;
    oColor = vec4(c.rgb * diffuse, uMasked ? c.a : uOpacity);
}
