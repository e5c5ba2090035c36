// The fixture editor's operations on the edited model: opening a model, the grid and circle
// layouts, adding and deleting pixels, and manual and smart connection with the connection
// state they leave.
#include "dmx/FixtureEditor.h"

#include "core/util/LogMessage.h"
#include "dmx/FixtureFile.h"
#include "dmx/FixtureLibrary.h"
#include "ui/Buttons.h"
#include "ui/WindowRegistry.h"
#include "ui/WindowRegistryTable.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
FixtureEditor* gEditor = nullptr;

// The fixture editor is window 4 of the registry.
constexpr int kFixtureEditorWindow = 4;
// Rows times columns of a grid (rings times pixels per ring) stays within this.
constexpr int kMaxLayoutPixels = 1024;

FixturePixel MakePixel(float x, float y, int32_t id)
{
    FixturePixel pixel;
    pixel.x = x;
    pixel.y = y;
    pixel.id = id;
    return pixel;
}

// Counts from a file or a field kept to what the layout may hold.
void BoundCounts(int& rows, int& columns)
{
    rows = std::clamp(rows, 0, kMaxLayoutPixels);
    columns = std::clamp(columns, 0, kMaxLayoutPixels / std::max(rows, 1));
}
}  // namespace

FixtureEditorLinks& GetFixtureEditorLinks()
{
    static FixtureEditorLinks links;
    return links;
}

void MarkFixturesUsingModel(const FixtureModel* model)
{
    const auto& mark = GetFixtureEditorLinks().markFixturesUsingModel;
    if (model && mark) mark(*model);
}

const char* FixtureSmartOrderLabel(FixtureSmartOrder order)
{
    switch (order)
    {
    case FixtureSmartOrder::SnakeFromLeft: return "R->D->L->D";
    case FixtureSmartOrder::SnakeFromRight: return "L->D->R->D";
    case FixtureSmartOrder::RowsFromLeft: return "R->DL";
    case FixtureSmartOrder::RowsFromRight: return "L->DR";
    case FixtureSmartOrder::Clockwise: return "Clockwise";
    case FixtureSmartOrder::Counterclockwise: return "Counterclockwise";
    }
    return "";
}

std::vector<int32_t> FixtureSmartOrderFor(FixtureSmartOrder order, int rows, int columns, int pixelCount)
{
    std::vector<int32_t> out;
    const bool circle = order == FixtureSmartOrder::Clockwise || order == FixtureSmartOrder::Counterclockwise;
    if (rows < 0 || columns < 0) return out;
    const int64_t layout = static_cast<int64_t>(rows) * columns + (circle ? 1 : 0);
    if (layout != pixelCount || pixelCount <= 0) return out;
    const int R = rows, K = columns;
    out.reserve(static_cast<std::size_t>(pixelCount));
    switch (order)
    {
    case FixtureSmartOrder::SnakeFromLeft:
    case FixtureSmartOrder::SnakeFromRight:
        for (int i = 1; i <= R; ++i)
        {
            const bool leftToRight = (i % 2 == 1) == (order == FixtureSmartOrder::SnakeFromLeft);
            for (int j = 1; j <= K; ++j) out.push_back(leftToRight ? (i - 1) * K + j - 1 : i * K - j);
        }
        break;
    case FixtureSmartOrder::RowsFromLeft:
        for (int i = 1; i <= R; ++i)
            for (int j = 1; j <= K; ++j) out.push_back((i - 1) * K + j - 1);
        break;
    case FixtureSmartOrder::RowsFromRight:
        for (int i = 1; i <= R; ++i)
            for (int j = 1; j <= K; ++j) out.push_back(i * K - j);
        break;
    case FixtureSmartOrder::Clockwise:
        for (int p = 0; p < pixelCount; ++p) out.push_back(p);
        break;
    case FixtureSmartOrder::Counterclockwise:
        // Each ring from its top pixel the other way round; rings without pixels add nothing.
        for (int i = 0; i < R && K > 0; ++i)
        {
            out.push_back(i * K);
            for (int n = K - 1; n >= 1; --n) out.push_back(i * K + n);
        }
        out.push_back(pixelCount - 1);
        break;
    }
    return out;
}

FixtureEditor* GetFixtureEditor() { return gEditor; }
void SetFixtureEditor(FixtureEditor* editor) { gEditor = editor; }

FixtureEditor::FixtureEditor()
{
    mTitle = kWindowRegistryRows[kFixtureEditorWindow].title;
    name = mTitle;
}

