// Crossing between GL textures and OpenCV images for the Convert node. Both copy a whole
// picture between graphics and main memory, so callers run them only when the source changed.
// Main thread, with the main graphics context current.
#pragma once

class VTextureInput;
class VCVMatOutput;
class VCVMatInput;
class VTextureOutput;

// The connected texture read back into an 8-bit BGRA image, row 0 being the texture's first
// row as GL returns it (no flip). Unconnected: the image is released (its counter advancing
// when it held one) and false.
bool ConvertTextureToMat(VTextureInput& input, VCVMatOutput& output);
// The connected image uploaded into the output's texture (re-created only when the size
// differs): 8-bit grey, BGR or BGRA. Unconnected: no texture and false. Other image types give
// no texture.
bool ConvertMatToTexture(VCVMatInput& input, VTextureOutput& output);
