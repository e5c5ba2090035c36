#include "app/UiDamage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

UiRect UnionOf(const UiRect& a, const UiRect& b)
{
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

namespace
{
bool Overlap(const UiRect& a, const UiRect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// The pixels a triangle may touch: its box, inside its command's clip rectangle, with a
// pixel of margin for the rasteriser's rounding.
UiRect TriangleBox(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c, const ImVec4& clip)
{
    const float x0 = std::max(std::min({a.pos.x, b.pos.x, c.pos.x}), clip.x);
    const float y0 = std::max(std::min({a.pos.y, b.pos.y, c.pos.y}), clip.y);
    const float x1 = std::min(std::max({a.pos.x, b.pos.x, c.pos.x}), clip.z);
    const float y1 = std::min(std::max({a.pos.y, b.pos.y, c.pos.y}), clip.w);
    if (!(x1 > x0) || !(y1 > y0)) return {};
    // Clamped before the conversion: a vertex far off screen (or not finite) stays in range.
    auto toInt = [](float v) { return static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f)); };
    return {toInt(std::floor(x0)) - 1, toInt(std::floor(y0)) - 1, toInt(std::ceil(x1)) + 1, toInt(std::ceil(y1)) + 1};
}

// The triangles of a list in drawing order, each with what decides its pixels besides its
// vertices: the command's clip rectangle, texture and the render state a callback set.
struct Triangles
{
    struct Command
    {
        ImVec4 clip;
        ImTextureID texture;
        unsigned vtxOffset;
        ImDrawCallback state;
        void* stateData;
    };
    const ImDrawVert* vtx = nullptr;
    std::size_t vtxCount = 0;
    const ImDrawIdx* idx = nullptr;
    std::vector<Command> commands;
    std::vector<unsigned> firstIndex;  // per triangle, its first index in idx
    std::vector<unsigned> command;     // per triangle, its entry in commands

    template <typename Cmd, typename GetCmd>
    void Build(const ImDrawVert* v, std::size_t vc, const ImDrawIdx* ix, std::size_t ic, int cmdCount, GetCmd get)
    {
        vtx = v, vtxCount = vc, idx = ix;
        ImDrawCallback state = nullptr;
        void* stateData = nullptr;
        for (int c = 0; c < cmdCount; ++c)
        {
            const Cmd& cmd = get(c);
            if (cmd.callback)
            {
                // Back to the default state, as the renderer does on a reset.
                state = cmd.callback == ImDrawCallback_ResetRenderState ? nullptr : cmd.callback;
                stateData = cmd.callback == ImDrawCallback_ResetRenderState ? nullptr : cmd.callbackData;
                continue;
            }
            commands.push_back({cmd.clip, cmd.texture, cmd.vtxOffset, state, stateData});
            const unsigned end = std::min<unsigned>(cmd.idxOffset + cmd.elemCount, static_cast<unsigned>(ic));
            for (unsigned i = cmd.idxOffset; i + 3 <= end; i += 3)
            {
                firstIndex.push_back(i);
                command.push_back(static_cast<unsigned>(commands.size() - 1));
            }
        }
    }
    std::size_t Count() const { return firstIndex.size(); }
    // The triangle's vertex k, or null for an index past the vertices (never drawn sanely).
    const ImDrawVert* Vertex(std::size_t t, int k) const
    {
        const std::size_t at = static_cast<std::size_t>(idx[firstIndex[t] + k]) + commands[command[t]].vtxOffset;
        return at < vtxCount ? &vtx[at] : nullptr;
    }
    UiRect Box(std::size_t t) const
    {
        const ImDrawVert *a = Vertex(t, 0), *b = Vertex(t, 1), *c = Vertex(t, 2);
        if (!a || !b || !c) return {};
        return TriangleBox(*a, *b, *c, commands[command[t]].clip);
    }
};

bool SameTriangle(const Triangles& a, std::size_t i, const Triangles& b, std::size_t j)
{
    const Triangles::Command& ca = a.commands[a.command[i]];
    const Triangles::Command& cb = b.commands[b.command[j]];
    if (std::memcmp(&ca.clip, &cb.clip, sizeof(ImVec4)) != 0 || ca.texture != cb.texture || ca.state != cb.state ||
        ca.stateData != cb.stateData)
        return false;
    for (int k = 0; k < 3; ++k)
    {
        const ImDrawVert* va = a.Vertex(i, k);
        const ImDrawVert* vb = b.Vertex(j, k);
        if (!va || !vb) return false;
        if (std::memcmp(&va->pos, &vb->pos, sizeof(ImVec2)) != 0 || std::memcmp(&va->uv, &vb->uv, sizeof(ImVec2)) != 0 ||
            va->col != vb->col)
            return false;
    }
    return true;
}

struct CommandView
{
    ImVec4 clip;
    ImTextureID texture;
    unsigned idxOffset, vtxOffset, elemCount;
    ImDrawCallback callback;
    void* callbackData;
};
}

