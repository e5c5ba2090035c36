#include "devices/cameras/CVDevice.h"

#include "core/object/UndoController.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "render/shaders/GlTexture.h"
#include "texnodes/PolygonObjects.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kPaletteOutline = 3;
constexpr int kPaletteHandleInner = 24;

// A member that holds anything but the literal true reads as false; stored as committed.
void ReadMaskBool(const char* name, const JsonValue& object, VXProperty<bool>& property)
{
    const JsonValue* v = FindJsonMember(name, object);
    if (!v) return;
    property.Store(v->IsBool() && v->GetBool());
    property.Accept();
}

void WritePoint(JsonWriter& writer, const glm::vec2& p)
{
    // JSON has no infinity: an infinite component is written as 1.
    auto finite = [](float v) { return std::isinf(v) ? 1.0f : v; };
    writer.StartArray();
    writer.Float(finite(p.x));
    writer.Float(finite(p.y));
    writer.EndArray();
}

std::vector<cv::Point> PixelPolygon(const std::vector<glm::vec2>& nodes, int cols, int rows)
{
    std::vector<cv::Point> points;
    points.reserve(nodes.size());
    for (const glm::vec2& v : nodes)
    {
        // Far-off vertices are kept inside what the rasteriser's integer arithmetic can take.
        const double x = std::clamp(static_cast<double>(v.x) * cols, -1.0e6, 1.0e6);
        const double y = std::clamp(static_cast<double>(v.y) * rows, -1.0e6, 1.0e6);
        points.emplace_back(std::isfinite(x) ? static_cast<int>(x) : 0, std::isfinite(y) ? static_cast<int>(y) : 0);
    }
    return points;
}

void PushPopupSpacing(float s)
{
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * s, 8.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * s, 8.0f * s));
}

// The preview read back as bytes, rows in upload order (row 0 is the one shown at the top).
cv::Mat ReadBackTexture(const GlTexture& texture)
{
    cv::Mat rgba(texture.GetHeight(), texture.GetWidth(), CV_8UC4);
    texture.Bind(0);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return rgba;
}
}  // namespace

std::vector<glm::vec2> DefaultCvMaskNodes() { return {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}; }

void RasteriseCvMask(cv::Mat& mask, const std::vector<glm::vec2>& nodes, bool invert)
{
    mask.setTo(cv::Scalar(invert ? 255 : 0));
    if (nodes.size() < 3) return;
    const std::vector<cv::Point> points = PixelPolygon(nodes, mask.cols, mask.rows);
    const cv::Point* polygon = points.data();
    const int count = static_cast<int>(points.size());
    cv::fillPoly(mask, &polygon, &count, 1, cv::Scalar(invert ? 0 : 255), cv::LINE_8, 0);
}

