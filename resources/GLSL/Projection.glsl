// Shared pieces of the programs that project content onto surfaces: the bias from clip space
// to [0, 1], the cube of cameras of a six-face source and where each face lands in a texture.
const mat4 kShadowBias = mat4(0.5, 0.0, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.5, 0.0, 0.5, 0.5, 0.5, 1.0);
// Quarter turns, written by columns: yaw about Y takes (x, y, z) to (-z, y, x), up about X to
// (x, z, -y) and down to (x, -z, y). With these, face 1 of a cube of cameras looks towards -X
// and face 3 towards +X, face 4 up and face 5 down, so that the faces meet edge to edge in the
// cube cross below.
const mat4 kYaw = mat4(0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
const mat4 kUp = mat4(1.0, 0.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
const mat4 kDown = mat4(1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);

// The turn between a source's projection and its view for face 0..5 of a cube of cameras: the
// four sides, then up and down; secondYaw turns the up and down faces once more.
mat4 CubeFaceRotation(int face, bool secondYaw)
{
    if (face == 0) return mat4(1.0);
    if (face == 1) return kYaw;
    if (face == 2) return kYaw * kYaw;
    if (face == 3) return kYaw * kYaw * kYaw;
    mat4 turn = (face == 4 ? kUp : kDown) * kYaw;
    return secondYaw ? turn * kYaw : turn;
}

// Where face coordinate p of a face lands in a 4 x 3 cube cross.
vec2 CubeCrossUv(int face, vec2 p, bool shiftedCaps)
{
    const float third = 1.0 / 3.0;
    if (face == 0) return vec2(mix(0.75, 0.5, p.x), mix(third, 2.0 * third, p.y));
    if (face == 1) return vec2(mix(1.0, 0.75, p.x), mix(third, 2.0 * third, p.y));
    if (face == 2) return vec2(mix(0.25, 0.0, p.x), mix(third, 2.0 * third, p.y));
    if (face == 3) return vec2(mix(0.5, 0.25, p.x), mix(third, 2.0 * third, p.y));
    float x = shiftedCaps ? mix(0.5, 0.75, p.x) : mix(0.25, 0.5, p.x);
    if (face == 4) return vec2(x, mix(1.0, 2.0 * third, p.y));
    return vec2(x, mix(third, 0.0, p.y));
}

// The face coordinate as a direction in the source's view (a face sees a quarter of the
// horizon, looking down -Z), then as equirectangular coordinates: +Z, +X and -Z at a quarter,
// a half and three quarters of the width, the same order as the cube cross's columns, and -X
// at the picture's left and right edges.
vec2 EquirectUv(mat4 faceRotation, vec2 p)
{
    vec3 d = normalize(transpose(mat3(faceRotation)) * vec3(p * 2.0 - 1.0, -1.0));
    return vec2(0.5 + atan(-d.z, d.x) / 6.28318531, 0.5 + asin(clamp(d.y, -1.0, 1.0)) / 3.14159265);
}

// The surface drawn in its own texture space: a top-down orthographic camera over the XZ plane
// sees the mesh's UV layout.
vec4 UvUnwrapPosition(mat4 modelViewProjection, vec2 uv)
{
    return modelViewProjection * vec4((uv.x - 0.5) * 2.0, 0.0, (uv.y - 0.5) * 2.0, 1.0);
}
