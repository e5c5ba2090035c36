// The video output object: properties, JSON, framebuffers and the delay ring, the renders of
// its blocks and override, and the menu's actions. The window half is VideoOutputWindow.cpp.
#include "stage/outputs/VideoOutput.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/AppHooks.h"
#include "core/util/ColorHelpers.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/FrameBudget.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/TextConversion.h"
#include "contentoverride/ContentOverride.h"
#include "stage/outputs/AreaDrawing.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentAreaWindowEditor.h"
#include "platform/RedrawAll.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ContentDrawing.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "ui/StatsOverlay.h"

#include <epoxy/gl.h>
#include <glm/gtc/constants.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cmath>
#include <cstdio>

namespace
{

void WriteColour(JsonWriter& w, const char* key, const glm::vec3& c)
{
    w.Key(key);
    w.StartArray();
    for (int i = 0; i < 3; ++i) w.Double(StableJsonNumber(c[i]));
    w.EndArray();
}

// Three numbers of an array member; false (value untouched) when missing, short or not numbers.
bool ReadColour(const char* key, const JsonValue& json, glm::vec3& out)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (!v || !v->IsArray() || v->Size() < 3) return false;
    glm::vec3 read;
    for (rapidjson::SizeType i = 0; i < 3; ++i)
    {
        if (!(*v)[i].IsNumber()) return false;
        read[static_cast<int>(i)] = static_cast<float>((*v)[i].GetDouble());
    }
    out = read;
    return true;
}

template <class T>
void ReadSilently(const char* key, const JsonValue& json, VXProperty<T>& property)
{
    T value = property.Value();
    bool ok = false;
    if constexpr (std::is_same_v<T, bool>) ok = ReadJsonBool(key, json, value);
    else if constexpr (std::is_same_v<T, int32_t>) ok = ReadJsonInt(key, json, value);
    else if constexpr (std::is_same_v<T, float>) ok = ReadJsonFloat(key, json, value);
    if (ok) property.SetSilently(value);
}

void ReadColourSilently(const char* key, const JsonValue& json, VXProperty<glm::vec3>& property)
{
    glm::vec3 c = property.Value();
    if (ReadColour(key, json, c)) property.SetSilently(c);
}

// An edit recorded for undo while recording is on; the recorder ignores it otherwise, so the
// edit is then silent.
template <class P, class T>
void SetRecordedOrSilently(P& property, const T& value)
{
    property.Set(value);
}

// The content object of a block's input area is disabled itself or through its collections.
bool IsBlockSourceDisabled(const OutputContentArea& block)
{
    ViewportActor* object = block.InputArea ? block.InputArea->Object : nullptr;
    return object && IsContentSourceDisabled(object);
}

float BlockSourceOpacity(const OutputContentArea& block)
{
    ViewportActor* object = block.InputArea ? block.InputArea->Object : nullptr;
    return object ? object->Opacity.Value() : 1.0f;
}

void MarkModified(VideoOutputEnvironment* env)
{
    if (env && env->markProjectModified) env->markProjectModified();
}

// The draw state a render found comes back afterwards.
class SavedTarget
{
public:
    SavedTarget()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_fbo);
        glGetIntegerv(GL_VIEWPORT, m_viewport);
    }
    ~SavedTarget()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_fbo));
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    }
    SavedTarget(const SavedTarget&) = delete;
    SavedTarget& operator=(const SavedTarget&) = delete;

private:
    GLint m_fbo = 0;
    GLint m_viewport[4] = {};
};
}  // namespace

int32_t ClampOutputDelay(int32_t frames) { return std::clamp(frames, 0, kMaxOutputDelayFrames); }

namespace
{
// Bytes one pixel of a framebuffer's colour takes in video memory, for the size a ring costs.
double BytesPerPixel(unsigned internalFormat)
{
    switch (internalFormat)
    {
    case GL_RGB16: return 6.0;
    case GL_RGBA16:
    case GL_RGBA16F: return 8.0;
    case GL_RGBA32F: return 16.0;
    case GL_RGB8: return 3.0;
    default: return 4.0;
    }
}
}  // namespace

// ---- owner machine property ------------------------------------------------------------------

namespace
{
std::string AddressOf(MachineEntry* machine) { return machine ? machine->DataAddr() : std::string("-1"); }
}  // namespace

void VXVorexaDeviceProperty::SerializeChange(JsonWriter& w, void*)
{
    w.StartObject();
    w.Key("Prev");
    w.String(AddressOf(previous));
    w.Key("Current");
    w.String(AddressOf(current));
    w.EndObject();
}

bool VXVorexaDeviceProperty::DeserializeChange(const JsonValue& json, bool usePrevious)
{
    std::string address;
    // A malformed record (an undo entry or a peer's edit) leaves the owner where it is.
    if (!ReadJsonString(usePrevious ? "Prev" : "Current", json, address)) return false;
    current = FindMachineByDataAddress(address);
    Accept();
    return true;
}

