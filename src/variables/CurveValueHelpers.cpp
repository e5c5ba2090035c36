// Variable-wide curve operations (reset, a key at a time, deselecting, removing marked keys)
// and the drawing of one curve with its keys and value labels.
#include "variables/CurveValueHelpers.h"

#include "core/object/UndoController.h"
#include "catalogue/LayerVariableOwner.h"
#include "core/util/StringHelpers.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
constexpr size_t kLongestLabel = 55;

LayerVariableOwner* OwningLayerOf(const VVariable& variable)
{
    VVariableList* list = variable.List();
    return list ? list->owner.layer : nullptr;
}

// The value as a fraction of the range; 0.5 when the range has no width.
double Fraction(double value, float minimum, float maximum)
{
    if (minimum == maximum) return 0.5;
    const double f = (value - minimum) / (static_cast<double>(maximum) - minimum);
    return std::isnan(f) ? 0.5 : std::clamp(f, 0.0, 1.0);
}

int32_t NewKeyKind(int32_t curveType)
{
    const CurvePreferences& p = GetCurvePreferences();
    if (curveType == 1) return std::clamp(p.defaultFloatInterpolate, 0, 2);
    return p.defaultIntegerInterpolate == 2 ? CurveKey_Stepped : CurveKey_Linear;
}

void PushKey(V1Curve& curve, double time, double value, int32_t kind)
{
    auto key = std::make_unique<CurveKey>();
    key->time = time;
    key->value = value;
    key->kind = kind;
    curve.Points.keys.push_back(std::move(key));
}

// The key change is one undo record; the snapshot is only for that record.
void RecordKeys(V1Curve& curve)
{
    curve.Points.RecordSnapshotChange();
}

bool IsObjectType(int32_t type) { return type == 16 || type == 17 || type == 18 || type == 19 || type == 89; }
} // namespace

// ---- variable-wide operations --------------------------------------------------------------------

void VVariable::ResetCurves()
{
    if (!curveSet) return;
    ScopedUndoStep step("");
    LayerVariableOwner* layer = OwningLayerOf(*this);
    for (size_t i = 0; i < curveSet->curves.size(); ++i)
    {
        V1Curve* curve = curveSet->curves[i];
        if (!curve) continue;
        curve->Points.SnapshotKeys();
        curve->Points.keys.clear();
        float value = 0.5f;
        if (!GetComponentValue(static_cast<int>(i), value)) value = 0.5f;
        const auto [minimum, maximum] = GetRange(static_cast<int>(i));
        const double e = Fraction(value, minimum, maximum);
        const int32_t kind = NewKeyKind(curve->type);
        PushKey(*curve, 0.0, e, kind);
        PushKey(*curve, 1.0, e, kind);
        if (!layer || layer->LayerPansCurves())
        {
            curve->SortKeys();
        }
        else
        {
            // The layer does not pan its curves: the keys go to its start and end in seconds.
            const float start = layer->LayerStartField() ? *layer->LayerStartField() : 0.0f;
            const float duration = layer->LayerDurationField() ? *layer->LayerDurationField() : 0.0f;
            curve->normalized = false;
            curve->offset = start;
            curve->scale = duration;
            for (auto& k : curve->Points.keys) k->time = k->time * duration + start;
            curve->SortKeys();
        }
        RecordKeys(*curve);
    }
}

void VVariable::AddKeyAtTime(float time)
{
    if (!curveSet) return;
    SyncCurveSpans();
    const bool anySelected = std::any_of(curveSet->curves.begin(), curveSet->curves.end(),
                                         [](const V1Curve* c) { return c && c->selected; });
    for (size_t i = 0; i < curveSet->curves.size(); ++i)
    {
        V1Curve* curve = curveSet->curves[i];
        if (!curve || (anySelected && !curve->selected)) continue;
        const auto [minimum, maximum] = GetRange(static_cast<int>(i));
        const CurveEvaluation now = curve->Evaluate(time, minimum, maximum);
        // The key holds the curve's own shape at that time, the object of an object curve too;
        // a key it lands on keeps its own object.
        const double key[2] = {static_cast<double>(time), Fraction(now.value, minimum, maximum)};
        const CurveKey* near = curve->KeyNear(time);
        curve->SetKey(key, near ? near->object : now.object);
    }
}

void VVariable::DeselectOtherCurves(V1Curve* keep)
{
    if (!curveSet) return;
    for (V1Curve* curve : curveSet->curves)
    {
        if (!curve || curve == keep) continue;
        curve->selected = false;
        for (auto& k : curve->Points.keys) k->selected = false;
    }
}

