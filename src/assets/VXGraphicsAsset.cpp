#include "assets/VXGraphicsAsset.h"

#include "assets/AssetFileNames.h"
#include "assets/AssetHooks.h"
#include "assets/FrameRatePresets.h"
#include "assets/MediaProbe.h"
#include "assets/ProbeJson.h"
#include "assets/library/AssetManager.h"
#include "assets/playback/VideoPlayer.h"
#include "assets/library/AssetReload.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/OutsideFile.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/FrameRateBounds.h"
#include "core/util/ProjectPath.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"
#include "core/util/TextFileWriter.h"
#include "platform/OutsideJson.h"
#include "ui/NumericFields.h"

#include <imgui.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

VXGraphicsAsset::VXGraphicsAsset(uint32_t id, const std::filesystem::path& path)
    : VAsset(id, path),
      Num(this, 44, 30, RecordPropertyChange),
      Den(this, 45, 1, RecordPropertyChange),
      Custom(this, 46, false, RecordPropertyChange),
      Mode(this, 49, MuxMode_Video, RecordPropertyChange)
{
    RegisterOwnProperties();
    Type = AssetKind_Video;
    if (AssetKindFromPath(path) == AssetKind_Image) Mode.SetSilently(MuxMode_StillImage);
    canBeSequence = assetnames::MakeImageSequencePattern(path, format);
}

VXGraphicsAsset::VXGraphicsAsset(uint32_t id, const std::filesystem::path& firstFrame, int numerator, int denominator)
    : VAsset(id, firstFrame),
      Num(this, 44, numerator, RecordPropertyChange),
      Den(this, 45, denominator, RecordPropertyChange),
      Custom(this, 46, true, RecordPropertyChange),
      Mode(this, 49, MuxMode_ImageSequence, RecordPropertyChange)
{
    RegisterOwnProperties();
    Type = AssetKind_Video;
    for (int row = 0; row + 1 < kFrameRatePresetCount; ++row)
        if (kFrameRatePresets[row].numerator == numerator && kFrameRatePresets[row].denominator == denominator)
            Custom.SetSilently(false);
    assetnames::MakeImageSequencePattern(firstFrame, format);
    canBeSequence = true;
}

int ShownAssetKind(const VAsset& asset)
{
    if (dynamic_cast<const VXGraphicsAsset*>(&asset))
    {
        const AssetKind file = AssetKindFromPath(asset.GetPath());
        if (file == AssetKind_Script || file == AssetKind_PointCloud) return file;
    }
    return asset.GetType();
}

VXGraphicsAsset::~VXGraphicsAsset()
{
    probeStop.store(true);
    JoinProbe();
}

void VXGraphicsAsset::RegisterOwnProperties()
{
    AddProperty(&Num);
    AddProperty(&Den);
    AddProperty(&Custom);
    AddProperty(&Mode);
}

void VXGraphicsAsset::JoinProbe()
{
    if (probeThread && probeThread->joinable()) probeThread->join();
    probeThread.reset();
}

float VXGraphicsAsset::GetDuration()
{
    return info.width != 0 && info.duration != 0.0f ? info.duration : -1.0f;
}

bool VXGraphicsAsset::Load(int kind)
{
    if (kind == AssetState_MetadataQueued)
    {
        if (probeThread) return true;
        if (fileFound)
        {
            if (assetnames::MakeImageSequencePattern(currentPath, format)) canBeSequence = true;
            state = AssetState_Loading;
            const std::filesystem::path path = currentPath;
            // The name is the user's text: a slash in it would name a folder, not a file.
            std::string summaryName = Name.Text();
            std::replace(summaryName.begin(), summaryName.end(), '/', '_');
            mProbe = ProbeWork{info, Mode.Value(), currentPath, format, summaryName, {}};
            if (IsRemoteSupportMode() && !CurrentProjectPath().empty())
                mProbe.summaryFolder = CurrentProjectPath().parent_path() / "Logs";
            probeStop.store(false);
            probeThread = std::make_unique<std::thread>([this, path] {
                ProbeMediaFile(path, [this](const std::string& text) { ReadProbeResult(text); }, &probeStop);
            });
        }
        else
        {
            state = AssetState_LoadFailed;
        }
    }
    else if (kind == AssetState_PresenceQueued)
    {
        if (fileFound)
        {
            state = AssetState_Present;
            if (AssetKindFromPath(currentPath) == AssetKind_Image && !thumbnail && !LoadStillImage())
                state = AssetState_Missing;
        }
        else
        {
            state = AssetState_Missing;
        }
    }
    return true;
}