bool VXVorexaDeviceProperty::ReadAndCommit(const JsonValue& json, bool usePrevious)
{
    std::string address;
    if (!ReadJsonString(usePrevious ? "Prev" : "Current", json, address)) return false;
    Store(FindMachineByDataAddress(address));
    Commit();
    return true;
}

// ---- construction ----------------------------------------------------------------------------

VideoOutput::VideoOutput(uint32_t id, VideoOutputEnvironment* environment, glm::ivec2 resolution)
    : VXObject(id, VXType_VideoOutput),
      ContentSourceCollection(nullptr, this),
      Owner(this, OutputProp_Owner, nullptr, RecordPropertyChange),
      Resolution(this, OutputProp_Resolution, kDefaultResolution, RecordPropertyChange),
      Color(this, OutputProp_Color, glm::vec3(1.0f), RecordPropertyChange),
      Name(this, OutputProp_Name, "", RecordPropertyChange),
      Override(this, OutputProp_Override, 0, RecordPropertyChange),
      OverrideLine0(this, OutputProp_OverrideLine0, 9, RecordPropertyChange),
      OverrideLine1(this, OutputProp_OverrideLine1, 5, RecordPropertyChange),
      OverrideBoxSize(this, OutputProp_OverrideBoxSize, 48, RecordPropertyChange),
      OverrideLine2(this, OutputProp_OverrideLine2, glm::vec3(0.0f), RecordPropertyChange),
      OverrideLine3(this, OutputProp_OverrideLine3, glm::vec3(1.0f), RecordPropertyChange),
      OverrideSymbols(this, OutputProp_OverrideSymbols, true, RecordPropertyChange),
      Bound(this, OutputProp_Bound, false, RecordPropertyChange),
      VSync(this, OutputProp_VSync, true, RecordPropertyChange),
      Mapped(this, OutputProp_Mapped, false, RecordPropertyChange),
      Position(this, OutputProp_Position, glm::ivec2(0), RecordPropertyChange),
      TopMost(this, OutputProp_TopMost, true, RecordPropertyChange),
      Fade(this, OutputProp_Fade, 1.0f, RecordPropertyChange, QueueLiveEditCallback),
      Freeze(this, OutputProp_Freeze, false, RecordPropertyChange),
      RenderOverlay(this, OutputProp_RenderOverlay, false, RecordPropertyChange),
      Environment(environment)
{
    AddProperty(&Owner);
    AddProperty(&Resolution);
    AddProperty(&Color);
    AddProperty(&Name);
    AddProperty(&Override);
    AddProperty(&OverrideLine0);
    AddProperty(&OverrideLine1);
    AddProperty(&OverrideBoxSize);
    AddProperty(&OverrideLine2);
    AddProperty(&OverrideLine3);
    AddProperty(&OverrideSymbols);
    AddProperty(&Bound);
    AddProperty(&VSync);
    AddProperty(&Mapped);
    AddProperty(&Position);
    AddProperty(&TopMost);
    AddProperty(&Fade);
    AddProperty(&Freeze);
    AddProperty(&RenderOverlay);

    Resolution.SetSilently(resolution);
    RootBlock = CreateOutputContent(this);
    OverrideFrame = std::make_shared<ContentOverride>(nullptr, this, nullptr);
    EnsureFramebuffers();
    Color.SetSilently(RandomColor());
}

VideoOutput::~VideoOutput()
{
    // A window of its own is closed; one that is closing by itself (and may be gone already)
    // or that the controller closes is only dropped.
    if (mWindow && RequestState == OutputWindowRequest_None) RequestState = OutputWindowRequest_CloseAndDestroy;
    ReleaseWindow();
    DisconnectWindowSignals();
    OverrideFrame.reset();
    ClearDelayRing();
    mMainFbo.reset();
    RemoveAllAreas();
    if (RootBlock && IsObjectListed(RootBlock)) RemoveObject(RootBlock);
    RootBlock = nullptr;
}

VideoOutput* CreateVideoOutput(uint32_t requestedId, VideoOutputEnvironment* environment, glm::ivec2 resolution)
{
    return CreateObject<VideoOutput>(requestedId, environment, resolution);
}

OutputContent* CreateOutputContent(VideoOutput* output) { return CreateObjectWithNewId<OutputContent>(output); }

