/*
 * Takes one component instance from load to running frames. Load creates the instance and requests
 * its configure and load; the callbacks then record results under the lock, and Update turns those
 * records into renderer work. Once Update returns true the caller may set links, read links and
 * call StartFrame, whose pending mark keeps Update at false until the runtime reports the frame
 * finished. A layout change rebuilds the renderer's image lists together with the map from output
 * identifier to image index, and later texture changes are resolved through that map.
 */
#include "render/touchengine/TOXPlayer.h"

#include <chrono>

using namespace vxte;

namespace
{
// The info pointer is the player that Load passed to TEInstanceCreate, so the player has to
// outlive the instance; the destructor releases the instance first for that reason.
void EventCallback(TEInstance*, TEEvent event, TEResult result, int64_t, int32_t, void* info)
{
    static_cast<TOXPlayer*>(info)->OnEvent(event, result);
}

void LinkCallback(TEInstance* instance, TELinkEvent event, const char* identifier, void* info)
{
    static_cast<TOXPlayer*>(info)->OnLinkEvent(instance, event, identifier);
}

// Nanoseconds from a clock that never runs backwards, so the difference of two readings in
// StartFrame cannot be negative. The unit has to agree with counterFrequency there.
int64_t CounterNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The four colour pairs of the placeholder inputs (BGRA), one pair per input in turn.
constexpr uint8_t kPlaceholderPairs[4][2][4] = {
    {{40, 40, 200, 255}, {200, 200, 40, 255}},
    {{40, 200, 40, 255}, {200, 40, 200, 255}},
    {{200, 40, 40, 255}, {40, 200, 200, 255}},
    {{128, 128, 128, 255}, {255, 255, 255, 255}},
};

// A 256 x 256 gradient between the pair's two colours, left to right.
std::vector<uint8_t> PlaceholderPixels(size_t pair)
{
    std::vector<uint8_t> pixels(256 * 256 * 4);
    // The pair number wraps, so a fifth input (4) gets the first pair again.
    const auto& colours = kPlaceholderPairs[pair % 4];
    // The two weights add up to 255, so column 0 is exactly the first colour and column 255
    // exactly the second. In pair 0, the first byte at x = 51 is (40 * 204 + 200 * 51) / 255 = 72.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 4; ++c)
                pixels[static_cast<size_t>((y * 256 + x) * 4 + c)] =
                    static_cast<uint8_t>((colours[0][c] * (255 - x) + colours[1][c] * x) / 255);
    return pixels;
}

// Chooses the pin data type from the link's type and value count, where 0 means that the link gets
// no pin. A float buffer of 3 values gives 13 with the flag set, one of 9 gives 81, and one of 5
// falls back to 1.
int32_t PinTypeOfLink(const TELinkInfo& info, int32_t& bufferFlag)
{
    bufferFlag = 0;
    auto byCount = [&](int32_t one) {
        switch (info.count)
        {
        case 1: return one;
        case 2: return 11;
        case 3: return 13;
        case 4: return 6;
        default: return 1;
        }
    };
    switch (info.type)
    {
    case TELinkTypeBoolean: return 3;
    case TELinkTypeDouble: return byCount(1);
    // Two integers become 21, but three or more have no integer type to go to and become 1.
    case TELinkTypeInt: return info.count == 1 ? 2 : info.count == 2 ? 21 : 1;
    case TELinkTypeString: return 4;
    case TELinkTypeTexture: return 7;
    case TELinkTypeFloatBuffer:
        bufferFlag = 1;
        return info.count == 9 ? 81 : byCount(1);
    default: return 0;  // skipped
    }
}
}  // namespace

TOXPlayer::~TOXPlayer() { ReleaseInstance(); }

bool TOXPlayer::EnsureRenderer()
{
    if (!renderer) renderer = std::make_unique<OpenGLRenderer>();
    return true;
}