void VXGraphicsAsset::ReadProbeResult(const std::string& text)
{
    // Everything is written before the result code that the main thread waits for, and only
    // into the probe's own record.
    GraphicsMediaInfo& info = mProbe.info;
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, text, "Assets", "ffprobe output") || !doc.IsObject())
    {
        probeResult.store(-1, std::memory_order_release);
        return;
    }
    info.fileName = "file";
    if (auto f = doc.FindMember("format"); f != doc.MemberEnd() && f->value.IsObject())
    {
        std::string name;
        if (ReadProbeString(f->value, "filename", name)) info.fileName = PathToUtf8(Utf8ToPath(name).filename());
    }
    std::vector<const JsonValue*> streams;
    if (!FindProbeStreams(doc, "video", streams))
    {
        probeResult.store(-1, std::memory_order_release);
        return;
    }
    for (const JsonValue* s : streams)
    {
        if (auto w = s->FindMember("width"); w != s->MemberEnd() && w->value.IsInt()) info.width = w->value.GetInt();
        if (auto h = s->FindMember("height"); h != s->MemberEnd() && h->value.IsInt()) info.height = h->value.GetInt();
        std::string duration;
        bool haveDuration = ReadProbeString(*s, "duration", duration);
        if (!haveDuration)
            if (auto tags = s->FindMember("tags"); tags != s->MemberEnd())
                haveDuration = ReadProbeString(tags->value, "DURATION", duration);
        if (haveDuration)
        {
            info.durationText = duration;
            info.duration = ParseProbeDuration(duration);
        }
        else
        {
            info.durationText = "Unknown";
            info.duration = 0.0f;
        }
        // ffprobe builds with a NotchLC decoder name the stream "notchlc", older ones give only
        // its tag "nclc": both are shown by the codec's own name.
        if (ReadProbeCodecNames(*s, info.codec, info.codecLongName) && (info.codec == "nclc" || info.codec == "notchlc"))
            info.codec = "NotchLC";
        std::string rate;
        if (ReadProbeString(*s, "avg_frame_rate", rate))
        {
            float fps = 0.0f;
            if (EvaluateFrameRate(rate, fps)) info.frameRate = fps;
        }
        std::string bitRate;
        if (ReadProbeString(*s, "bit_rate", bitRate)) info.bitRate = LeadingDigits(bitRate);
        const int mode = mProbe.mode;
        if (mode == MuxMode_StillImage) info.frameCount = 1;
        else if (mode == MuxMode_ImageSequence) info.frameCount = assetnames::CountSequenceFrames(mProbe.path, mProbe.format);
        else if (mode == MuxMode_Video)
        {
            std::string frames;
            if (ReadProbeString(*s, "nb_frames", frames)) info.frameCount = LeadingDigits(frames);
        }
    }
    if (const std::filesystem::path& logs = mProbe.summaryFolder; !logs.empty())
    {
        std::error_code ec;
        if (std::filesystem::exists(logs, ec) || CreateDirectoriesLogged(logs))
        {
            // The writer logs and reports its own failure.
            WriteTextFile(logs / ("videoImportSummary-" + mProbe.name + "-" + FormatLocalTime("%Y%m%d_%H%M%S") +
                                  ".json"),
                          text);
        }
    }
    probeResult.store(1, std::memory_order_release);
}

void VXGraphicsAsset::PollLoad()
{
    if (probeResult.load(std::memory_order_acquire) == 0) return;
    JoinProbe();
    const int result = probeResult.exchange(0);
    // A failed probe leaves the media information as it was.
    if (result == 1) info = std::move(mProbe.info);
    mProbe = ProbeWork{};
    if (Mode.Value() == MuxMode_ImageSequence) UpdateSequenceTiming();
    const float duration = GetDuration();
    if (AssetKindFromPath(currentPath) == AssetKind_Image) LoadStillImage();
    else if (duration > 0.0f)
        RequestVideoThumbnail(*this, currentPath, static_cast<int>(std::min(10.0f, duration * 0.5f)));
    state = result == 1 ? AssetState_Loaded : AssetState_LoadFailed;
}