VideoOutput* CreateVideoOutputFromJson(const JsonValue& json, VideoOutputEnvironment* environment)
{
    uint32_t id = kPendingObjectId;
    const char* key = nullptr;
    if (CreationScopeDepth() > 0)
    {
        id = AllocateObjectId(&json);
    }
    else
    {
        ReaderId rid = ChooseReaderId(json);
        if (!rid.create) return nullptr;
        id = rid.id;
        key = rid.key;
    }
    VideoOutput* output = CreateVideoOutput(id, environment, glm::ivec2(0, 0));
    if (key) output->SetKey(key);
    if (output->RootBlock && IsObjectListed(output->RootBlock)) RemoveObject(output->RootBlock);
    output->RootBlock = nullptr;
    unsigned rootId = 0;
    const JsonValue* root = FindJsonMember("Blocks.Root", json);
    if (root && root->IsUint() && CreationScopeDepth() == 0)
    {
        rootId = root->GetUint();
        output->RootBlock = CreateObject<OutputContent>(rootId, output);
    }
    else
    {
        // A missing or older key reference (or a paste, which never keeps stored ids) gives a
        // fresh root block; it never keeps the pending id.
        output->RootBlock = CreateObject<OutputContent>(AllocateObjectId(nullptr), output);
    }
    output->ReadJson(json);
    return output;
}

VideoOutput* AsVideoOutput(VXObject* object)
{
    return object && object->VXType == VXType_VideoOutput ? static_cast<VideoOutput*>(object) : nullptr;
}

// ---- JSON ------------------------------------------------------------------------------------

void VideoOutput::WriteJson(JsonWriter& w)
{
    w.Key("Name");
    w.String(Name.Text());
    w.Key("Override");
    w.Int(Override.Value());
    w.Key("Override.line0");
    w.Int(OverrideLine0.Value());
    w.Key("Override.line1");
    w.Int(OverrideLine1.Value());
    WriteColour(w, "Override.line2", OverrideLine2.Value());
    WriteColour(w, "Override.line3", OverrideLine3.Value());
    w.Key("Override.boxSize");
    w.Int(OverrideBoxSize.Value());
    w.Key("Override.symbols");
    w.Bool(OverrideSymbols.Value());
    w.Key("Fade");
    w.Double(StableJsonNumber(Fade.Value()));
    w.Key("Freeze");
    w.Bool(Freeze.Value());
    w.Key("RenderOverlay");
    w.Bool(RenderOverlay.Value());
    w.Key("Bound");
    w.Bool(Bound.Value());
    w.Key("vSync");
    w.Bool(VSync.Value());
    w.Key("Mapped");
    w.Bool(Mapped.Value());
    w.Key("TopMost");
    w.Bool(TopMost.Value());
    w.Key("PosSize");
    w.StartArray();
    w.Int(Position.Value().x);
    w.Int(Position.Value().y);
    w.Int(Resolution.Value().x);
    w.Int(Resolution.Value().y);
    w.EndArray();
    w.Key("Blocks.Root");
    w.Uint(RootBlock ? RootBlock->VXId() : kNullObjectRef);
    ContentSourceCollection::WriteJson(w);
    WriteColour(w, "Color", Color.Value());
    if (MachineEntry* owner = Owner.Value())
    {
        w.Key("HostAddr");
        w.String(owner->DataAddr());
    }
}

void VideoOutput::ReadJson(const JsonValue& json)
{
    std::string name;
    if (ReadJsonString("Name", json, name)) Name.SetText(name);
    ReadSilently("Override", json, Override);
    ReadSilently("Override.line0", json, OverrideLine0);
    ReadSilently("Override.line1", json, OverrideLine1);
    ReadColourSilently("Override.line2", json, OverrideLine2);
    ReadColourSilently("Override.line3", json, OverrideLine3);
    ReadSilently("Override.boxSize", json, OverrideBoxSize);
    ReadSilently("Override.symbols", json, OverrideSymbols);
    ReadSilently("Bound", json, Bound);
    ReadSilently("Fade", json, Fade);
    ReadSilently("Freeze", json, Freeze);
    ReadSilently("RenderOverlay", json, RenderOverlay);
    ReadSilently("vSync", json, VSync);
    ReadSilently("Mapped", json, Mapped);
    ReadSilently("TopMost", json, TopMost);

    const JsonValue* posSize = FindJsonMember("PosSize", json);
    if (posSize && posSize->IsArray() && posSize->Size() >= 4)
    {
        bool numbers = true;
        for (rapidjson::SizeType i = 0; i < 4; ++i) numbers = numbers && (*posSize)[i].IsNumber();
        if (numbers)
        {
            auto at = [&](rapidjson::SizeType i) { return SaturatingInt32((*posSize)[i].GetDouble()); };
            Position.SetSilently(glm::ivec2(at(0), at(1)));
            Resolution.SetSilently(glm::ivec2(at(2), at(3)));
        }
    }

    EnsureFramebuffers();
    ContentSourceCollection::ReadJson(json);
    ReadColourSilently("Color", json, Color);

    // The older "MachineIP" alone decides when present, and only for a mapped output.
    std::string address;
    bool haveAddress = false;
    if (FindJsonMember("MachineIP", json))
    {
        haveAddress = Mapped.Value() && ReadJsonString("MachineIP", json, address);
    }
    else
    {
        haveAddress = ReadJsonString("HostAddr", json, address);
    }
    readHostAddress = haveAddress ? address : std::string();
    if (haveAddress)
    {
        if (MachineEntry* machine = FindMachineByDataAddress(address)) Owner.SetSilently(machine);
    }
}

