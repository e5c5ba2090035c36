// Upside down, colour times (1 - alpha), opaque.
uniform sampler2D tex0;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec4 c = texture(tex0, vec2(vTexCoord0.s, 1.0 - vTexCoord0.t));
    oColor = vec4(c.rgb * (1.0 - c.a), 1.0);
}