UiDamage::List UiDamage::Copy(const ImDrawList& list)
{
    List out;
    out.owner = list._OwnerName ? list._OwnerName : "";
    out.vtx.assign(list.VtxBuffer.Data, list.VtxBuffer.Data + list.VtxBuffer.Size);
    out.idx.assign(list.IdxBuffer.Data, list.IdxBuffer.Data + list.IdxBuffer.Size);
    out.cmds.reserve(static_cast<std::size_t>(list.CmdBuffer.Size));
    for (const ImDrawCmd& cmd : list.CmdBuffer)
        out.cmds.push_back({cmd.ClipRect, cmd.TextureId, cmd.IdxOffset, cmd.VtxOffset, cmd.ElemCount, cmd.UserCallback,
                            cmd.UserCallbackData});
    return out;
}

bool UiDamage::SameContent(const List& a, const ImDrawList& b)
{
    if (a.vtx.size() != static_cast<std::size_t>(b.VtxBuffer.Size) || a.idx.size() != static_cast<std::size_t>(b.IdxBuffer.Size) ||
        a.cmds.size() != static_cast<std::size_t>(b.CmdBuffer.Size))
        return false;
    for (std::size_t c = 0; c < a.cmds.size(); ++c)
    {
        const Command& x = a.cmds[c];
        const ImDrawCmd& y = b.CmdBuffer[static_cast<int>(c)];
        if (std::memcmp(&x.clip, &y.ClipRect, sizeof(ImVec4)) != 0 || x.texture != y.TextureId || x.idxOffset != y.IdxOffset ||
            x.vtxOffset != y.VtxOffset || x.elemCount != y.ElemCount || x.callback != y.UserCallback ||
            x.callbackData != y.UserCallbackData)
            return false;
    }
    // Compared field by field: the vertex struct may have padding of no meaning.
    for (std::size_t v = 0; v < a.vtx.size(); ++v)
    {
        const ImDrawVert& x = a.vtx[v];
        const ImDrawVert& y = b.VtxBuffer[static_cast<int>(v)];
        if (std::memcmp(&x.pos, &y.pos, sizeof(ImVec2)) != 0 || std::memcmp(&x.uv, &y.uv, sizeof(ImVec2)) != 0 || x.col != y.col)
            return false;
    }
    return a.idx.empty() || std::memcmp(a.idx.data(), b.IdxBuffer.Data, a.idx.size() * sizeof(ImDrawIdx)) == 0;
}

namespace
{
Triangles TrianglesOf(const std::vector<ImDrawVert>& vtx, const std::vector<ImDrawIdx>& idx, const auto& cmds)
{
    Triangles t;
    t.Build<CommandView>(vtx.data(), vtx.size(), idx.data(), idx.size(), static_cast<int>(cmds.size()), [&](int c) {
        const auto& cmd = cmds[static_cast<std::size_t>(c)];
        return CommandView{cmd.clip, cmd.texture, cmd.idxOffset, cmd.vtxOffset, cmd.elemCount, cmd.callback, cmd.callbackData};
    });
    return t;
}
}

