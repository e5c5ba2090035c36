// Which parts of the main window a frame of Dear ImGui draw data changes: it is compared
// with the frame before, triangle by triangle, and the screen rectangles whose pixels may
// differ are what the window draws again. A still interface draws nothing at all.
#pragma once

#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

// A rectangle of display pixels, [x0, x1) x [y0, y1), y down as Dear ImGui has it.
struct UiRect
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    long long Area() const { return Empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    bool operator==(const UiRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

UiRect UnionOf(const UiRect& a, const UiRect& b);

class UiDamage
{
public:
    // Whether a texture's picture may have changed since the frame before. Asked once per
    // texture and frame for every texture but the font atlas, whose pixels never change.
    using TextureChanged = std::function<bool(ImTextureID)>;

    // Compares the frame with the one before and keeps it for the next. Returns the damaged
    // rectangles in display pixels, at most kMaxRects and none overlapping; empty when the
    // frame would draw the same pixels as the one before.
    const std::vector<UiRect>& Update(const ImDrawData& data, ImTextureID fontAtlas, const TextureChanged& changed);
    // True when the last Update damaged the whole display (a first frame, a new size, windows
    // changing their order, or more than most of the display changed).
    bool WasWhole() const { return mWhole; }
    // The next Update damages the whole display.
    void Invalidate() { mValid = false; }

    static constexpr int kMaxRects = 4;
    // Makes the rectangles disjoint and at most kMaxRects, or the whole display when they
    // cover most of it (then true).
    static bool Merge(std::vector<UiRect>& rects, int width, int height);

private:
    struct Command
    {
        ImVec4 clip;
        ImTextureID texture;
        unsigned idxOffset, vtxOffset, elemCount;
        ImDrawCallback callback;
        void* callbackData;
    };
    struct List
    {
        std::string owner;
        std::vector<ImDrawVert> vtx;
        std::vector<ImDrawIdx> idx;
        std::vector<Command> cmds;
    };

    static List Copy(const ImDrawList& list);
    static bool SameContent(const List& a, const ImDrawList& b);
    void AddListChange(const List& before, const List& now);
    void AddWholeList(const List& list);
    void AddChangedTextures(const List& list, ImTextureID fontAtlas, const TextureChanged& changed);
    void Add(const UiRect& rect);
    void Whole();

    std::vector<List> mLists;
    std::vector<UiRect> mRects;
    std::vector<std::pair<ImTextureID, bool>> mTextures;
    int mWidth = 0, mHeight = 0;
    bool mValid = false;
    bool mWhole = false;
};