FixtureEditor::~FixtureEditor()
{
    if (gEditor == this) gEditor = nullptr;
}

std::string FixtureEditor::GetTitle() { return mTitle; }

// ---- the edited model ------------------------------------------------------------------------

void FixtureEditor::NormaliseConnections()
{
    // The order the editor works on names each pixel at most once and only pixels that exist;
    // the flags and order indices follow it.
    std::vector<int32_t>& order = mModel->dmxOrder;
    std::vector<FixturePixel>& pixels = mModel->pixels;
    std::vector<bool> seen(pixels.size(), false);
    std::vector<int32_t> kept;
    kept.reserve(order.size());
    for (int32_t p : order)
        if (p >= 0 && static_cast<std::size_t>(p) < pixels.size() && !seen[static_cast<std::size_t>(p)])
        {
            seen[static_cast<std::size_t>(p)] = true;
            kept.push_back(p);
        }
    order = std::move(kept);
    for (FixturePixel& pixel : pixels)
    {
        pixel.connected = false;
        pixel.orderIndex = -1;
    }
    for (std::size_t a = 0; a < order.size(); ++a)
    {
        FixturePixel& pixel = pixels[static_cast<std::size_t>(order[a])];
        pixel.connected = true;
        pixel.orderIndex = static_cast<int32_t>(a);
    }
}

bool FixtureEditor::EditFixtureModel(FixtureModel* model, glm::vec2 origin)
{
    if (mOwnBlank && model != mOwnBlank.get()) mOwnBlank.reset();
    mModel = model;
    mModelFromLibrary = false;
    mModelIdentity = model ? model->identity.value : 0;
    for (const auto& m : GetFixtureTemplates())
        if (m.get() == model) mModelFromLibrary = true;
    mLine.clear();
    // The selection names pixels by their index in the model it was made in: a model opened
    // now (another one, or this one read back from its file) starts with none, or Delete and the
    // arrow keys would act on pixels the operator never chose.
    mSelection.clear();
    needsRebuild = false;
    if (!mModel) return true;
    NormaliseConnections();
    const std::size_t ordered = mModel->dmxOrder.size();
    // A model without pixels has nothing connected (not every pixel).
    if (ordered == 0)
        mModel->connectState = FixtureConnect_Nothing;
    else if (ordered == mModel->pixels.size())
        mModel->connectState = FixtureConnect_All;
    else
        mModel->connectState = FixtureConnect_Stopped;
    // The points take the pixels' places when the canvas is drawn next.
    mLine.assign(ordered, origin);
    return true;
}

void FixtureEditor::ReplaceWithOwnBlank()
{
    mOwnBlank.reset(CreateBlankFixtureModel());
    FixtureModel* blank = mOwnBlank.get();
    mModel = nullptr;
    EditFixtureModel(blank, glm::vec2(0.0f));
}

void FixtureEditor::EditFirstFixtureTemplate()
{
    mLine.clear();
    FixtureTemplateList& list = GetFixtureTemplates();
    if (list.empty())
        ReplaceWithOwnBlank();
    else
        EditFixtureModel(list.front().get(), mPanelMin);
}

void FixtureEditor::ShowFixtureModel(const FixtureModel* model)
{
    if (!model) return;
    FixtureModel* found = nullptr;
    for (const auto& m : GetFixtureTemplates())
        if (m->filePath == model->filePath)
        {
            found = m.get();
            break;
        }
    if (!found) return;
    ClearPixelSelection();
    EditFixtureModel(found, glm::vec2(0.0f));
    open = true;
    // Served at the next frame's start, when a window opened just now exists too.
    RequestWindowFocus(GetTitle());
}

void FixtureEditor::ForgetModelsOutsideTheLibrary()
{
    if (!mModel || !mModelFromLibrary) return;
    // The same address with another identity is a model made where the edited one lay after it
    // was released (a project reset followed by the next project's fixtures).
    for (const auto& m : GetFixtureTemplates())
        if (m.get() == mModel && m->identity.value == mModelIdentity) return;
    mModel = nullptr;
    mLine.clear();
    mSelection.clear();
    needsRebuild = false;
}

// ---- layout ----------------------------------------------------------------------------------

void FixtureEditor::ClearFixtureConnections()
{
    if (!mModel) return;
    mModel->dmxOrder.clear();
    mLine.clear();
    for (FixturePixel& pixel : mModel->pixels)
    {
        pixel.connected = false;
        pixel.orderIndex = -1;
    }
    mModel->connectState = FixtureConnect_Nothing;
    Mark();
}