void UiDamage::AddListChange(const List& before, const List& now)
{
    const Triangles a = TrianglesOf(before.vtx, before.idx, before.cmds);
    const Triangles b = TrianglesOf(now.vtx, now.idx, now.cmds);
    // What lies between the longest common start and the longest common end changed; a list
    // usually differs in one place (a counter, a moved handle), which this bounds closely.
    std::size_t start = 0;
    while (start < a.Count() && start < b.Count() && SameTriangle(a, start, b, start)) ++start;
    std::size_t end = 0;
    while (end < a.Count() - start && end < b.Count() - start && SameTriangle(a, a.Count() - 1 - end, b, b.Count() - 1 - end))
        ++end;
    UiRect box;
    for (std::size_t t = start; t < a.Count() - end; ++t) box = UnionOf(box, a.Box(t));
    for (std::size_t t = start; t < b.Count() - end; ++t) box = UnionOf(box, b.Box(t));
    Add(box);
}

void UiDamage::AddWholeList(const List& list)
{
    const Triangles t = TrianglesOf(list.vtx, list.idx, list.cmds);
    UiRect box;
    for (std::size_t i = 0; i < t.Count(); ++i) box = UnionOf(box, t.Box(i));
    Add(box);
}

void UiDamage::AddChangedTextures(const List& list, ImTextureID fontAtlas, const TextureChanged& changed)
{
    for (const Command& cmd : list.cmds)
    {
        if (cmd.callback || cmd.elemCount == 0 || cmd.texture == fontAtlas) continue;
        auto known = std::find_if(mTextures.begin(), mTextures.end(), [&](const auto& e) { return e.first == cmd.texture; });
        if (known == mTextures.end())
        {
            mTextures.emplace_back(cmd.texture, !changed || changed(cmd.texture));
            known = mTextures.end() - 1;
        }
        if (!known->second) continue;
        UiRect box;
        const unsigned end = std::min<unsigned>(cmd.idxOffset + cmd.elemCount, static_cast<unsigned>(list.idx.size()));
        for (unsigned i = cmd.idxOffset; i + 3 <= end; i += 3)
        {
            const std::size_t v[3] = {list.idx[i] + cmd.vtxOffset, list.idx[i + 1] + cmd.vtxOffset, list.idx[i + 2] + cmd.vtxOffset};
            if (v[0] >= list.vtx.size() || v[1] >= list.vtx.size() || v[2] >= list.vtx.size()) continue;
            box = UnionOf(box, TriangleBox(list.vtx[v[0]], list.vtx[v[1]], list.vtx[v[2]], cmd.clip));
        }
        Add(box);
    }
}

void UiDamage::Add(const UiRect& rect)
{
    const UiRect r{std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, mWidth), std::min(rect.y1, mHeight)};
    if (!r.Empty()) mRects.push_back(r);
}

void UiDamage::Whole()
{
    mRects.assign(1, UiRect{0, 0, mWidth, mHeight});
    mWhole = true;
}

