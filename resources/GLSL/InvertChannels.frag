// Each flagged channel becomes 1 - channel.
uniform sampler2D uTexture;
uniform bool uInvRed;
uniform bool uInvGreen;
uniform bool uInvBlue;
uniform bool uInvAlpha;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec4 c = texture(uTexture, vTexCoord0.st);
    if (uInvRed) c.r = 1.0 - c.r;
    if (uInvGreen) c.g = 1.0 - c.g;
    if (uInvBlue) c.b = 1.0 - c.b;
    if (uInvAlpha) c.a = 1.0 - c.a;
    oColor = c;
}