void FixtureEditor::RebuildFixtureGrid(int rows, int columns)
{
    if (!mModel) return;
    BoundCounts(rows, columns);
    std::vector<FixturePixel>& pixels = mModel->pixels;
    pixels.clear();
    int32_t id = 0;
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j)
            pixels.push_back(MakePixel((j - 0.5f) / static_cast<float>(columns) - 0.5f,
                                       (i - 0.5f) / static_cast<float>(rows) - 0.5f, id++));
    Mark();
}

void FixtureEditor::RebuildFixtureCircle(int rings, int pixelsPerRing)
{
    if (!mModel) return;
    BoundCounts(rings, pixelsPerRing);
    std::vector<FixturePixel>& pixels = mModel->pixels;
    pixels.clear();
    int32_t id = 0;
    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    for (int i = 0; i < rings; ++i)
    {
        // The outer ring at 0.45 of the panel, each further ring closer to the centre.
        const double f = 1.0 - static_cast<double>(i) / rings - 0.1;
        for (int j = 0; j < pixelsPerRing; ++j)
        {
            const int degrees = 360 * j / pixelsPerRing;  // whole degrees
            const double a = degrees * kDegree;
            pixels.push_back(MakePixel(static_cast<float>(0.5 * f * std::sin(a)), static_cast<float>(-0.5 * f * std::cos(a)), id++));
        }
    }
    pixels.push_back(MakePixel(0.0f, 0.0f, id));
    Mark();
}

void FixtureEditor::RebuildFromCounts()
{
    if (!mModel) return;
    needsRebuild = false;
    mModel->connectState = FixtureConnect_Nothing;
    // The new pixels are other pixels: no old order may name them.
    if (!mLine.empty() || !mModel->dmxOrder.empty()) ClearFixtureConnections();
    BoundCounts(mModel->rows, mModel->columns);
    if (mModel->shape == FixtureShape_Grid)
        RebuildFixtureGrid(mModel->rows, mModel->columns);
    else
        RebuildFixtureCircle(mModel->rows, mModel->columns);
    mSelection.clear();
}

void FixtureEditor::SwitchArrangement(FixtureShape shape)
{
    if (!mModel) return;
    mModel->shape = shape;
    ClearFixtureConnections();
    // Counts from a file may pass what a layout holds: the fields show the counts the pixels
    // are made from, or the smart connections would find a pixel list that is not theirs.
    if (shape == FixtureShape_Grid || shape == FixtureShape_Circle) BoundCounts(mModel->rows, mModel->columns);
    if (shape == FixtureShape_Grid)
        RebuildFixtureGrid(mModel->rows, mModel->columns);
    else if (shape == FixtureShape_Circle)
        RebuildFixtureCircle(mModel->rows, mModel->columns);
    needsRebuild = false;
    mSelection.clear();
}

void FixtureEditor::AddFixturePixel(glm::vec2 position)
{
    if (!mModel) return;
    // A fixture file holds at most kFixtureMaxPixels pixels: a model with more would be saved
    // into a file that is refused when read, and the template lost at the next start.
    if (mModel->pixels.size() >= kFixtureMaxPixels)
    {
        LogMessage("Fixtures", LogLevel_Warning, "The fixture holds %zu pixels, the most a fixture file takes; no pixel added.",
                   kFixtureMaxPixels);
        return;
    }
    const auto id = static_cast<int32_t>(mModel->pixels.size());
    mModel->pixels.push_back(MakePixel(position.x, position.y, id));
    if (mModel->connectState == FixtureConnect_All) mModel->connectState = FixtureConnect_Stopped;
    Mark();
}

void FixtureEditor::RemovePixelKeepingOrder(int index)
{
    std::vector<FixturePixel>& pixels = mModel->pixels;
    std::vector<int32_t>& order = mModel->dmxOrder;
    const int32_t b = pixels[static_cast<std::size_t>(index)].orderIndex;
    pixels.erase(pixels.begin() + index);
    if (b != -1 && static_cast<std::size_t>(b) < mLine.size()) mLine.erase(mLine.begin() + b);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i].id = static_cast<int32_t>(i);
    for (const FixturePixel& pixel : pixels)
        if (pixel.orderIndex >= 0 && static_cast<std::size_t>(pixel.orderIndex) < order.size())
            order[static_cast<std::size_t>(pixel.orderIndex)] = pixel.id;
    if (b >= 0 && static_cast<std::size_t>(b) < order.size()) order.erase(order.begin() + b);
    for (std::size_t a = 0; a < order.size(); ++a)
        if (order[a] >= 0 && static_cast<std::size_t>(order[a]) < pixels.size())
            pixels[static_cast<std::size_t>(order[a])].orderIndex = static_cast<int32_t>(a);
}