// Each step runs only if the one before it succeeded, so result holds the first failure. An
// instance that was created before a later step failed stays in place until the next Load or
// ReleaseInstance.
bool TOXPlayer::Load(const std::filesystem::path& path)
{
    EnsureRenderer();
    // The main window's handle is the window system's business here; the renderer works on
    // the OpenGL context current on this thread.
    if (!renderer->Setup(nullptr)) return false;
    renderer->Resize(640, 480);
    const std::string utf8 = path.string();
    // An empty path is turned down before the running instance is released and its flags are
    // cleared.
    if (utf8.empty()) return false;

    // The old instance goes before the flags are reset, so none of its late callbacks can set one
    // again afterwards. The lock is not held here because a callback still running needs it to
    // finish.
    TERelease_(instance);
    {
        std::lock_guard<std::mutex> hold(lock);
        configureFailed = configureEvent = loaded = framePending = linksChanged = false;
        configureError.clear();
        changedTextureOutputs.clear();
    }
    TEResult result = TEInstanceCreate(&EventCallback, &LinkCallback, this, &instance);
    if (result == TEResultSuccess) result = TEInstanceAssociateGraphicsContext(instance, renderer->GetGraphicsContext());
    if (result == TEResultSuccess) result = TEInstanceConfigure(instance, utf8.c_str(), 0);
    if (result == TEResultSuccess) result = TEInstanceSetFrameRate(instance, 60, 1);
    if (result == TEResultSuccess) result = TEInstanceLoad(instance);
    if (result == TEResultSuccess) result = TEInstanceResume(instance);
    return result == TEResultSuccess;
}

bool TOXPlayer::ReleaseInstance()
{
    // The instance goes first: its last callback has finished once the release returns.
    TERelease_(instance);
    // Stop and the renderer's destructor delete OpenGL objects, so the context has to be current
    // on the calling thread.
    if (renderer)
    {
        renderer->Stop();
        renderer.reset();
    }
    // Only the running state is cleared; a configure failure and its text can still be read until
    // the next Load.
    std::lock_guard<std::mutex> hold(lock);
    loaded = false;
    framePending = false;
    return true;
}

bool TOXPlayer::IsLoaded()
{
    std::lock_guard<std::mutex> hold(lock);
    return instance && loaded;
}

bool TOXPlayer::ConfigureFailed()
{
    std::lock_guard<std::mutex> hold(lock);
    return configureFailed;
}

std::string TOXPlayer::ConfigureError()
{
    std::lock_guard<std::mutex> hold(lock);
    return configureError;
}

// Only records what happened. The follow-up to a configure needs the renderer, which belongs to
// the main thread, so Update does it.
void TOXPlayer::OnEvent(TEEvent event, TEResult result)
{
    std::lock_guard<std::mutex> hold(lock);
    switch (event)
    {
    case TEEventInstanceDidConfigure:
        // A notice of a configure still under way says nothing of its outcome.
        if (result == TEResultCancelled) return;
        // Flag and result are written under one lock, so Update cannot see the flag with an older
        // result.
        configureEvent = true;
        configureResult = result;
        break;
    case TEEventInstanceDidLoad: loaded = true; break;
    // The mark is cleared whatever the result, so a frame that went wrong does not hold up the
    // next one.
    case TEEventFrameDidFinish: framePending = false; break;
    default: break;
    }
}

void TOXPlayer::OnLinkEvent(TEInstance* source, TELinkEvent event, const char* identifier)
{
    if (event == TELinkEventLayoutDidChange)
    {
        std::lock_guard<std::mutex> hold(lock);
        linksChanged = true;
        return;
    }
    if (event != TELinkEventValueDidChange || !identifier) return;
    // The runtime keeps the instance alive while it calls back.
    TELinkInfo* info = nullptr;
    // The lookup goes through source and not the member, which the main thread may be writing
    // without the lock. It also runs before the lock is taken, so no runtime call is made while
    // holding it.
    if (!source || TEInstanceLinkGetInfo(source, identifier, &info) != TEResultSuccess || !info) return;
    const bool textureOutput = info->scope == TEScopeOutput && info->type == TELinkTypeTexture;
    TERelease_(info);
    if (!textureOutput) return;
    std::lock_guard<std::mutex> hold(lock);
    // Repeated changes add repeated entries; the later ones merely make Update fetch the current
    // value again.
    changedTextureOutputs.emplace_back(identifier);
}

