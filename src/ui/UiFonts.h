// The editor's font faces at their fixed atlas indices, read from the installed font files and
// rasterised with FreeType, and the late widening of the default face to the Chinese ranges.
#pragma once

#include <string>

struct ImDrawData;
struct ImFontAtlas;

// One face of the font table: the file, the face inside it and what it is called.
struct UiFontFile
{
    const char* name;
    const char* path;
    int faceIndex;
};
// The default face (index 0), the text face (1 to 25) and the narrow face (26 to 28).
const UiFontFile& UiDefaultFontFile();
const UiFontFile& UiTextFontFile();
const UiFontFile& UiNarrowFontFile();

// Clears the atlas and adds the faces in the order of the font table at the given scale, for
// the FreeType rasteriser. The default face holds the Latin ranges only until a frame shows a
// character beyond them (see below), or everything of the Chinese ranges when fullChinese is
// set. A face whose file is missing is replaced by Dear ImGui's own at the same size, with a
// log line.
void AddUiFonts(ImFontAtlas& atlas, float scale, bool fullChinese);
// Whether the default face holds the full Chinese ranges.
bool UiFontsHoldFullChinese(const ImFontAtlas& atlas);

// Whether the frame drew the default face's replacement glyph, the one it shows for a
// character it was built without. Cheap enough for every frame; false once the ranges are full.
bool UiFontsDrewMissingGlyph(const ImDrawData& data);
// Rebuilds the current context's atlas with the full Chinese ranges in the default face, at the
// scale the style was set up with. Between frames only; the renderer uploads the atlas again.
// False when the ranges are full already (nothing done).
bool WidenUiFontsToFullChinese();