void VideoOutput::OnPropertyChanged(int propertyId)
{
    switch (propertyId)
    {
    case OutputProp_Bound:
        if (Bound.Value()) RequestOpenWindow = true;
        else RequestCloseWindow = true;
        break;
    case OutputProp_Mapped: MarkModified(Environment); break;
    case OutputProp_TopMost: RequestTopMostChanged = true; break;
    // The held override pictures show the output's name and edit colour too (the ID card,
    // the chessboard, the strobe's label): a change by undo or by a peer draws them again.
    case OutputProp_Name:
    case OutputProp_Color:
    case OutputProp_Override:
    case OutputProp_OverrideLine0:
    case OutputProp_OverrideLine1:
    case OutputProp_OverrideLine2:
    case OutputProp_OverrideLine3:
    case OutputProp_OverrideBoxSize:
    case OutputProp_OverrideSymbols:
        if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
        break;
    case OutputProp_Freeze:
        if (Environment) Environment->recountFrozen = true;
        break;
    case OutputProp_Resolution:
        RequestResize = true;
        for (OutputContentArea* block : Blocks)
        {
            block->CornerCacheStale = true;
            block->RelRectStale = true;
        }
        break;
    case OutputProp_Position: RequestMove = true; break;
    default: break;
    }
}

// ---- framebuffers and the delay ring -----------------------------------------------------------

glm::ivec2 VideoOutput::WantedFramebufferSize() const
{
    const glm::ivec2 r = Resolution.Value();
    if (Mapped.Value() || r.x < 32 || r.y < 32) return r;
    int shift = Environment && Environment->previewDownsampling ? Environment->previewDownsampling() : 0;
    shift = std::clamp(shift, 0, 8);
    return glm::ivec2(r.x >> shift, r.y >> shift);
}

void VideoOutput::EnsureFramebuffers()
{
    const glm::ivec2 want = WantedFramebufferSize();
    if (want.x < 1 || want.y < 1)
    {
        // A zero size has no framebuffer: renders do nothing and the window shows black.
        mMainFbo.reset();
        return;
    }
    const bool remade = !mMainFbo || mMainFbo->GetWidth() != want.x || mMainFbo->GetHeight() != want.y;
    // A refused size is asked again only once it changes: each try would log its refusal.
    if (remade && mMainFbo && want == mRefusedSize) return;
    if (remade)
    {
        const glm::ivec2 before = mMainFbo ? glm::ivec2(mMainFbo->GetWidth(), mMainFbo->GetHeight()) : glm::ivec2(0);
        // A size the GPU refuses (wider than its largest texture, or no memory left) keeps
        // the framebuffer the output has, or gives a new output the 1920 x 1080 stand-in: the
        // output never ends without a render target, and only a resize that was made is logged.
        // The one it has stays untouched, so what it shows is kept while the size is refused.
        GlFboRef made;
        if (!CreateFbo(want.x, want.y, made, 0))
        {
            mRefusedSize = want;
            if (!mMainFbo) CreateFbo(1920, 1080, mMainFbo, 0);
            return;
        }
        mRefusedSize = glm::ivec2(0);
        const CarriedPicture frozen = FrozenPicture();
        mMainFbo = std::move(made);
        LogRenderTargetResize(Name.Text(), before, want);
        if (!mRing.empty())
            RebuildDelayRing(frozen);
        else
            CarryInto(frozen, mMainFbo);  // shown from the main framebuffer: into the new one
        if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
        return;
    }
    if (!mRing.empty() && mRing.front() &&
        (mRing.front()->GetWidth() != Resolution.Value().x || mRing.front()->GetHeight() != Resolution.Value().y))
        RebuildDelayRing(FrozenPicture());
}

void VideoOutput::ClearDelayRing()
{
    mRing.clear();
    mRingFilled.clear();
    mRingFrames.clear();
}

VideoOutput::CarriedPicture VideoOutput::FrozenPicture()
{
    if (!Freeze.Value()) return {};
    return {GetDelayedTexture(), DelayedPictureFrame()};
}

bool VideoOutput::CarryInto(const CarriedPicture& carried, const GlFboRef& target)
{
    if (!carried.picture || !target) return false;
    DrawPictureInto(*carried.picture, *target);
    target->MarkOpaque();
    mLastComposite.clear();
    mHanded.reset();
    return true;
}