bool TOXPlayer::Update()
{
    bool configured, isLoaded, changed = false, pending = false;
    TEResult result;
    {
        std::lock_guard<std::mutex> hold(lock);
        configured = configureEvent;
        configureEvent = false;
        result = configureResult;
        isLoaded = loaded;
        // A layout change reported before the load has finished stays marked, so the first Update
        // after the load still rebuilds the images.
        if (isLoaded)
        {
            changed = linksChanged;
            linksChanged = false;
            pending = framePending;
        }
    }
    if (!instance || !renderer) return false;
    if (configured)
    {
        std::string error;
        bool failed = false;
        // Only error severity counts as a failure; a result that is a mere warning goes on to the
        // renderer's own check.
        if (TEResultGetSeverity(result) == TESeverityError)
        {
            failed = true;
            const char* description = TEResultGetDescription(result);
            error = std::string("There was an error configuring TouchEngine: ") +
                    (description ? description : std::to_string(result));
        }
        else
            failed = !renderer->Configure(instance, error);
        // The lock is taken again just to store the outcome, after the calls into the renderer and
        // the runtime are done.
        std::lock_guard<std::mutex> hold(lock);
        configureFailed = failed;
        configureError = failed ? error : std::string();
    }
    // A failure lasts: Update keeps returning false until another configure event succeeds or Load
    // clears it.
    if (ConfigureFailed()) return false;
    // This has to come before the pending test below. linksChanged was already cleared above, so
    // returning first would lose the layout change.
    if (changed) RebuildImages();
    if (!isLoaded || pending) return false;
    // In a round that rebuilt the images, queued texture names stay queued, and the next Update
    // that gets this far resolves them through the new map.
    if (!changed)
    {
        std::vector<std::string> textures;
        {
            std::lock_guard<std::mutex> hold(lock);
            // Swapping empties the shared list under the lock, so the slower texture fetches can
            // run without it.
            textures.swap(changedTextureOutputs);
        }
        for (const std::string& identifier : textures)
        {
            // An identifier the layout does not know (a change announced before a layout
            // change) belongs to no image.
            auto found = outputTextureIndex.find(identifier);
            if (found == outputTextureIndex.end()) continue;
            renderer->SetOutputImage(instance, found->second, identifier);
        }
    }
    return true;
}

// Builds both image lists anew from the links of each group. The map and the renderer's output
// list are cleared together because the map's values are positions in that list.
void TOXPlayer::RebuildImages()
{
    renderer->ClearInputImages();
    renderer->ClearOutputImages();
    outputTextureIndex.clear();
    size_t outputCount = 0;
    for (TEScope scope : {TEScopeInput, TEScopeOutput})
    {
        TEStringArray* groups = nullptr;
        if (TEInstanceGetLinkGroups(instance, scope, &groups) != TEResultSuccess || !groups) continue;
        for (const std::string& group : groups->strings)
        {
            TEStringArray* children = nullptr;
            if (TEInstanceLinkGetChildren(instance, group.c_str(), &children) != TEResultSuccess || !children) continue;
            for (const std::string& child : children->strings)
            {
                TELinkInfo* info = nullptr;
                if (TEInstanceLinkGetInfo(instance, child.c_str(), &info) != TEResultSuccess || !info) continue;
                if (info->type == TELinkTypeTexture)
                {
                    if (scope == TEScopeOutput)
                    {
                        renderer->AddOutputImage();
                        // Only texture outputs are counted, in the same order as the
                        // AddOutputImage calls. With a float link between two textures, the
                        // textures still get 0 and 1.
                        outputTextureIndex[child] = outputCount++;
                    }
                    else
                    {
                        const std::vector<uint8_t> pixels = PlaceholderPixels(renderer->GetInputImageCount());
                        // 1024 is the row size in bytes, 256 pixels of 4 bytes; AddInputImage
                        // throws on any other row size for this width.
                        renderer->AddInputImage(pixels.data(), 1024, 256, 256);
                    }
                }
                TERelease_(info);
            }
            TERelease_(children);
        }
        TERelease_(groups);
    }
    renderer->EndImageLayout();
}