int FindPolygonInsertIndex(const std::vector<glm::vec2>& nodes, glm::vec2 point, int width, int height)
{
    const size_t n = nodes.size();
    if (n == 0) return 0;
    const glm::vec2 size(static_cast<float>(width), static_cast<float>(height));
    const glm::vec2 target = point * size;
    int best = 0;
    float bestDistance = INFINITY;
    // Edge (i - 1, i) inserts at i; the closing edge (n - 1, 0) at 0.
    for (size_t i = 0; i < n; ++i)
    {
        const glm::vec2 a = nodes[(i + n - 1) % n] * size;
        const glm::vec2 b = nodes[i] * size;
        const glm::vec2 mid = (a + b) * 0.5f;
        const float d = std::hypot(mid.x - target.x, mid.y - target.y);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

CVDevice::CVDevice(uint32_t id, int32_t typeId, const glm::vec2& position)
    : VDeviceNode(id, typeId, position),
      UseMask(this, kCvUseMaskPropertyId, false, MaskChangeCallback()),
      InvertMask(this, kCvInvertMaskPropertyId, false, MaskChangeCallback()),
      MaskNodes(this, kCvMaskNodesPropertyId, MaskChangeCallback())
{
    MaskNodes.items = DefaultCvMaskNodes();
    // The mask is an outline like a polygon mask's: its file, its records and its editor hold
    // it to the same number of points.
    BoundOutline(MaskNodes);
    AddProperty(&UseMask);
    AddProperty(&InvertMask);
    AddProperty(&MaskNodes);
    PublishMaskSettings();
}

PropertyCallback CVDevice::MaskChangeCallback()
{
    // Every recorded edit (and its undo) also reaches the frame path.
    return [this](VXCallbackPropertyBase& property, void* change, int flags) {
        RecordPropertyChange(property, change, flags);
        PublishMaskSettings();
    };
}

CVDevice::~CVDevice()
{
    texture.reset();
}

void CVDevice::OnPropertyChanged(int propertyId)
{
    const uint32_t id = static_cast<uint32_t>(propertyId);
    if (id == kCvUseMaskPropertyId || id == kCvInvertMaskPropertyId || id == kCvMaskNodesPropertyId)
        PublishMaskSettings();
}

void CVDevice::PublishMaskSettings()
{
    {
    std::lock_guard<std::mutex> lock(maskLock);
    maskSettings.useMask = UseMask.Value();
    maskSettings.invertMask = InvertMask.Value();
    maskSettings.nodes = MaskNodes.items;
    maskSettings.dirty = true;
    }
    OnMaskSettingsChanged();
}

CvMaskSettings CVDevice::MaskSettingsCopy() const
{
    std::lock_guard<std::mutex> lock(maskLock);
    return maskSettings;
}

CvMatSlot CVDevice::MaskRaster() const
{
    std::lock_guard<std::mutex> lock(maskLock);
    return maskRaster;
}

std::shared_ptr<NodeTexture> CVDevice::GetTexture()
{
    if (!texture) return nullptr;
    return NodeTexture::Wrap(texture->GetId(), texture->GetWidth(), texture->GetHeight(), GL_RGBA8, texture);
}

void CVDevice::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    WriteMaskJson(writer);
    writer.EndObject();
}

void CVDevice::ReadDeviceJson(const JsonValue& value)
{
    if (value.IsObject()) ReadMaskJson(value);
}

void CVDevice::WriteMaskJson(JsonWriter& writer) const
{
    writer.Key("useMask");
    writer.Bool(UseMask.Value());
    writer.Key("invertMask");
    writer.Bool(InvertMask.Value());
    writer.Key("maskNodes");
    writer.StartArray();
    for (const glm::vec2& p : MaskNodes.items) WritePoint(writer, p);
    writer.EndArray();
}

void CVDevice::ReadMaskJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadMaskBool("useMask", value, UseMask);
    ReadMaskBool("invertMask", value, InvertMask);
    const JsonValue* nodes = FindJsonMember("maskNodes", value);
    if (nodes && nodes->IsArray())
    {
        std::vector<glm::vec2> points;
        int skipped = 0;
        size_t read = 0;
        for (const JsonValue& entry : nodes->GetArray())
        {
            // A number no float holds would be an infinity, which the saves and change records
            // write as 1: such a point is no point either.
            glm::vec2 point(0.0f);
            if (!entry.IsArray() || entry.Size() < 2 || !JsonNumberAsFloat(entry[0], point.x) ||
                !JsonNumberAsFloat(entry[1], point.y))
            {
                ++skipped;
                continue;
            }
            if (read++ < kMostPolygonPoints) points.push_back(point);
        }
        if (skipped > 0)
            LogMessage("Device", LogLevel_Warning, "\"%s\": %d mask point(s) skipped, a point is [number, number]",
                       NameText().c_str(), skipped);
        if (read > kMostPolygonPoints) LogOutlineCut(read);
        MaskNodes.items = std::move(points);
    }
    else if (nodes)
    {
        LogMessage("Device", LogLevel_Warning, "\"%s\": \"maskNodes\" is not a list of points, mask kept",
                   NameText().c_str());
    }
    PublishMaskSettings();
}