void VideoOutput::RebuildDelayRing(const CarriedPicture& carried)
{
    ClearDelayRing();
    mRingWrite = 0;
    // The slot read next (or the main framebuffer) takes the frozen picture.
    auto carry = [&] {
        if (!CarryInto(carried, RenderTarget())) return;
        if (mDelayFrames <= 0)
        {
            mMainFrame = carried.frame;
            return;
        }
        mRingFilled[mRingWrite] = true;
        mRingFrames[mRingWrite] = carried.frame;
    };
    if (mDelayFrames <= 0)
    {
        carry();
        return;
    }
    const glm::ivec2 size = Resolution.Value();
    mRing.resize(static_cast<size_t>(mDelayFrames) + 1);
    mRingFilled.assign(mRing.size(), false);
    mRingFrames.assign(mRing.size(), PictureFrame{});
    if (size.x < 1 || size.y < 1) return;
    for (GlFboRef& slot : mRing) CreateFbo(size.x, size.y, slot, 0);
    // Each slot is a picture of the output's full size: a long delay of a large output can take
    // much of the video memory, so the log says what was taken.
    const double perPixel = mRing.front() ? BytesPerPixel(mRing.front()->GetFormat().colourInternalFormat) : 4.0;
    const double mebibytes = perPixel * size.x * size.y * static_cast<double>(mRing.size()) / (1024.0 * 1024.0);
    LogMessage("Output", LogLevel_Warning, "\"%s\": delay ring of %d frames of %d x %d px made (about %.1f MiB of video memory)",
               Name.Text(), static_cast<int>(mRing.size()), size.x, size.y, mebibytes);
    carry();
}

void VideoOutput::SetDelayFrames(int32_t frames)
{
    const int32_t wanted = std::max(frames, 0);
    frames = ClampOutputDelay(frames);
    if (frames == mDelayFrames) return;
    // Said once, when the cut delay takes effect, not in every frame that asks for it.
    if (wanted > frames)
        LogMessage("Output", LogLevel_Warning, "\"%s\": a delay of %d frames is more than the %d an output keeps; %d are used",
                   Name.Text(), wanted, kMaxOutputDelayFrames, frames);
    const CarriedPicture frozen = FrozenPicture();
    mDelayFrames = frames;
    RebuildDelayRing(frozen);
}

GlFboRef VideoOutput::RenderTarget() const
{
    if (mDelayFrames <= 0) return mMainFbo;
    return mRingWrite < mRing.size() ? mRing[mRingWrite] : nullptr;
}

void VideoOutput::AdvanceRing()
{
    if (mDelayFrames <= 0 || mRing.empty()) return;
    mRingFilled[mRingWrite] = true;
    mRingFrames[mRingWrite] = CurrentPictureFrame();
    mRingWrite = (mRingWrite + 1) % static_cast<uint32_t>(mRing.size());
}

VideoOutput::PictureFrame VideoOutput::CurrentPictureFrame() const
{
    return {ApplicationFrameNumber(), Environment && Environment->frameFromSession && Environment->frameFromSession()};
}

VideoOutput::PictureFrame VideoOutput::DelayedPictureFrame() const
{
    if (mDelayFrames <= 0) return mMainFrame;
    if (mRingFrames.empty()) return {};
    return mRingFrames[mRingWrite % static_cast<uint32_t>(mRingFrames.size())];
}

NodeTextureRef VideoOutput::GetDelayedTexture()
{
    if (mDelayFrames <= 0 && mHanded) return mHanded;
    if (mDelayFrames <= 0) return mMainFbo ? NodeTexture::OfFramebuffer(mMainFbo) : nullptr;
    if (mRing.empty()) return nullptr;
    // After the render the write index points at the oldest of the D + 1 pictures, the one
    // rendered exactly D frames before the newest. Until the ring has filled up that slot
    // holds nothing worth showing.
    const uint32_t slot = mRingWrite % static_cast<uint32_t>(mRing.size());
    if (!mRing[slot] || !mRingFilled[slot]) return nullptr;
    return NodeTexture::OfFramebuffer(mRing[slot]);
}

// ---- renders ---------------------------------------------------------------------------------