// Appends to entries without clearing it, so a caller that refills a list empties it first.
bool TOXPlayer::GetLinks(int scope, std::vector<ToxLinkEntry>& entries)
{
    if (!instance) return false;
    TEStringArray* groups = nullptr;
    if (TEInstanceGetLinkGroups(instance, scope == 0 ? TEScopeInput : TEScopeOutput, &groups) != TEResultSuccess ||
        !groups)
        return false;
    for (const std::string& group : groups->strings)
    {
        // The header goes in before the children are asked for, so a group whose children cannot
        // be listed still shows its name.
        entries.push_back({group, 22, 0});
        TEStringArray* children = nullptr;
        if (TEInstanceLinkGetChildren(instance, group.c_str(), &children) != TEResultSuccess || !children) continue;
        for (const std::string& child : children->strings)
        {
            TELinkInfo* info = nullptr;
            if (TEInstanceLinkGetInfo(instance, child.c_str(), &info) != TEResultSuccess || !info) continue;
            ToxLinkEntry entry{child, 0, 0};
            entry.dataType = PinTypeOfLink(*info, entry.bufferFlag);
            if (entry.dataType != 0) entries.push_back(entry);
            TERelease_(info);
        }
        TERelease_(children);
    }
    TERelease_(groups);
    return true;
}

// Widens the floats because the runtime call takes doubles. values must hold at least count
// floats; a count of 0 or less is refused before the range is built.
bool TOXPlayer::SetDoubleValues(const std::string& identifier, const float* values, int count)
{
    if (!instance || count <= 0) return false;
    std::vector<double> doubles(values, values + count);
    return TEInstanceLinkSetDoubleValue(instance, identifier.c_str(), doubles.data(), count) == TEResultSuccess;
}

// Appends the channels one after another, so two channels with an expectedCount of 3 add six
// floats. True means that a buffer was read; if its value count differs from expectedCount, out
// stays as it was.
bool TOXPlayer::GetFloatBufferValue(const std::string& identifier, std::vector<float>& out, TELinkValue which,
                                    int expectedCount)
{
    if (!instance) return false;
    TEFloatBuffer* buffer = nullptr;
    const bool read =
        TEInstanceLinkGetFloatBufferValue(instance, identifier.c_str(), which, &buffer) == TEResultSuccess && buffer;
    if (read && !buffer->channels.empty() && buffer->valueCount == expectedCount)
        for (const std::vector<float>& channel : buffer->channels)
            out.insert(out.end(), channel.begin(), channel.begin() + std::min<size_t>(channel.size(), expectedCount));
    TERelease_(buffer);
    return read;
}

// Takes the first field only. True with an untouched out means that the value had no fields.
bool TOXPlayer::GetObjectValue(const std::string& identifier, std::string& out, TELinkValue which)
{
    if (!instance) return false;
    TEObjectValue* value = nullptr;
    const bool read = TEInstanceLinkGetObjectValue(instance, identifier.c_str(), which, &value) == TEResultSuccess && value;
    if (read && !value->fields.empty()) out = value->fields.front().c_str();
    TERelease_(value);
    return read;
}

TEResult TOXPlayer::StartFrame()
{
    if (!instance) return TEResultBadUsage;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Marked before the start call, because the finish event can arrive on another thread
        // before that call returns. Marking afterwards could overwrite it and leave Update waiting
        // for a frame already done.
        framePending = true;
    }
    const int64_t now = CounterNow();
    // The first frame fixes the origin, so it starts at time 0.
    if (firstFrameCounter < 0)
    {
        firstFrameCounter = now;
        counterFrequency = 1000000000;
    }
    const int64_t elapsed = now - firstFrameCounter;
    // Ticks to 1/6000 s without overflow for any run shorter than a few centuries.
    const int64_t time = elapsed / counterFrequency * 6000 + (elapsed % counterFrequency) * 6000 / counterFrequency;
    startResult = TEInstanceStartFrameAtTime(instance, time, 6000, false);
    if (startResult != TEResultSuccess)
    {
        std::lock_guard<std::mutex> hold(lock);
        framePending = false;
    }
    else
        frameTime += 1.0 / 480.0;
    return startResult;
}