void VVariable::RemoveMarkedKeys()
{
    if (!curveSet) return;
    for (V1Curve* curve : curveSet->curves)
    {
        if (!curve) continue;
        auto& keys = curve->Points.keys;
        if (std::none_of(keys.begin(), keys.end(), [](const auto& k) { return k->markedForRemoval; })) continue;
        curve->Points.SnapshotKeys();
        keys.erase(std::remove_if(keys.begin(), keys.end(), [](const auto& k) { return k->markedForRemoval; }), keys.end());
        RecordKeys(*curve);
    }
}

// ---- value labels --------------------------------------------------------------------------------

std::string CurveValueLabelText(VVariable& variable, int curveIndex, const CurveEvaluation& result, bool mapToRange)
{
    V1Curve* curve = variable.CurveAt(static_cast<size_t>(std::max(0, curveIndex)));
    if (!curve || curveIndex < 0) return "Unknown type";
    double v = result.value;
    if (mapToRange)
    {
        const auto [minimum, maximum] = variable.GetRange(curveIndex);
        v = minimum + v * (static_cast<double>(maximum) - minimum);
    }
    char text[kLongestLabel + 1] = {};
    const int type = curve->type;
    if (type == 1)
    {
        std::snprintf(text, sizeof(text), "%.2f", v);
    }
    else if (type == 2)
    {
        int labelCount = 0;
        const bool dropdown = variable.GetDropdownMode(labelCount) == 1;
        const std::vector<std::string> labels = variable.GetLabels();
        if (dropdown || !labels.empty())
        {
            if (labels.empty() || v < 0.0) return "Invalid";
            const double count = static_cast<double>(labels.size());
            const size_t index = std::min(labels.size() - 1, static_cast<size_t>(std::floor(std::min(count, std::max(0.0, v - 0.01)))));
            CopyTextToBuffer(text, sizeof text, labels[index]);
        }
        else
        {
            std::snprintf(text, sizeof(text), "%d", static_cast<int>(std::lround(v)));
        }
    }
    else if (type == 3 || type == 85)
    {
        return v < 0.5 ? "False" : "True";
    }
    else if (IsObjectType(type))
    {
        const char* name = result.object ? result.object->GetName() : nullptr;
        if (!result.object) return "None";
        CopyTextToBuffer(text, sizeof text, name ? name : "");
    }
    else
    {
        return "Unknown type";
    }
    return text;
}

void DrawCurveValueLabel(ImDrawList* drawList, VVariable& variable, int curveIndex, glm::vec2 at,
                         const CurveEvaluation& result, bool mapToRange)
{
    V1Curve* curve = curveIndex >= 0 ? variable.CurveAt(static_cast<size_t>(curveIndex)) : nullptr;
    if (!drawList || !curve) return;
    const std::string text = CurveValueLabelText(variable, curveIndex, result, mapToRange);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float p = style.ItemInnerSpacing.x;
    const float q = style.FramePadding.y * 2.0f;
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const float h = (size.y + q) * 0.5f;
    const ImU32 colour = ImGui::GetColorU32(ImVec4(curve->color[0], curve->color[1], curve->color[2], 1.0f));
    const ImVec2 min(at.x + p, at.y - h);
    const ImVec2 max(at.x + 2.0f * p + size.x, at.y + h);
    drawList->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_PopupBg));
    drawList->AddRect(min, max, colour, 0.0f, 0, 1.0f);
    drawList->AddText(ImVec2(at.x + 1.5f * p, at.y - size.y * 0.5f), colour, text.c_str());
}

// ---- drawing one curve -----------------------------------------------------------------------------

namespace
{
struct CurveScreen
{
    glm::vec2 origin;
    float top, bottom, scroll, pixelsPerSecond;
    glm::vec2 layerSpan;
    bool panWithLayer;

    float X(double time) const
    {
        const double t = panWithLayer ? time * layerSpan.y + layerSpan.x : time;
        return static_cast<float>(t * pixelsPerSecond) + origin.x - scroll;
    }
    float Y(double value) const { return (bottom - top) * (1.0f - static_cast<float>(value)) + top; }
};

void PushPoint(std::vector<glm::vec2>& points, glm::vec2 p)
{
    if (points.empty() || points.back() != p) points.push_back(p);
}
} // namespace