void VideoOutput::RenderContent()
{
    // A frozen output keeps its last picture, and its ring stands still. A picture it handed
    // on belongs to another object and goes on changing: it is drawn into the output's own
    // framebuffer once, and that stays.
    if (Freeze.Value())
    {
        if (mHanded) KeepHandedPicture();
        return;
    }
    if (mDelayFrames <= 0) mMainFrame = CurrentPictureFrame();
    const GlFboRef budgetTarget = RenderTarget();
    FrameBudgetPass pass(budgetTarget ? budgetTarget->GetWidth() : 0, budgetTarget ? budgetTarget->GetHeight() : 0,
                         "Output \"%s\"", Name.Text());
    if (Override.Value() == 0)
    {
        // A composite kept as it was, or handed on, draws nothing.
        if (!RenderBlocks()) pass.SetDrawnPixels(0.0);
        return;
    }
    mHanded.reset();
    GlFboRef target = RenderTarget();
    if (target)
    {
        if (Override.Value() == 6)
        {
            SavedTarget saved;
            target->Bind();
            glViewport(0, 0, target->GetWidth(), target->GetHeight());
            const glm::vec3 c = Color.Value();
            glClearColor(c.r, c.g, c.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            target->MarkOpaque();
        }
        else if (OverrideFrame)
        {
            if (OverrideFrame->Render(glm::ivec2(target->GetWidth(), target->GetHeight()), target))
                MakeAlphaOpaque(*target);
        }
    }
    AdvanceRing();
}

void VideoOutput::MakeAlphaOpaque(const GlFbo& target)
{
    // An override picture is drawn premultiplied over transparent black: its colour is already
    // what it shows over the output's black ground, so only the alpha is set to that ground's.
    SavedTarget saved;
    target.Bind();
    glViewport(0, 0, target.GetWidth(), target.GetHeight());
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    target.MarkOpaque();
}

NodeTextureRef VideoOutput::PlainCopyPicture(const GlFbo& target) const
{
    if (vxplatform::RedrawAllRequested() || mDelayFrames > 0 || RenderOverlay.Value()) return nullptr;
    const float master = Environment ? Environment->masterOpacity : 1.0f;
    if (Fade.Value() != 1.0f || master != 1.0f || target.GetWidth() != Resolution.Value().x ||
        target.GetHeight() != Resolution.Value().y)
        return nullptr;
    NodeTextureRef found;
    for (OutputContentArea* block : Blocks)
    {
        if (IsBlockSourceDisabled(*block)) continue;
        if (block->Layout) return nullptr;
        NodeTextureRef picture = block->GetTexture();
        if (!picture) continue;
        if (found) return nullptr;  // two pictures make a composite
        const int rot = block->DrawnTurnDegrees();
        if (rot != 0 || block->FlipH.Value() || block->FlipV.Value() || block->UlDock.Value() != glm::ivec2(0) ||
            block->Resolution.Value() != Resolution.Value() || BlockSourceOpacity(*block) != 1.0f)
            return nullptr;
        found = std::move(picture);
    }
    // Laid at full opacity over opaque black, an opaque picture of the target's size and
    // format gives its own pixels.
    if (!found || found->GetWidth() != target.GetWidth() || found->GetHeight() != target.GetHeight() ||
        !found->KnownOpaque() || !CopyKeepsEveryValue(found->GetInternalFormat(), target.GetFormat().colourInternalFormat))
        return nullptr;
    return found;
}

void VideoOutput::KeepHandedPicture()
{
    const NodeTextureRef picture = std::exchange(mHanded, nullptr);
    mLastComposite.clear();
    if (mMainFbo && picture) DrawPictureInto(*picture, *mMainFbo);
}

void VideoOutput::DrawPictureInto(const NodeTexture& picture, const GlFbo& target)
{
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    if (!program) return;
    // The copy runs in the middle of the frame: the target, blending and the program go back
    // as they were for whatever draws after it.
    SavedTarget savedTarget;
    ScopedGlDrawState saved;
    glmat::ScopedMatrices matrices;
    target.Bind();
    SetTargetViewport(target.GetWidth(), target.GetHeight());
    glDisable(GL_BLEND);
    program->Bind();
    program->Uniform("tex0", 0);
    program->Uniform("uMultipliers", glm::vec4(1.0f));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", false);
    BindTexture2D(picture.GetId(), 0);
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, static_cast<float>(target.GetWidth()), static_cast<float>(target.GetHeight())});
}