void CVDevice::ApplyMask(const std::shared_ptr<cv::Mat>& frame)
{
    CvMaskSettings settings;
    {
        std::lock_guard<std::mutex> lock(maskLock);
        settings.useMask = maskSettings.useMask;
        if (!settings.useMask)
        {
            if (!maskRaster.IsEmpty()) maskRaster.Release();
            return;
        }
        if (!frame || frame->empty() || frame->type() != CV_8UC1) return;
        if (maskRaster.IsEmpty())
        {
            // The first frame after the mask is switched on only makes the raster.
            cv::Mat mask(frame->rows, frame->cols, CV_8UC1, cv::Scalar(maskSettings.invertMask ? 255 : 0));
            maskRaster.SetClone(mask);
            maskSettings.dirty = true;
            return;
        }
        const cv::Mat& current = maskRaster.GetImage();
        const bool resized = current.rows != frame->rows || current.cols != frame->cols;
        if (!maskSettings.dirty && !resized)
        {
            cv::Mat masked;
            cv::bitwise_and(*frame, current, masked);
            *frame = masked;
            return;
        }
        settings = maskSettings;
        maskSettings.dirty = false;
    }
    // A frame of another size gets a raster of its own size.
    cv::Mat mask(frame->rows, frame->cols, CV_8UC1);
    RasteriseCvMask(mask, settings.nodes, settings.invertMask);
    cv::Mat masked;
    cv::bitwise_and(*frame, mask, masked);
    *frame = masked;
    std::lock_guard<std::mutex> lock(maskLock);
    maskRaster.SetClone(mask);
}

int CVDevice::FindMaskInsertIndex(glm::vec2 point) const
{
    const int w = texture ? texture->GetWidth() : 1;
    const int h = texture ? texture->GetHeight() : 1;
    return FindPolygonInsertIndex(MaskNodes.items, point, w, h);
}

void CVDevice::DropPreview()
{
    EndMaskDrag();
    texture.reset();
}

void CVDevice::EndMaskDrag()
{
    if (maskDragHandle == 0) return;
    maskDragHandle = 0;
    MaskNodes.FlushChanges(PropFlag_Edit);
}

bool CVDevice::SetPreviewImage(const cv::Mat& image)
{
    if (image.empty())
    {
        DropPreview();
        return false;
    }
    cv::Mat pixels = image;
    if (pixels.depth() != CV_8U)
    {
        const double scale = pixels.depth() == CV_16U                                     ? 1.0 / 257.0
                             : (pixels.depth() == CV_32F || pixels.depth() == CV_64F) ? 255.0
                                                                                          : 1.0;
        cv::Mat bytes;
        pixels.convertTo(bytes, CV_8U, scale);
        pixels = bytes;
    }
    cv::Mat rgba;
    switch (pixels.channels())
    {
    case 1: cv::cvtColor(pixels, rgba, cv::COLOR_GRAY2RGBA); break;
    case 3: cv::cvtColor(pixels, rgba, cv::COLOR_BGR2RGBA); break;
    case 4: cv::cvtColor(pixels, rgba, cv::COLOR_BGRA2RGBA); break;
    default: {
        cv::Mat first;
        cv::extractChannel(pixels, first, 0);
        cv::cvtColor(first, rgba, cv::COLOR_GRAY2RGBA);
        break;
    }
    }
    if (!rgba.isContinuous()) rgba = rgba.clone();
    if (texture && (texture->GetWidth() != rgba.cols || texture->GetHeight() != rgba.rows)) texture.reset();
    if (!texture)
    {
        texture = GlTexture::Create2D(rgba.cols, rgba.rows, rgba.data);
        return texture != nullptr;
    }
    texture->Bind(0);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rgba.cols, rgba.rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return true;
}

bool CVDevice::PickTexel(glm::vec2 point)
{
    if (!texture) return false;
    const cv::Mat rgba = ReadBackTexture(*texture);
    const int col = std::clamp(static_cast<int>(point.x * static_cast<float>(rgba.cols)), 0, rgba.cols - 1);
    const int row = std::clamp(static_cast<int>(point.y * static_cast<float>(rgba.rows)), 0, rgba.rows - 1);
    const cv::Vec4b texel = rgba.at<cv::Vec4b>(row, col);
    pickedColour = {texel[0], texel[1], texel[2], texel[3]};
    return true;
}

std::string CVDevice::ExportPreviewPng()
{
    if (!texture) return std::string();
    cv::Mat rgba = ReadBackTexture(*texture);
    cv::Mat bgra;
    cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
    std::filesystem::path written;
    if (!ExportMatAsPng(bgra, GetDragLabel(), written)) return std::string();
    return written.string();
}

