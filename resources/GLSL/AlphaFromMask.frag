// The first texture's colour with its alpha taken from a channel of the second.
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform int uMode;  // 0 alpha, 1 red, 2 green, 3 blue; others keep alpha
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec4 c = texture(uTex0, vTexCoord0.st);
    vec4 m = texture(uTex1, vTexCoord0.st);
    if (uMode == 0) c.a = m.a;
    else if (uMode == 1) c.a = m.r;
    else if (uMode == 2) c.a = m.g;
    else if (uMode == 3) c.a = m.b;
    oColor = c;
}