bool VideoOutput::RenderBlocks()
{
    GlFboRef target = RenderTarget();
    if (!target) return false;
    if (NodeTextureRef picture = PlainCopyPicture(*target))
    {
        // The composite would be the picture itself: readers are given it instead. Any other
        // block, place, turn, fade or overlay draws again in the frame it comes.
        mHanded = std::move(picture);
        mLastComposite.clear();
        AdvanceRing();
        return false;
    }
    mHanded.reset();
    const float master = Environment ? Environment->masterOpacity : 1.0f;
    // The inputs of this composite, in the order the blocks are drawn. A block with a layout,
    // a picture of unknown content, or the information overlay is drawn every frame.
    std::vector<double> inputs{static_cast<double>(target->GetId()), static_cast<double>(target->Generation()),
                               static_cast<double>(Resolution.Value().x), Fade.Value(), master};
    bool keepable = !RenderOverlay.Value();
    for (OutputContentArea* block : Blocks)
    {
        if (!keepable) break;
        if (IsBlockSourceDisabled(*block)) continue;
        if (block->Layout)
        {
            keepable = false;
            break;
        }
        const NodeTextureRef picture = block->GetTexture();
        if (!picture) continue;
        if (picture->ContentGeneration() == 0) keepable = false;
        inputs.insert(inputs.end(), {static_cast<double>(picture->GetId()), static_cast<double>(picture->ContentGeneration()),
                                     block->Rot.Value(), static_cast<double>(block->FlipH.Value()),
                                     static_cast<double>(block->FlipV.Value()), static_cast<double>(block->UlDock.Value().x),
                                     static_cast<double>(block->UlDock.Value().y),
                                     static_cast<double>(block->Resolution.Value().x),
                                     static_cast<double>(block->Resolution.Value().y), BlockSourceOpacity(*block)});
    }
    if (keepable && inputs == mLastComposite)
    {
        AdvanceRing();
        return false;
    }
    {
        SavedTarget saved;
        glmat::ScopedMatrices matrices;
        target->Bind();
        SetTargetViewport(target->GetWidth(), target->GetHeight());
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GLboolean blendWas = glIsEnabled(GL_BLEND);
        glEnable(GL_BLEND);
        // A block's colour is laid over what lies below by its alpha (fade x master x the
        // content's opacity x the picture's own alpha); the composite's alpha stays the opaque
        // ground's 1. Blended into the alpha too, a faded composite would be darkened again by
        // every reader that lays it down (the window, the maps' preview, "Get texture").
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);

        GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
        const float ownerWidth = std::trunc(static_cast<float>(Resolution.Value().x));
        const float s = ownerWidth > 0.0f ? static_cast<float>(target->GetWidth()) / ownerWidth : 1.0f;
        for (OutputContentArea* block : Blocks)
        {
            if (!program) break;
            if (IsBlockSourceDisabled(*block)) continue;
            // A block with a layout runs its program on its input area's picture first.
            if (block->Layout) EvaluateAreaLayout(*block, block->InputArea ? block->InputArea->GetTexture() : nullptr);
            NodeTextureRef picture = block->GetTexture();
            if (!picture) continue;
            DrawPlacedArea(*program, *block, *picture, s, Fade.Value() * master * BlockSourceOpacity(*block));
        }
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (!blendWas) glDisable(GL_BLEND);
    }
    if (RenderOverlay.Value()) BuildInfoText(target);
    // Every pixel's alpha is the ground's 1 (the overlay is laid premultiplied over it).
    target->MarkOpaque();
    mLastComposite.clear();
    if (keepable)
    {
        // Kept with the target's generation after this draw, so that any other write into it
        // makes the next frame draw again.
        mLastComposite = std::move(inputs);
        mLastComposite[1] = static_cast<double>(target->Generation());
    }
    AdvanceRing();
    return true;
}

std::vector<std::string> VideoOutput::InfoTextEntries() const
{
    std::vector<std::string> entries;
    char text[2048];
    const float fps = Environment && Environment->host ? Environment->host->MeasuredFps() : 0.0f;
    std::snprintf(text, sizeof(text),
                  "Output name: %s\nResolution: %d x %d px @ %d,%d\nDisplay refresh rate: %dHz\nApplication FPS: "
                  "%.2f\nVSync: %s\nFocus: %s\n",
                  Name.Text(), Resolution.Value().x, Resolution.Value().y, Position.Value().x, Position.Value().y,
                  DisplayRefreshRate, static_cast<double>(fps), VSyncState != 0 ? "On" : "Off",
                  FocusState == 1 ? "On" : "Off");
    entries.emplace_back(text);
    if (Environment && Environment->clusterEnabled && Environment->clusterEnabled())
    {
        MachineEntry* local = GetLocalMachine();
        static const char* const kRoles[] = {"Primary", "Secondary", "Backup", "Editor"};
        const int32_t role = local ? local->NodeRole() : MachineRole_Primary;
        const bool vorsync = Environment->vorsyncSessionActive && Environment->vorsyncSessionActive();
        std::snprintf(text, sizeof(text), "Vornet: Enabled\nServer: %s (%s)\nRole: %s\nVorsync: %s\n",
                      local ? local->Name().c_str() : "", local ? local->DataAddr().c_str() : "",
                      role >= 0 && role < 4 ? kRoles[role] : "", vorsync ? "Enabled" : "Not enabled");
        entries.emplace_back(text);
    }
    return entries;
}

void VideoOutput::BuildInfoText(const GlFboRef& target)
{
    if (!target) return;
    std::vector<std::string> lines = InfoTextEntries();
    SavedTarget saved;
    target->Bind();
    SetTargetViewport(target->GetWidth(), target->GetHeight());
    GLboolean blendWas = glIsEnabled(GL_BLEND);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    DrawStatsOverlay(target->GetWidth(), target->GetHeight(), 0.0f, 0.0f, lines);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!blendWas) glDisable(GL_BLEND);
}

// ---- menu actions ----------------------------------------------------------------------------

void VideoOutput::Unmap()
{
    SetRecordedOrSilently(Owner, static_cast<MachineEntry*>(nullptr));
    SetRecordedOrSilently(Mapped, false);
    MarkModified(Environment);
}

