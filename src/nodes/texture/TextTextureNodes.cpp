/*
 * Draws a line of text into a texture and keeps it until something that affects the picture
 * changes. Update compares the pins and the face with the values of the last drawing, and calls
 * Render only on a difference; Render picks a usable font, rasterises the text and uploads the
 * result. Render works from those cached values rather than from the pins, so they have to be
 * brought up to date first.
 */
#include "nodes/texture/TextTextureNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ColorHelpers.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TexturePins.h"
#include "nodes/texture/PatternGeneratorNodes.h"
#include "nodes/texture/TexturePinHelpers.h"
#include "platform/text/TextLayout.h"
#include "ui/PropertyEditors.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>

namespace
{
constexpr const char* kLogCategory = "String To Texture";

PinColor RandomOpaqueColor()
{
    const glm::vec3 c = RandomColor();
    return {c.r, c.g, c.b, 1.0f};
}

// The face a name is drawn in: the family itself, else the fallback face, else the system's
// sans-serif (where the fallback is not installed either).
std::optional<FontFace> FaceToDraw(const std::string& name)
{
    // The result may still be empty when the system has no usable font at all, a case Render
    // handles.
    if (auto face = FindFontFamily(name)) return face;
    if (auto face = FindFontFamily(VStringToTextureNode::kFallbackFace)) return face;
    return DefaultFontFace();
}

// An RGBA8 texture of the picture, its first row at the top as rendered pictures have it.
NodeTextureRef UploadTextImage(const TextImage& image)
{
    NodeTextureRef t = NodeTexture::Create(image.width, image.height, GL_RGBA8);
    if (!t) return nullptr;
    const size_t row = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> flipped(image.rgba.size());
    // OpenGL takes the first row of the data as the bottom one, so rows are copied in reverse:
    // with a height of 3, row 0 goes to row 2 and row 1 stays.
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.rgba.begin() + static_cast<ptrdiff_t>(y * row), row,
                    flipped.begin() + static_cast<ptrdiff_t>((image.height - 1 - y) * row));
    glBindTexture(GL_TEXTURE_2D, t->GetId());
    // Rows are tightly packed. The alignment is put back to 4, the OpenGL default, because it is
    // context state that later uploads share.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}
}

VStringToTextureNode::VStringToTextureNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kStringToTextureNodeType, position),
      Face(this, kStringToTextureFacePropertyId, kFallbackFace, RecordPropertyChange, QueueLiveEditCallback)
{
    AddProperty(&Face);
    stringPin = static_cast<VStringInput*>(AddInput(PinDataType_String, "String"));
    stringPin->SetValue("String");
    // The colours are stored before the pins are made from them, so cache and pins start out
    // equal.
    lastFontColor = RandomOpaqueColor();
    lastBackgroundColor = RandomOpaqueColor();
    fontColorPin = AddColorParameter(*this, "Font color", lastFontColor);
    backgroundColorPin = AddColorParameter(*this, "Background color", lastBackgroundColor);
    fontSizePin = AddIntegerParameter(*this, "Font size", 32, 1, kIntegerPinRangeLimit, kDragRate1x);
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Texture"));
    nodeFlags = NodeFlag_BypassIcon | NodeFlag_PreviewIcon;
}

NodeTextureRef VStringToTextureNode::GetPreviewTexture() const { return outputPin->texture; }

void VStringToTextureNode::RefreshStatus()
{
    if (Passthrough.Value()) texture.reset();
}

void VStringToTextureNode::DrawNodeUi()
{
    if (ranThisFrame && preview && outputPin->texture && outputPin->IsConnected())
        DrawNodeThumbnail(*this, *outputPin->texture);
}

void VStringToTextureNode::DrawSettings()
{
    ImGui::LabelText("Max length", "%d characters", static_cast<int>(kMaxTextLength));
    ImGui::LabelText("Max font size", "%d", kMaxFontSize);
    const std::vector<std::string>& families = InstalledFontFamilies();
    if (ImGui::BeginCombo("Font face", Face.Text()))
    {
        char label[96];
        for (size_t i = 0; i < families.size(); ++i)
        {
            // ImGui hides what follows ## but uses it in the row's id, so the index keeps equal
            // family names apart.
            snprintf(label, sizeof(label), "%s##%d", families[i].c_str(), static_cast<int>(i));
            if (ImGui::Selectable(label, families[i] == Face.Text()))
            {
                Face.SetAndCommit(families[i]);
                needsRender = true;
            }
        }
        ImGui::EndCombo();
    }
    // While the pin is wired the text comes from the connection, so its own value cannot be
    // edited.
    ImGui::BeginDisabled(stringPin->IsConnected());
    InputTextProperty(stringPin->value);
    ImGui::EndDisabled();
}