std::vector<glm::vec2> CurveOutlinePoints(VVariable& variable, int curveIndex, glm::vec2 origin, float top,
                                          float bottom, float scroll, float pixelsPerSecond, float visibleWidth,
                                          glm::vec2 layerSpan, bool panWithLayer)
{
    std::vector<glm::vec2> points;
    V1Curve* curve = curveIndex >= 0 ? variable.CurveAt(static_cast<size_t>(curveIndex)) : nullptr;
    if (!curve) return points;
    const CurveScreen s{origin, top, bottom, scroll, pixelsPerSecond, layerSpan, panWithLayer};
    const auto& keys = curve->Points.keys;
    if (curve->type == 1 && !curve->polyline.empty())
    {
        const auto& line = curve->polyline;
        const float spanStartX = panWithLayer ? layerSpan.x * pixelsPerSecond + origin.x - scroll : origin.x - scroll;
        const float spanEndX = (layerSpan.x + layerSpan.y) * pixelsPerSecond + origin.x - scroll;
        PushPoint(points, {spanStartX, s.Y(line.front().value)});
        // Thousands of samples can fall on a few pixels: outside the view only the last point
        // before it and the first after it are kept, and within one pixel column its first,
        // lowest, highest and last points, which draw the same outline.
        const float left = origin.x, right = origin.x + visibleWidth;
        size_t i = 0;
        while (i + 1 < line.size() && s.X(line[i + 1].time) < left) ++i;
        while (i < line.size())
        {
            const float x = s.X(line[i].time);
            const float column = std::floor(x);
            glm::vec2 first{x, s.Y(line[i].value)}, low = first, high = first, last = first;
            size_t j = i + 1;
            for (; j < line.size(); ++j)
            {
                const float xj = s.X(line[j].time);
                if (std::floor(xj) != column) break;
                const glm::vec2 p{xj, s.Y(line[j].value)};
                if (p.y < low.y) low = p;
                if (p.y > high.y) high = p;
                last = p;
            }
            PushPoint(points, first);
            if (low.x <= high.x)
            {
                PushPoint(points, low);
                PushPoint(points, high);
            }
            else
            {
                PushPoint(points, high);
                PushPoint(points, low);
            }
            PushPoint(points, last);
            i = j;
            if (x > right) break;
        }
        PushPoint(points, {std::max(points.back().x, spanEndX), s.Y(line.back().value)});
        return points;
    }
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const CurveKey& k = *keys[i];
        const float x = s.X(k.time);
        if (i == 0) PushPoint(points, {std::max(x - 16.0f, origin.x), s.Y(k.value)});
        else if (keys[i - 1]->kind == CurveKey_Stepped) PushPoint(points, {x, s.Y(keys[i - 1]->value)});
        PushPoint(points, {x, s.Y(k.value)});
        if (i + 1 == keys.size()) PushPoint(points, {std::max(x + 16.0f, origin.x + visibleWidth), s.Y(k.value)});
    }
    return points;
}

void DrawCurve(ImDrawList* drawList, VVariable& variable, int curveIndex, glm::vec2 origin, float top, float bottom,
               float scroll, float pixelsPerSecond, float visibleWidth, glm::vec2 layerSpan, bool panWithLayer,
               bool showValues)
{
    V1Curve* curve = curveIndex >= 0 ? variable.CurveAt(static_cast<size_t>(curveIndex)) : nullptr;
    if (!drawList || !curve) return;
    const ImU32 colour = ImGui::GetColorU32(ImVec4(curve->color[0], curve->color[1], curve->color[2], 1.0f));
    const float thickness = curve->selected ? 2.0f : 1.0f;
    const std::vector<glm::vec2> outline = CurveOutlinePoints(variable, curveIndex, origin, top, bottom, scroll,
                                                              pixelsPerSecond, visibleWidth, layerSpan, panWithLayer);
    if (outline.size() >= 2)
    {
        std::vector<ImVec2> line;
        line.reserve(outline.size());
        for (const glm::vec2& p : outline) line.emplace_back(p.x, p.y);
        drawList->AddPolyline(line.data(), static_cast<int>(line.size()), colour, 0, thickness);
    }
    const CurveScreen s{origin, top, bottom, scroll, pixelsPerSecond, layerSpan, panWithLayer};
    const float r = 3.0f * UiScale;
    const float frame = 12.0f * UiScale;
    for (const auto& key : curve->Points.keys)
    {
        const ImVec2 p(s.X(key->time), s.Y(key->value));
        // Keys out of view draw nothing (their frames and labels reach at most the frame size in).
        if (p.x < origin.x - frame || p.x > origin.x + visibleWidth + frame) continue;
        if (key->kind == CurveKey_CatmullRom) drawList->AddCircleFilled(p, r, colour);
        else if (key->kind == CurveKey_Stepped) drawList->AddRectFilled(ImVec2(p.x - r, p.y - r), ImVec2(p.x + r, p.y + r), colour);
        else drawList->AddTriangleFilled(ImVec2(p.x, p.y - r), ImVec2(p.x - r, p.y + r), ImVec2(p.x + r, p.y + r), colour);
        if (!key->hovered && !key->selected) continue;
        drawList->AddRect(ImVec2(p.x - frame, p.y - frame), ImVec2(p.x + frame, p.y + frame), colour, 0.0f, 0, 1.0f);
        if (showValues)
            DrawCurveValueLabel(drawList, variable, curveIndex, glm::vec2(p.x, p.y), CurveEvaluation{key->value, key->object},
                                true);
    }
}