void VideoOutput::AddBlocks(std::vector<InputContentArea*>& inputAreas, glm::vec2 position, bool place)
{
    for (InputContentArea* input : inputAreas)
    {
        if (!input) continue;
        if (OutputContentArea* block = CreateOutputArea(input, position, place))
        {
            AddArea(block);
            RelabelAreas();
        }
    }
    inputAreas.clear();
}

std::string VideoOutput::ExportFileName() const
{
    // The name comes from project files and peers' edits: only one plain component of it is
    // used, so that nothing is written outside the exports folder.
    std::string safe = SanitizeFileName(Name.Text(), '_');
    std::string out;
    for (char c : safe)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        out.push_back(u < 0x20 || c == '/' || c == '\\' ? '_' : c);
    }
    // Leading dots would make "." or ".." or a hidden file; leading and trailing blanks are lost.
    while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(out.begin());
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    if (out.size() > 100) out.resize(100);
    if (out.empty()) out = "output";
    return out;
}

bool VideoOutput::ExportPicture(std::filesystem::path* written)
{
    NodeTextureRef texture = GetDelayedTexture();
    if (!texture)
    {
        LogMessage("Output", LogLevel_Warning, "Couldn't export texture from \"%s\"", Name.Text());
        return false;
    }
    std::filesystem::path path;
    if (!ExportTextureAsPng(texture->View(), ExportFileName(), path)) return false;
    if (written) *written = path;
    ShellOpenPathOrNotify(path.parent_path());
    return true;
}

void VideoOutput::SetBoundRecorded(bool value) { SetRecordedOrSilently(Bound, value); }

void VideoOutput::MapToDisplay(MachineEntry* machine, glm::ivec2 topLeft, bool enable)
{
    UndoController* undo = GetUndoController();
    const bool own = undo && !undo->InTransaction();
    if (own) undo->BeginTransaction("");
    if (Bound.Value())
    {
        CloseWindow(true);
        SetBoundRecorded(false);
        FramesDrawn = 0;
    }
    if (Mapped.Value()) Unmap();
    SetRecordedOrSilently(Owner, machine ? machine : GetLocalMachine());
    SetRecordedOrSilently(Position, topLeft);
    SetRecordedOrSilently(Mapped, true);
    MarkModified(Environment);
    if (enable)
    {
        SetRecordedOrSilently(Bound, true);
        RequestOpenWindow = true;
    }
    if (own) undo->EndTransaction(true);
    if (enable)
        LogMessage("Video output", LogLevel_Info, "\"%s\" mapped to %d x %d and enabled", Name.Text(), topLeft.x,
                   topLeft.y);
    else
        LogMessage("Video output", LogLevel_Info, "\"%s\" mapped to %d x %d", Name.Text(), topLeft.x, topLeft.y);
}

void VideoOutput::Disable(bool unmap)
{
    UndoController* undo = GetUndoController();
    const bool own = undo && !undo->InTransaction();
    if (own) undo->BeginTransaction("");
    CloseWindow(true);
    SetBoundRecorded(false);
    FramesDrawn = 0;
    if (unmap) Unmap();
    if (own) undo->EndTransaction(true);
    LogMessage("Video output", LogLevel_Info, unmap ? "\"%s\" disabled and unmapped" : "\"%s\" disabled",
               Name.Text());
}

void VideoOutput::RequestSwitch(bool on)
{
    if (on)
    {
        if (!Bound.Value() && !RequestOpenWindow && Mapped.Value()) RequestOpenWindow = true;
    }
    else if (Bound.Value())
    {
        RequestCloseWindow = true;
    }
}

void VideoOutput::Enable()
{
    UndoController* undo = GetUndoController();
    const bool own = undo && !undo->InTransaction();
    if (own) undo->BeginTransaction("");
    CreateWindow();
    SetRecordedOrSilently(Bound, true);
    RequestOverrideReset = true;
    FramesDrawn = 0;
    ReleaseAllCanvasResources();
    if (own) undo->EndTransaction(true);
    LogMessage("Video output", LogLevel_Info, "\"%s\" enabled", Name.Text());
}

float UnitLevelProperty::Held(float value) const
{
    if (std::isnan(value)) return current;
    return std::clamp(value, 0.0f, 1.0f);
}

bool UnitLevelProperty::DeserializeChange(const JsonValue& json, bool usePrevious)
{
    const float before = current;
    if (!ReadSide(json, usePrevious)) return false;
    current = std::isnan(current) ? before : std::clamp(current, 0.0f, 1.0f);
    CallChange(nullptr, PropFlag_FromRecord);
    previous = committed = current;
    return true;
}

bool UnitLevelProperty::ReadAndCommit(const JsonValue& json, bool usePrevious)
{
    const float before = current;
    if (!ReadSide(json, usePrevious)) return false;
    current = std::isnan(current) ? before : std::clamp(current, 0.0f, 1.0f);
    Commit(PropFlag_Edit);
    return true;
}