bool UiDamage::Merge(std::vector<UiRect>& rects, int width, int height)
{
    // Overlapping rectangles become one (each pixel is drawn once), then the pair whose union
    // adds the least area merges until few are left: every rectangle costs a pass over the
    // draw data.
    bool merged = true;
    while (merged)
    {
        merged = false;
        for (std::size_t i = 0; i < rects.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < rects.size() && !merged; ++j)
                if (Overlap(rects[i], rects[j]))
                {
                    rects[i] = UnionOf(rects[i], rects[j]);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
        if (!merged && rects.size() > static_cast<std::size_t>(kMaxRects))
        {
            std::size_t bi = 0, bj = 1;
            long long best = -1;
            for (std::size_t i = 0; i < rects.size(); ++i)
                for (std::size_t j = i + 1; j < rects.size(); ++j)
                {
                    const long long extra = UnionOf(rects[i], rects[j]).Area() - rects[i].Area() - rects[j].Area();
                    if (best < 0 || extra < best) best = extra, bi = i, bj = j;
                }
            rects[bi] = UnionOf(rects[bi], rects[bj]);
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
            merged = true;
        }
    }
    long long area = 0;
    for (const UiRect& r : rects) area += r.Area();
    // Past most of the display, one pass over all of it costs less than several.
    if (area * 4 <= static_cast<long long>(width) * height * 3) return false;
    rects.assign(1, UiRect{0, 0, width, height});
    return true;
}

const std::vector<UiRect>& UiDamage::Update(const ImDrawData& data, ImTextureID fontAtlas, const TextureChanged& changed)
{
    mRects.clear();
    mTextures.clear();
    mWhole = false;
    const int width = static_cast<int>(std::ceil(data.DisplaySize.x));
    const int height = static_cast<int>(std::ceil(data.DisplaySize.y));
    const bool sameDisplay = mValid && width == mWidth && height == mHeight && data.DisplayPos.x == 0.0f && data.DisplayPos.y == 0.0f;
    mWidth = width, mHeight = height;

    std::vector<List> now;
    now.reserve(static_cast<std::size_t>(data.CmdListsCount));
    // Lists are matched by their window's name; a list of a window that kept its place in
    // the drawing order is compared with its last frame, one that came or went counts whole.
    std::unordered_map<std::string, std::size_t> before;
    bool unique = true;
    for (std::size_t i = 0; i < mLists.size(); ++i) unique &= before.emplace(mLists[i].owner, i).second;
    std::vector<bool> matched(mLists.size(), false);
    std::ptrdiff_t lastMatched = -1;
    bool ordered = sameDisplay && unique;
    for (int i = 0; i < data.CmdListsCount; ++i)
    {
        const ImDrawList& list = *data.CmdLists[i];
        const std::string owner = list._OwnerName ? list._OwnerName : "";
        auto found = ordered ? before.find(owner) : before.end();
        if (ordered && found != before.end())
        {
            if (matched[found->second] || static_cast<std::ptrdiff_t>(found->second) < lastMatched) ordered = false;
            else
            {
                matched[found->second] = true;
                lastMatched = static_cast<std::ptrdiff_t>(found->second);
                List& old = mLists[found->second];
                // A matched list of the last frame is not needed again.
                if (SameContent(old, list)) now.push_back(std::move(old));
                else
                {
                    now.push_back(Copy(list));
                    AddListChange(old, now.back());
                }
                AddChangedTextures(now.back(), fontAtlas, changed);
                continue;
            }
        }
        now.push_back(Copy(list));
        if (ordered)
        {
            AddWholeList(now.back());
            AddChangedTextures(now.back(), fontAtlas, changed);
        }
    }
    // Names repeat within a frame only when something unusual draws; then nothing is matched.
    for (std::size_t i = 0; i < now.size() && ordered; ++i)
        for (std::size_t j = i + 1; j < now.size() && ordered; ++j) ordered = now[i].owner != now[j].owner;
    if (ordered)
        for (std::size_t i = 0; i < mLists.size(); ++i)
            if (!matched[i]) AddWholeList(mLists[i]);
    mLists = std::move(now);
    mValid = true;
    if (!ordered)
    {
        // Every picture shown is drawn again, so each texture counts as seen.
        if (changed)
            for (const List& list : mLists)
                for (const Command& cmd : list.cmds)
                    if (!cmd.callback && cmd.texture != fontAtlas &&
                        std::none_of(mTextures.begin(), mTextures.end(), [&](const auto& e) { return e.first == cmd.texture; }))
                        mTextures.emplace_back(cmd.texture, changed(cmd.texture));
        Whole();
        return mRects;
    }
    mWhole = Merge(mRects, mWidth, mHeight);
    return mRects;
}