// Only a change of the face matters here: a family that is not installed is reported and replaced
// by the fallback.
void VStringToTextureNode::OnPropertyChanged(int propertyId)
{
    if (propertyId != kStringToTextureFacePropertyId) return;
    if (IsFontFamilyInstalled(Face.Text())) return;
    ::LogMessage(kLogCategory, LogLevel_Warning, "Font \"%s\" not installed on system. Switching to \"%s\".",
                 Face.Text(), kFallbackFace);
    Face.SetText(kFallbackFace);
}

void VStringToTextureNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Face");
    writer.String(Face.Text());
    writer.EndObject();
}

void VStringToTextureNode::ReadData(const JsonValue& value)
{
    // Missing or unsuitable data leaves the current face as it is.
    if (!value.IsObject() || !value.HasMember("Face") || !value["Face"].IsString()) return;
    Face.SetText(std::string(value["Face"].GetString(), value["Face"].GetStringLength()));
}

void VStringToTextureNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (Passthrough.Value())
    {
        texture.reset();
        // The texture has just been dropped, so the first run after passthrough has to draw again
        // even if no input changed.
        needsRender = true;
        outputPin->SetValue(nullptr);
        return;
    }
    std::string text = stringPin->GetValue();
    if (text.empty())
    {
        // Forgetting the last string makes the next non-empty text count as changed: "Hi", then
        // nothing, then "Hi" again is drawn anew.
        lastString.clear();
        texture.reset();
        outputPin->SetValue(nullptr);
        return;
    }
    // The |= form matters: it runs CacheChanged even when needsRender is already true, so every
    // cached value is brought up to date. A short-circuiting || would leave some stale.
    needsRender |= CacheChanged(lastFontColor, fontColorPin->GetValue());
    needsRender |= CacheChanged(lastBackgroundColor, backgroundColorPin->GetValue());
    // The clamped size is compared, so moving between two sizes above the maximum causes no new
    // drawing.
    needsRender |= CacheChanged(lastFontSize, std::clamp(fontSizePin->GetValue(), 1, kMaxFontSize));
    needsRender |= CacheChanged(lastFace, std::string(Face.Text()));
    // The cut counts bytes, so the last character may be split; its remains are not drawn.
    if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
    // Compared after the cut, so edits beyond the maximum length do not trigger a drawing.
    needsRender |= CacheChanged(lastString, text);
    if (!needsRender) return;
    Render();
    outputPin->SetValue(texture);
    // Cleared even if Render produced no texture, so a missing font is not tried again on every
    // pull.
    needsRender = false;
}

void VStringToTextureNode::Render()
{
    // Dropped first, so both early returns below leave a null texture, which Update then passes to
    // the output.
    texture.reset();
    const std::optional<FontFace> face = FaceToDraw(lastFace);
    if (!face)
    {
        if (mReportedSubstitute != "none")
            ::LogMessage(kLogCategory, LogLevel_Warning, "No font installed to draw \"%s\" with.", lastFace.c_str());
        // The marker keeps this warning from repeating until a face has been found again.
        mReportedSubstitute = "none";
        return;
    }
    drawnFamily = face->family;
    // Once per face name: the family the text is really drawn in, when it is another one.
    const std::string substitute = lastFace + "\n" + face->family;
    if (face->family != lastFace && mReportedSubstitute != substitute)
    {
        ::LogMessage(kLogCategory, LogLevel_Warning, "Font \"%s\" not installed on system. Drawing with \"%s\".",
                     lastFace.c_str(), face->family.c_str());
    }
    // Stored even when the wanted family was found, so returning to a missing one later is
    // reported again.
    mReportedSubstitute = substitute;
    const TextImage image =
        RenderTextLine(lastString, *face, lastFontSize, {lastFontColor.r, lastFontColor.g, lastFontColor.b, lastFontColor.a},
                       {lastBackgroundColor.r, lastBackgroundColor.g, lastBackgroundColor.b, lastBackgroundColor.a});
    ++renderCount;
    if (image.width < 1 || image.height < 1) return;
    texture = UploadTextImage(image);
}

VLayerNode* MakeStringToTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VStringToTextureNode>(requestedId, position);
}