void VXGraphicsAsset::UpdateSequenceTiming()
{
    info.duration = 0.0f;
    if (!assetnames::PathExists(currentPath)) return;
    int count = 0;
    std::error_code ec;
    const std::string extension = currentPath.extension().string();
    for (std::filesystem::directory_iterator it(currentPath.parent_path(), ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code sec;
        if (!it->is_directory(sec) && it->path().extension().string() == extension) ++count;
    }
    // The editor keeps the rate within 1 ... 32767; a stored one that is no positive fraction
    // gives the sequence no timing rather than an endless, negative or undefined length.
    if (Num.Value() <= 0 || Den.Value() <= 0)
    {
        info.frameRate = 0.0f;
        info.durationText = "Unknown";
        return;
    }
    const float fps = static_cast<float>(Num.Value()) / static_cast<float>(Den.Value());
    info.duration = static_cast<float>(count) / fps;
    info.frameRate = fps;
    // A rate below half a frame a second still counts whole seconds: its text is never left
    // over from an earlier rate.
    const long w = std::max(1L, std::lround(fps));
    const long total = std::lround(std::fabs(info.duration) * static_cast<float>(w));
    const long hours = total / (w * 3600);
    const long r = total % (w * 3600);
    const long minutes = r / (w * 60);
    const long r2 = r % (w * 60);
    info.durationText = FormatString("%02ld:%02ld:%02ld.%03ld", hours, minutes, r2 / w, r2 % w);
}

NodeTextureRef VXGraphicsAsset::SharedTexture()
{
    if (!thumbnail)
        mSharedTexture.reset();
    else if (!mSharedTexture || mSharedTexture->Framebuffer() != thumbnail)
        mSharedTexture = NodeTexture::OfFramebuffer(thumbnail);
    return mSharedTexture;
}

void VXGraphicsAsset::ReleaseMedia() { thumbnail.reset(); }

bool VXGraphicsAsset::LoadThumbnailImage(const std::filesystem::path& picture)
{
    const auto& draw = GetAssetHooks().drawStillPicture;
    if (!draw || !HasCurrentGlContext() || !CheckOutsideFile(picture).Ok()) return false;
    GlFboRef drawn = draw(picture);
    if (!drawn) return false;
    thumbnail = std::move(drawn);
    return true;
}

bool VXGraphicsAsset::LoadStillImage()
{
    thumbnail.reset();
    // Regular files only: opening a FIFO would block for good.
    const bool regular = CheckOutsideFile(currentPath).Ok();
    const auto& draw = GetAssetHooks().drawStillPicture;
    if (regular && draw && HasCurrentGlContext())
    {
        thumbnail = draw(currentPath);
        if (thumbnail) return true;
    }
    else if (regular)
    {
        // Without a GL context there is no picture to make; the image must still be readable.
        std::ifstream in(currentPath, std::ios::binary);
        char first = 0;
        if (in && in.get(first)) return true;
    }
    LogMessage("Asset", LogLevel_Warning, "Couldn't load image");
    return false;
}

void VXGraphicsAsset::UpdateInfoText()
{
    titleText = Name.Text();
    if (info.width != 0) titleText += " (" + std::to_string(info.width) + " x " + std::to_string(info.height) + " px)";
    std::string text;
    const int mode = Mode.Value();
    if (info.width != 0)
    {
        text += std::to_string(info.width) + " x " + std::to_string(info.height) + " px";
        if (mode != MuxMode_StillImage && info.frameRate != 0.0f)
        {
            std::ostringstream fps;
            fps << info.frameRate;
            text += " @ " + fps.str() + " FPS";
        }
        text += "\n";
    }
    if (mode != MuxMode_StillImage && !info.durationText.empty()) text += FormatDurationLine(info.durationText);
    if (mode == MuxMode_ImageSequence) text += "Image sequence\n";
    if (info.frameCount != -1) text += "Frames: " + std::to_string(info.frameCount) + "\n";
    if (!info.codec.empty()) text += FormatCodecLine(info.codec, info.bitRate);
    infoText = text;
    warningText.clear();
    if (info.codec == "h264" || info.codec == "mjpeg") warningText = info.codec + " is not recommended";
}

void VXGraphicsAsset::OnOwnPropertyChanged(int propertyId)
{
    if (propertyId == 49) QueueAssetReload(this, AssetState_MetadataQueued);
    // A sequence's rate that comes back by undo, redo or a peer's edit reaches no editor: its
    // length follows here, or the asset would keep the length of the rate it no longer has.
    else if ((propertyId == 44 || propertyId == 45) && IsImageSequence())
    {
        UpdateSequenceTiming();
        UpdateInfoText();
    }
}

int VXGraphicsAsset::SelectedFrameRatePreset() const
{
    const int last = kFrameRatePresetCount - 1;
    if (Custom.Value()) return last;
    for (int row = 0; row < kFrameRatePresetCount; ++row)
        if (kFrameRatePresets[row].numerator == Num.Value() && kFrameRatePresets[row].denominator == Den.Value()) return row;
    return last;
}

void VXGraphicsAsset::ChooseFrameRatePreset(int row)
{
    if (row < 0 || row >= kFrameRatePresetCount) return;
    UndoController* undo = GetUndoController();
    if (undo) undo->BeginTransaction("Frame rate");
    Num.Set(kFrameRatePresets[row].numerator);
    Den.Set(kFrameRatePresets[row].denominator);
    Custom.Set(std::string(kFrameRatePresets[row].label) == "Custom");
    if (undo) undo->EndTransaction(true);
    UpdateSequenceTiming();
    UpdateInfoText();
}

namespace
{
// A number field on a frame-rate property: a typed value or a drag goes through the change path
// without an undo record until the field is left; a step button commits at once. True when
// the value changed this frame.
bool FrameRateField(const char* label, VXProperty<int>& property)
{
    static constexpr int kLowest = 1, kHighest = 32767;
    int value = property.current;
    bool changed = false;
    if (InputIntStepper(label, &value, &kLowest, &kHighest, "%d"))
    {
        value = std::clamp(value, kLowest, kHighest);
        changed = value != property.current;
        property.Store(value);
        if (ImGui::IsItemActive())
        {
            property.InvokeCallback(true);
            property.NotifyEdited();
        }
        else if (property.current != property.previous)
            property.Commit(PropFlag_Edit);
    }
    if (ImGui::IsItemDeactivatedAfterEdit() && property.current != property.previous) property.Commit(PropFlag_Edit);
    return changed;
}
}

void VXGraphicsAsset::DrawFrameRateEditor()
{
    if (Mode.Value() != MuxMode_ImageSequence) return;
    ImGui::Separator();
    ImGui::TextDisabled("Image sequence:");
    const int shown = SelectedFrameRatePreset();
    if (ImGui::BeginCombo("FPS##imgasset", kFrameRatePresets[shown].label))
    {
        for (int row = 0; row < kFrameRatePresetCount; ++row)
        {
            ImGui::PushID(row);
            if (ImGui::Selectable(kFrameRatePresets[row].label, row == shown)) ChooseFrameRatePreset(row);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (!Custom.Value()) return;
    const bool numerator = FrameRateField("Numerator##imgfps", Num);
    const bool denominator = FrameRateField("Denumerator##imgfps", Den);
    if (numerator || denominator)
    {
        UpdateSequenceTiming();
        UpdateInfoText();
    }
}

void VXGraphicsAsset::WriteDataJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Mode");
    writer.Int(Mode.Value());
    if (Mode.Value() == MuxMode_ImageSequence)
    {
        writer.Member("Format", format);
        writer.Key("Num");
        writer.Int(Num.Value());
        writer.Key("Den");
        writer.Int(Den.Value());
        writer.Key("Custom");
        writer.Bool(Custom.Value());
    }
    writer.EndObject();
}

void VXGraphicsAsset::ReadDataJson(const JsonValue& json)
{
    bool sequence = false;
    int mode = 0;
    if (ReadJsonBool("Sequence", json, sequence) && sequence) Mode.SetSilently(MuxMode_ImageSequence);
    else if (ReadJsonInt("Mode", json, mode)) Mode.SetSilently(mode);
    else if (AssetKindFromPath(currentPath) == AssetKind_Image) Mode.SetSilently(MuxMode_StillImage);
    ReadJsonString("Format", json, format);
    int value = 0;
    if (ReadJsonInt("Num", json, value)) Num.SetSilently(value);
    if (ReadJsonInt("Den", json, value)) Den.SetSilently(value);
    // A rate beyond what the rate fields can set is brought to that end, as the project's own
    // rate is: 2147483647/1 would play the whole sequence in one frame. A part that is zero or
    // negative stays for the editor to show and mend (the sequence then has no timing).
    if (int num = Num.Value(), den = Den.Value(); num > 0 && den > 0 && HoldFrameRate(num, den))
    {
        LogMessage("Asset", LogLevel_Warning, "The image sequence frame rate %d/%d is outside 1/32767..32767/1: it is %d/%d.",
                   Num.Value(), Den.Value(), num, den);
        Num.SetSilently(num);
        Den.SetSilently(den);
    }
    if (const JsonValue* custom = FindJsonMember("Custom", json)) Custom.SetSilently(custom->IsBool() && custom->GetBool());
    if (assetnames::MakeImageSequencePattern(currentPath, format)) canBeSequence = true;
    if (Mode.Value() == MuxMode_ImageSequence) UpdateSequenceTiming();
}
