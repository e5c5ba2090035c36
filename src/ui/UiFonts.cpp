// The three faces of the editor, read once from the installed font files and handed to Dear
// ImGui's FreeType rasteriser at the sizes of the font table.
#include "ui/UiFonts.h"

#include "core/util/LogMessage.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <fcntl.h>
#include <map>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Noto Sans CJK SC is the third face of Debian's collection file (JP, KR, SC, TC, HK, ...).
const UiFontFile kDefaultFace{"Noto Sans SC Regular", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2};
const UiFontFile kTextFace{"Inter Regular", "/usr/share/fonts/opentype/inter/Inter-Regular.otf", 0};
// Debian's Droid package holds only the CJK fallback face, without Latin letters; Open Sans is
// the Latin face Droid Sans was continued as, by the same designer, with the same metrics.
const UiFontFile kNarrowFace{"Open Sans Regular (Droid Sans)", "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf", 0};

// Noto's CJK collection has no replacement character: the system face lends its own.
const UiFontFile kReplacementFace{"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0};
const ImWchar kReplacementRange[] = {0xFFFD, 0xFFFD, 0};

// The default face before a frame has needed more: Latin and general punctuation. Any other
// character shows as the replacement character, which is how a frame is seen to need more.
const ImWchar kLatinRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0};

// Each file is mapped once per process and stays mapped: the collection file alone is some
// 19 MB, and every set-up of the style (tests make many) adds the faces again. The atlas copies
// the bytes of each face it is given; a mapping lets that copy read the file's pages straight
// from the page cache instead of a buffer first zeroed and then filled.
struct FaceBytes
{
    const char* data = nullptr;
    std::size_t size = 0;
};

const FaceBytes* FaceData(const UiFontFile& face)
{
    static std::map<std::string, FaceBytes> files;
    auto found = files.find(face.path);
    if (found == files.end())
    {
        FaceBytes bytes;
        const int fd = ::open(face.path, O_RDONLY | O_CLOEXEC);
        struct stat st{};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        {
            void* mapped = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED)
            {
                bytes.data = static_cast<const char*>(mapped);
                bytes.size = static_cast<std::size_t>(st.st_size);
            }
        }
        if (fd >= 0) ::close(fd);
        if (!bytes.data)
            LogMessage("Application", LogLevel_Error, "Font file \"%s\" (%s) could not be read: the built-in face stands in",
                       face.path, face.name);
        found = files.emplace(face.path, bytes).first;
    }
    return found->second.data ? &found->second : nullptr;
}

void AddFace(ImFontAtlas& atlas, const UiFontFile& face, float pixels, const ImWchar* ranges, bool merge = false)
{
    ImFontConfig cfg;
    cfg.SizePixels = pixels;
    cfg.MergeMode = merge;
    const FaceBytes* data = FaceData(face);
    if (!data)
    {
        if (merge) return;
        cfg.GlyphRanges = ranges;
        atlas.AddFontDefault(&cfg);
        return;
    }
    cfg.FontNo = face.faceIndex;
    // Not the atlas's to free: it takes a copy of the mapped bytes.
    cfg.FontDataOwnedByAtlas = false;
    atlas.AddFontFromMemoryTTF(const_cast<char*>(data->data), static_cast<int>(data->size), pixels, &cfg, ranges);
}
}  // namespace

const UiFontFile& UiDefaultFontFile() { return kDefaultFace; }
const UiFontFile& UiTextFontFile() { return kTextFace; }
const UiFontFile& UiNarrowFontFile() { return kNarrowFace; }

void AddUiFonts(ImFontAtlas& atlas, float scale, bool fullChinese)
{
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = 0;
    AddFace(atlas, kDefaultFace, 16.0f * scale, fullChinese ? atlas.GetGlyphRangesChineseFull() : kLatinRanges);
    AddFace(atlas, kReplacementFace, 16.0f * scale, kReplacementRange, true);
    for (int t = 1; t <= 25; ++t) AddFace(atlas, kTextFace, t * 1.4f * scale, nullptr);
    AddFace(atlas, kNarrowFace, 24.0f * scale, nullptr);
    AddFace(atlas, kNarrowFace, 14.0f * scale, nullptr);
    AddFace(atlas, kNarrowFace, 28.0f * scale, nullptr);
}

bool UiFontsHoldFullChinese(const ImFontAtlas& atlas)
{
    return atlas.ConfigData.Size > 0 && atlas.ConfigData[0].GlyphRanges == const_cast<ImFontAtlas&>(atlas).GetGlyphRangesChineseFull();
}

bool UiFontsDrewMissingGlyph(const ImDrawData& data)
{
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (!atlas || atlas->Fonts.Size == 0 || UiFontsHoldFullChinese(*atlas)) return false;
    const ImFont* font = atlas->Fonts[0];
    // Only the replacement character marks a miss: without it the face falls back to '?',
    // which is also plain text.
    if (!font->IsLoaded() || font->FallbackChar != 0xFFFD || !font->FallbackGlyph) return false;
    const ImFontGlyph& g = *font->FallbackGlyph;
    // A glyph is four vertices: top left (U0, V0), top right, bottom right (U1, V1), bottom left.
    for (int l = 0; l < data.CmdListsCount; ++l)
    {
        const ImVector<ImDrawVert>& v = data.CmdLists[l]->VtxBuffer;
        for (int i = 0; i + 2 < v.Size; ++i)
            if (v[i].uv.x == g.U0 && v[i].uv.y == g.V0 && v[i + 2].uv.x == g.U1 && v[i + 2].uv.y == g.V1) return true;
    }
    return false;
}

bool WidenUiFontsToFullChinese()
{
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (!atlas || UiFontsHoldFullChinese(*atlas)) return false;
    AddUiFonts(*atlas, UiScale, true);
    atlas->Build();
    return true;
}