void FixtureEditor::FinishDeletion()
{
    // The state follows the order: a line that still carries the rubber band's point while
    // every pixel is connected ends the connection.
    if (mModel->dmxOrder.empty())
    {
        mModel->connectState = FixtureConnect_Nothing;
        mLine.clear();
    }
    else if (mModel->dmxOrder.size() == mModel->pixels.size())
    {
        mModel->connectState = FixtureConnect_All;
        mLine.resize(mModel->dmxOrder.size());
    }
    Mark();
}

void FixtureEditor::DeleteFixturePixel(int index)
{
    if (!mModel || index < 0 || static_cast<std::size_t>(index) >= mModel->pixels.size()) return;
    RemovePixelKeepingOrder(index);
    // Selected indices above the removed pixel move down with their pixels.
    std::vector<int32_t> kept;
    for (int32_t s : mSelection)
        if (s != index) kept.push_back(s > index ? s - 1 : s);
    mSelection = std::move(kept);
    FinishDeletion();
}

void FixtureEditor::DeleteSelectedFixturePixels()
{
    if (!mModel) return;
    for (int i = static_cast<int>(mModel->pixels.size()) - 1; i >= 0; --i)
        if (std::find(mSelection.begin(), mSelection.end(), i) != mSelection.end()) RemovePixelKeepingOrder(i);
    mSelection.clear();
    FinishDeletion();
}

void FixtureEditor::DeleteAllFixturePixels()
{
    if (!mModel) return;
    mModel->dmxOrder.clear();
    mLine.clear();
    mModel->pixels.clear();
    mSelection.clear();
    mModel->connectState = FixtureConnect_Nothing;
    Mark();
}

// ---- connections -----------------------------------------------------------------------------

bool FixtureEditor::SmartConnect(FixtureSmartOrder order)
{
    if (!mModel) return false;
    std::vector<int32_t> indices =
        FixtureSmartOrderFor(order, mModel->rows, mModel->columns, static_cast<int>(mModel->pixels.size()));
    if (indices.empty()) return false;
    ClearFixtureConnections();
    for (int32_t p : indices)
    {
        FixturePixel& pixel = mModel->pixels[static_cast<std::size_t>(p)];
        pixel.connected = true;
        pixel.orderIndex = static_cast<int32_t>(mModel->dmxOrder.size());
        mModel->dmxOrder.push_back(p);
        mLine.push_back(PixelOnScreen(p));
    }
    mModel->connectState = FixtureConnect_All;
    Mark();
    return true;
}

void FixtureEditor::StartConnecting()
{
    if (mModel && mModel->connectState == FixtureConnect_Nothing) mModel->connectState = FixtureConnect_Connecting;
}

void FixtureEditor::StopConnecting()
{
    if (!mModel || mModel->connectState != FixtureConnect_Connecting) return;
    if (!mLine.empty()) mLine.pop_back();
    // Stopped before any pixel was connected, nothing is connected.
    mModel->connectState = mModel->dmxOrder.empty() ? FixtureConnect_Nothing : FixtureConnect_Stopped;
    mLine.resize(mModel->dmxOrder.size());
}

void FixtureEditor::ContinueConnecting(glm::vec2 mouse)
{
    if (!mModel || mModel->connectState != FixtureConnect_Stopped) return;
    mLine.push_back(mouse);
    mModel->connectState = FixtureConnect_Connecting;
}

void FixtureEditor::Disconnect()
{
    if (!mModel) return;
    if (!mLine.empty() || !mModel->dmxOrder.empty()) ClearFixtureConnections();
    mModel->connectState = FixtureConnect_Nothing;
}