void CVDevice::DrawReceiveToggle()
{
    ImGui::Checkbox("Receive", Running.ValuePtr());
    if (ImGui::IsItemDeactivatedAfterEdit()) Running.Commit(PropFlag_Edit);
}

bool CVDevice::DrawMaskEditor()
{
    // A drag whose handle went without its release (the mask switched off by an undo or a peer
    // while the button was held) ends here.
    if (maskDragHandle != 0 && ImGui::GetActiveID() != maskDragHandle) EndMaskDrag();
    if (!texture) return false;
    const float s = ::UiScale;
    bool changed = false;

    ImGui::Checkbox("Mask area", UseMask.ValuePtr());
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        UseMask.Commit(PropFlag_Edit);
        changed = true;
    }
    if (UseMask.Value())
    {
        ImGui::Checkbox("Invert mask", InvertMask.ValuePtr());
        if (ImGui::IsItemDeactivatedAfterEdit())
        {
            InvertMask.Commit(PropFlag_Edit);
            changed = true;
        }
    }

    const float aspect = static_cast<float>(texture->GetWidth()) / static_cast<float>(texture->GetHeight());
    const float width = ImGui::GetContentRegionAvail().x;
    const float marginX = 20.0f * s, marginY = 20.0f * s;
    ImGui::BeginChild("maskAreaEditor", ImVec2(width, width / aspect + 2.0f * marginY), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const ImVec2 topLeft(cursor.x + marginX, cursor.y + marginY);
    const float W = std::max(1.0f, ImGui::GetContentRegionAvail().x - 2.0f * marginX);
    const float H = W / aspect;
    editorRect = glm::vec4(topLeft.x, topLeft.y, W, H);
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    drawList->AddImage((ImTextureID)(uintptr_t)texture->GetId(), topLeft, ImVec2(topLeft.x + W, topLeft.y + H),
                       ImVec2(0, 0), ImVec2(1, 1));
    auto toScreen = [&](const glm::vec2& v) { return ImVec2(topLeft.x + W * v.x, topLeft.y + H * v.y); };
    auto toNormalised = [&](const ImVec2& m) { return glm::vec2((m.x - topLeft.x) / W, (m.y - topLeft.y) / H); };

    bool handlePopupOpen = false;
    int removeIndex = -1;
    ImGuiID removeHandle = 0;
    if (UseMask.Value())
    {
        std::vector<ImVec2> outline;
        for (const glm::vec2& v : MaskNodes.items) outline.push_back(toScreen(v));
        if (outline.size() >= 2)
            drawList->AddPolyline(outline.data(), static_cast<int>(outline.size()), PaletteColorU32(kPaletteOutline),
                                  ImDrawFlags_Closed, 2.0f);
        for (size_t i = 0; i < MaskNodes.items.size(); ++i)
        {
            ImGui::PushID(static_cast<int>(i));
            const ImVec2 centre = toScreen(MaskNodes.items[i]);
            ImGui::SetCursorScreenPos(ImVec2(centre.x - 4.0f, centre.y - 4.0f));
            ImGui::InvisibleButton("maskhandle", ImVec2(8.0f, 8.0f),
                                   ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
            const bool hovered = ImGui::IsItemHovered();
            const bool active = ImGui::IsItemActive();
            if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("maskhandle.context");
            if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
            {
                removeIndex = static_cast<int>(i);
                removeHandle = ImGui::GetItemID();
            }
            if (ImGui::IsItemActivated())
            {
                MaskNodes.BeginBatch();
                maskDragHandle = ImGui::GetItemID();
            }
            if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
            {
                const ImVec2 delta = ImGui::GetIO().MouseDelta;
                if (delta.x != 0.0f || delta.y != 0.0f)
                {
                    MaskNodes.SetAt(i, MaskNodes.items[i] + glm::vec2(delta.x / W, delta.y / H));
                    // The frames follow the drag; its undo record comes when it ends.
                    PublishMaskSettings();
                }
            }
            if (ImGui::IsItemDeactivated())
            {
                // The whole drag is one undo record.
                maskDragHandle = 0;
                MaskNodes.FlushChanges(PropFlag_Edit);
                changed = true;
            }
            drawList->AddCircleFilled(centre, 8.0f, PaletteColorU32(kPaletteOutline));
            if (!hovered && !active) drawList->AddCircleFilled(centre, 4.0f, PaletteColorU32(kPaletteHandleInner));
            PushPopupSpacing(s);
            if (ImGui::BeginPopup("maskhandle.context"))
            {
                handlePopupOpen = true;
                if (ImGui::MenuItem("Remove", "Double click")) removeIndex = static_cast<int>(i);
                if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
            ImGui::PopStyleVar(2);
            ImGui::PopID();
        }
        // The editor never takes the polygon below a triangle.
        if (removeIndex >= 0 && MaskNodes.items.size() >= 4)
        {
            // The double click's second press opened a drag batch on the handle. The removal is
            // an edit of its own, recorded outside that batch: the last vertex's handle is not
            // drawn again, so no release would ever close the batch, and the erase would wait in
            // it for the next edit.
            maskDragHandle = 0;
            MaskNodes.FlushChanges(PropFlag_Edit);
            MaskNodes.Erase(static_cast<size_t>(removeIndex));
            // The press was on the vertex that went; the handle that now stands at its index
            // (the next vertex) is not dragged by it.
            if (removeHandle != 0 && ImGui::GetActiveID() == removeHandle) ImGui::ClearActiveID();
            changed = true;
        }
        // While Ctrl is held a click picks a texel instead.
        if (!handlePopupOpen && removeIndex < 0 && !ImGui::GetIO().KeyCtrl)
        {
            ImGui::SetCursorScreenPos(topLeft);
            ImGui::InvisibleButton("maskfullarea", ImVec2(W, H),
                                   ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
            auto insertAt = [&](glm::vec2 p) {
                // An outline that holds all it may takes no more, so that what is saved reads back.
                if (MaskNodes.Size() >= kMostPolygonPoints) return;
                MaskNodes.BeginBatch();
                MaskNodes.InsertAt(p, static_cast<size_t>(FindMaskInsertIndex(p)));
                MaskNodes.FlushChanges(PropFlag_Edit);
                changed = true;
            };
            if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
            {
                popupPoint = toNormalised(ImGui::GetIO().MousePos);
                insertAt(popupPoint);
            }
            if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
            {
                popupPoint = toNormalised(ImGui::GetIO().MousePos);
                ImGui::OpenPopup("maskfullarea.context");
            }
            PushPopupSpacing(s);
            if (ImGui::BeginPopup("maskfullarea.context"))
            {
                if (ImGui::MenuItem("Add point here", "Double click")) insertAt(popupPoint);
                ImGui::Separator();
                if (ImGui::MenuItem("Reset"))
                {
                    MaskNodes.BeginBatch();
                    MaskNodes.Clear();
                    for (const glm::vec2& p : DefaultCvMaskNodes()) MaskNodes.PushBack(p);
                    MaskNodes.FlushChanges(PropFlag_Edit);
                    changed = true;
                }
                if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
            ImGui::PopStyleVar(2);
        }
    }

    // The picker sits under the mask's own buttons, which take the mouse first.
    ImGui::SetCursorScreenPos(topLeft);
    ImGui::InvisibleButton("maskedAreaCalibratorButton", ImVec2(W, H));
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && ImGui::GetIO().KeyCtrl)
    {
        if (PickTexel(toNormalised(ImGui::GetIO().MousePos))) ImGui::OpenPopup("maskedAreaCalibratorButton.context");
    }
    PushPopupSpacing(s);
    if (ImGui::BeginPopup("maskedAreaCalibratorButton.context"))
    {
        ImGui::Text("R: %u, G: %u, B: %u", pickedColour[0], pickedColour[1], pickedColour[2]);
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
    ImGui::EndChild();
    ImGui::Text("%d x %d px", texture->GetWidth(), texture->GetHeight());

    if (IsRemoteSupportMode() && ImGui::Button("Export", ImVec2(-1.0f, 0.0f)))
    {
        const std::string written = ExportPreviewPng();
        if (!written.empty()) ShellOpenPathOrNotify(std::filesystem::path(written).parent_path());
    }
    return changed;
}
