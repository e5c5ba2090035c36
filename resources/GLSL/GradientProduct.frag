// The product of the green channels of up to 16 masked gradients.
uniform sampler2D uMaskedGradients[16];
uniform int uTextures;
in vec4 vTexCoord0;
out vec4 oColor;

vec4 SampleGradient(int i, vec2 c)
{
    if (i == 0) return texture(uMaskedGradients[0], c);
    else if (i == 1) return texture(uMaskedGradients[1], c);
    else if (i == 2) return texture(uMaskedGradients[2], c);
    else if (i == 3) return texture(uMaskedGradients[3], c);
    else if (i == 4) return texture(uMaskedGradients[4], c);
    else if (i == 5) return texture(uMaskedGradients[5], c);
    else if (i == 6) return texture(uMaskedGradients[6], c);
    else if (i == 7) return texture(uMaskedGradients[7], c);
    else if (i == 8) return texture(uMaskedGradients[8], c);
    else if (i == 9) return texture(uMaskedGradients[9], c);
    else if (i == 10) return texture(uMaskedGradients[10], c);
    else if (i == 11) return texture(uMaskedGradients[11], c);
    else if (i == 12) return texture(uMaskedGradients[12], c);
    else if (i == 13) return texture(uMaskedGradients[13], c);
    else if (i == 14) return texture(uMaskedGradients[14], c);
    else if (i == 15) return texture(uMaskedGradients[15], c);
    return vec4(0.0);
}

void main()
{
    float value = 1.0;
    for (int i = 0; i < 16; ++i)
    {
        if (i >= uTextures) break;
        value *= SampleGradient(i, vTexCoord0.st).g;
    }
    oColor = vec4(value, value, value, 1.0);
}