void FixtureEditor::ConnectPixel(int index, glm::vec2 mouse)
{
    if (!mModel || mModel->connectState != FixtureConnect_Connecting) return;
    if (index < 0 || static_cast<std::size_t>(index) >= mModel->pixels.size()) return;
    FixturePixel& pixel = mModel->pixels[static_cast<std::size_t>(index)];
    if (pixel.connected) return;
    const glm::vec2 at = PixelOnScreen(index);
    pixel.connected = true;
    pixel.orderIndex = static_cast<int32_t>(mModel->dmxOrder.size());
    mModel->dmxOrder.push_back(index);
    const std::size_t count = mModel->pixels.size();
    if (count == 1)
    {
        mLine.assign(1, at);
        mModel->connectState = FixtureConnect_All;
    }
    else if (mLine.size() == count)
    {
        mLine.back() = at;
        mModel->connectState = FixtureConnect_All;
    }
    else
    {
        if (mLine.empty())
            mLine.push_back(at);
        else
            mLine.back() = at;
        mLine.push_back(mouse);
    }
    Mark();
}

void FixtureEditor::RemoveLastConnection()
{
    if (!mModel || mModel->dmxOrder.empty()) return;
    std::vector<int32_t>& order = mModel->dmxOrder;
    auto takeOffLast = [&] {
        const int32_t p = order.back();
        order.pop_back();
        if (p >= 0 && static_cast<std::size_t>(p) < mModel->pixels.size())
        {
            mModel->pixels[static_cast<std::size_t>(p)].connected = false;
            mModel->pixels[static_cast<std::size_t>(p)].orderIndex = -1;
        }
    };
    FixtureConnectState& state = mModel->connectState;
    if (state == FixtureConnect_Connecting)
    {
        // The rubber band's point goes; the removed pixel's point becomes the new one, unless
        // it was the only one.
        if (!mLine.empty()) mLine.pop_back();
        takeOffLast();
        if (mLine.size() <= 1)
        {
            mLine.clear();
            state = FixtureConnect_Nothing;
        }
    }
    else if (state == FixtureConnect_Stopped || state == FixtureConnect_All)
    {
        if (!mLine.empty()) mLine.pop_back();
        takeOffLast();
        if (mLine.empty())
            state = FixtureConnect_Nothing;
        else if (state == FixtureConnect_All)
            state = FixtureConnect_Stopped;
    }
    Mark();
}

// ---- selection and geometry ------------------------------------------------------------------

float FixtureEditor::PixelsPerCentimetre() const { return view->zoomLevel / 6.0f; }

glm::vec2 FixtureEditor::PixelOnScreen(int index) const
{
    if (!mModel || index < 0 || static_cast<std::size_t>(index) >= mModel->pixels.size()) return glm::vec2(0.0f);
    const FixturePixel& pixel = mModel->pixels[static_cast<std::size_t>(index)];
    const glm::vec2 centre = mPanelMin + mPanelSize * 0.5f;
    return centre + glm::vec2(pixel.x * mPanelSize.x, pixel.y * mPanelSize.y);
}

glm::vec2 FixtureEditor::ScreenToPanel(glm::vec2 screen) const
{
    const glm::vec2 centre = mPanelMin + mPanelSize * 0.5f;
    const glm::vec2 d = screen - centre;
    return glm::vec2(mPanelSize.x > 0.0f ? d.x / mPanelSize.x : 0.0f, mPanelSize.y > 0.0f ? d.y / mPanelSize.y : 0.0f);
}

namespace
{
bool StrictlyInside(glm::vec2 p, glm::vec2 a, glm::vec2 b)
{
    const glm::vec2 lo(std::min(a.x, b.x), std::min(a.y, b.y)), hi(std::max(a.x, b.x), std::max(a.y, b.y));
    return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y;
}
}  // namespace

void FixtureEditor::SelectRect(const glm::vec2& start, const glm::vec2& end)
{
    if (!mModel || mModel->shape != FixtureShape_Custom) return;
    for (int i = 0; i < static_cast<int>(mModel->pixels.size()); ++i)
        if (StrictlyInside(PixelOnScreen(i), start, end) &&
            std::find(mSelection.begin(), mSelection.end(), i) == mSelection.end())
            mSelection.push_back(i);
}

void FixtureEditor::SelectRectAdd(const glm::vec2& start, const glm::vec2& end)
{
    if (!mModel || mModel->shape != FixtureShape_Custom) return;
    for (int i = 0; i < static_cast<int>(mModel->pixels.size()); ++i)
        if (StrictlyInside(PixelOnScreen(i), start, end))
            mSelection.erase(std::remove(mSelection.begin(), mSelection.end(), i), mSelection.end());
}

void FixtureEditor::DrawWindow()
{
    ForgetModelsOutsideTheLibrary();
    Draw(1u);
}
