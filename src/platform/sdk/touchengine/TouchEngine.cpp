/*
 * Implements the TouchEngine calls with a small runtime inside the process. A component is a JSON
 * file of groups and links; each frame copies or draws the outputs from the links they name as
 * source, on the caller's thread, and the host hears of it through callbacks on one shared event
 * thread. Creation works only once the test runtime is switched on. The order is create,
 * configure, load, wait for the loaded event, then set inputs, start a frame and read outputs.
 * RuntimeLock guards the state, and a second lock keeps an instance alive during a callback.
 */
#include "platform/sdk/touchengine/TouchEngine.h"

#include "platform/OutsideJson.h"

#include <epoxy/gl.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace vxte
{
namespace
{
// Looked at only when an instance or a context is created; what already exists goes on working
// after a change.
std::atomic<bool> gTestRuntime{false};

// One lock over the reference counts and every instance's state; callbacks are never called
// while it is held.
std::mutex& RuntimeLock()
{
    // Not recursive: code that holds it must not call TERetain, TERelease or other functions here
    // that lock, and raises the reference count directly instead.
    static std::mutex lock;
    return lock;
}

// Changed and read under RuntimeLock. Instances that exist only to parse a file are not counted.
TestTouchEngineCounters gCounters;

// One record serves all link types. Booleans, integers and doubles live in the double vectors,
// strings in text, and float buffers in both buffer and current. For an output, source holds the
// id of the link it takes its value from.
struct Link
{
    std::string id;
    std::string group;
    TEScope scope = TEScopeInput;
    TELinkType type = TELinkTypeDouble;
    int32_t count = 1;
    int32_t channels = 1;
    std::vector<double> current, minimum, maximum, fallback;
    std::string text;
    std::vector<float> buffer;  // channels x count
    int32_t width = 64, height = 48;
    std::string source;
    TETexture* texture = nullptr;        // an input's texture value (retained)
    uint32_t glName = 0;                 // an output's texture (owned)
    TEOpenGLTexture* output = nullptr;   // the output's texture value (retained)
};

// The thread the runtime calls its hosts back on, shared by every instance.
class EventThread
{
public:
    // Run empties the queue before it returns, so items already posted are still handled. The join
    // happens without queueLock, which the worker needs in order to finish.
    ~EventThread()
    {
        {
            std::lock_guard<std::mutex> hold(queueLock);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable()) worker.join();
    }
    void Post(uint64_t instance, std::function<void(TEInstance*)> call)
    {
        {
            std::lock_guard<std::mutex> hold(queueLock);
            queue.push_back({instance, std::move(call)});
            // The thread starts with the first post, under queueLock, so two posts at once cannot
            // start two.
            if (!worker.joinable()) worker = std::thread([this] { Run(); });
        }
        wake.notify_all();
    }
    // Returns false on a timeout. The queue alone is not enough, as an item leaves it before its
    // callback runs. Called from inside a callback it can only time out, because busy stays true
    // until that callback returns.
    bool WaitIdle(int timeoutMs)
    {
        std::unique_lock<std::mutex> hold(queueLock);
        return idle.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return queue.empty() && !busy; });
    }
    // Held while a callback runs, so that an instance going away waits for its last one.
    std::mutex deliveryLock;

private:
    struct Item
    {
        // The serial stands in place of a pointer, so an item may outlive its instance: the lookup
        // then finds nothing and the item is dropped.
        uint64_t instance;
        std::function<void(TEInstance*)> call;
    };
    void Run();

    std::mutex queueLock;
    std::condition_variable wake, idle;
    std::deque<Item> queue;
    bool busy = false;
    bool stopping = false;
    std::thread worker;
};

EventThread& Events()
{
    static EventThread thread;
    return thread;
}

// Holds plain pointers without retaining them, guarded by RuntimeLock. TERelease removes an entry
// before the instance is deleted.
std::map<uint64_t, TEInstance*>& LiveInstances()
{
    static std::map<uint64_t, TEInstance*> instances;
    return instances;
}
}  // namespace

// A handle with nothing but the reference count of its base; the drawing uses whichever context is
// current.
struct TEOpenGLContext : TEObject
{
};

struct TEInstance : TEObject
{
    ~TEInstance() override;
    // Given once at creation and not used again, so a late event cannot reach a newer instance at
    // the same address.
    uint64_t serial = 0;
    TEInstanceEventCallback eventCallback = nullptr;
    TEInstanceLinkCallback linkCallback = nullptr;
    void* info = nullptr;
    TEOpenGLContext* context = nullptr;
    std::string path;
    // The verdict of TEInstanceConfigure on the file, kept until TEInstanceLoad reports it as an
    // event.
    TEResult componentResult = TEResultSuccess;
    bool configured = false;
    // Set on the event thread just before the loaded event and cleared by a new configure; without
    // it no frame starts.
    bool loaded = false;
    // Index 0 holds the input groups and index 1 the output groups, in file order.
    std::vector<std::string> groups[2];
    std::vector<Link> links;
    // Index 0 is for drawing and index 1 for reading; the pair is made with the first texture
    // output and shared by them all.
    uint32_t framebuffers[2] = {0, 0};

    // Returns null for a null or unknown id. Links with an empty id are not stored, so an output
    // without a source finds nothing. The pointer holds only until the link list is replaced, so
    // use it under RuntimeLock.
    Link* Find(const char* identifier)
    {
        if (!identifier) return nullptr;
        for (Link& link : links)
            if (link.id == identifier) return &link;
        return nullptr;
    }
    bool IsGroup(const char* identifier) const
    {
        for (const auto& scope : groups)
            if (identifier && std::find(scope.begin(), scope.end(), identifier) != scope.end()) return true;
        return false;
    }
};

namespace
{
void EventThread::Run()
{
    std::unique_lock<std::mutex> hold(queueLock);
    for (;;)
    {
        // Stopping ends the wait, but the thread returns only once the queue is empty as well.
        wake.wait(hold, [this] { return stopping || !queue.empty(); });
        if (queue.empty())
        {
            if (stopping) return;
            continue;
        }
        Item item = std::move(queue.front());
        queue.pop_front();
        // Set under the same lock as the pop, so WaitIdle cannot see an empty queue while this
        // item is still to run.
        busy = true;
        // Callbacks run without queueLock, so they can cause new events to be posted.
        hold.unlock();
        {
            // Taken before the lookup. TERelease first removes the serial and then waits for this
            // lock, so either the lookup fails or the instance lives until the callback returns.
            // The last reference must therefore not be released inside a callback, where the
            // thread would wait for itself.
            std::lock_guard<std::mutex> delivering(deliveryLock);
            TEInstance* instance = nullptr;
            {
                std::lock_guard<std::mutex> runtime(RuntimeLock());
                auto found = LiveInstances().find(item.instance);
                if (found != LiveInstances().end()) instance = found->second;
            }
            // RuntimeLock is free again at this point, which lets a callback use the functions
            // that take it.
            if (instance) item.call(instance);
        }
        hold.lock();
        busy = false;
        if (queue.empty()) idle.notify_all();
    }
}

// Only queues the event; the callback pointer and info are read at delivery, on the event thread.
// A host without a callback gets nothing.
void PostEvent(TEInstance* instance, TEEvent event, TEResult result)
{
    Events().Post(instance->serial, [event, result](TEInstance* target) {
        if (target->eventCallback) target->eventCallback(target, event, result, 0, 6000, target->info);
    });
}

// The identifier is copied into the queued call. The host gets a pointer into that copy, valid
// only during the callback.
void PostLinkEvent(TEInstance* instance, TELinkEvent event, const std::string& identifier)
{
    Events().Post(instance->serial, [event, identifier](TEInstance* target) {
        if (target->linkCallback) target->linkCallback(target, event, identifier.c_str(), target->info);
    });
}

// An unknown name gives the group type, which ReadComponent takes as the sign to skip the link.
TELinkType TypeOfName(const std::string& name)
{
    if (name == "bool") return TELinkTypeBoolean;
    if (name == "double") return TELinkTypeDouble;
    if (name == "int") return TELinkTypeInt;
    if (name == "string") return TELinkTypeString;
    if (name == "texture") return TELinkTypeTexture;
    if (name == "floatbuffer") return TELinkTypeFloatBuffer;
    return TELinkTypeGroup;
}

// The result has exactly count entries. Missing or non-numeric elements keep the fallback and
// surplus ones are ignored: count 3, fallback 0 and [5, "x"] give 5, 0, 0.
std::vector<double> NumbersOf(const rapidjson::Value& object, const char* key, size_t count, double fallback)
{
    std::vector<double> numbers(count, fallback);
    auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsArray()) return numbers;
    for (rapidjson::SizeType i = 0; i < member->value.Size() && i < count; ++i)
        if (member->value[i].IsNumber()) numbers[i] = member->value[i].GetDouble();
    return numbers;
}

// The component's links from its file; false (with the reason) for a file that is not one.
bool ReadComponent(const std::string& text, TEInstance& instance, std::string& reason)
{
    rapidjson::Document document;
    vxplatform::JsonParseFailure failure;
    if (!vxplatform::ParseOutsideJson(document, text, &failure))
    {
        reason = vxplatform::DescribeJsonFailure("component", failure);
        return false;
    }
    if (!document.IsObject())
    {
        reason = "component is not a JSON object";
        return false;
    }
    const char* scopes[2] = {"inputs", "outputs"};
    for (int scope = 0; scope < 2; ++scope)
    {
        auto groups = document.FindMember(scopes[scope]);
        // Either list may be missing; one that is present but not an array fails the whole file.
        if (groups == document.MemberEnd()) continue;
        if (!groups->value.IsArray())
        {
            reason = std::string("\"") + scopes[scope] + "\" is not a list";
            return false;
        }
        for (const auto& group : groups->value.GetArray())
        {
            if (!group.IsObject() || !group.HasMember("group") || !group["group"].IsString()) continue;
            const std::string groupId = group["group"].GetString();
            // One name, one thing: a group named like a group or a link read before it is passed over.
            if (groupId.empty() || instance.IsGroup(groupId.c_str()) || instance.Find(groupId.c_str())) continue;
            // Stored before its links are looked at, so a group without links is still listed.
            instance.groups[scope].push_back(groupId);
            auto members = group.FindMember("links");
            if (members == group.MemberEnd() || !members->value.IsArray()) continue;
            for (const auto& entry : members->value.GetArray())
            {
                if (!entry.IsObject() || !entry.HasMember("id") || !entry["id"].IsString()) continue;
                Link link;
                link.id = entry["id"].GetString();
                // Links and groups share one set of names, since TEInstanceLinkGetInfo looks an
                // identifier up in both. The first use of a name wins.
                if (link.id.empty() || instance.Find(link.id.c_str()) || instance.IsGroup(link.id.c_str())) continue;
                link.group = groupId;
                link.scope = scope == 0 ? TEScopeInput : TEScopeOutput;
                link.type = entry.HasMember("type") && entry["type"].IsString() ? TypeOfName(entry["type"].GetString())
                                                                                 : TELinkTypeGroup;
                if (link.type == TELinkTypeGroup) continue;  // a kind this runtime does not know
                // Clamped, so a count of 0 becomes 1 and 40 becomes 16. The vectors below thus
                // have at least one entry and a bounded size.
                if (entry.HasMember("count") && entry["count"].IsInt()) link.count = std::clamp(entry["count"].GetInt(), 1, 16);
                if (entry.HasMember("channels") && entry["channels"].IsInt())
                    link.channels = std::clamp(entry["channels"].GetInt(), 1, 8);
                // A float buffer of count 4 with 2 channels holds 8 values, one channel after the
                // other; another type with count 4 holds 4.
                const size_t values = static_cast<size_t>(link.count) *
                                      static_cast<size_t>(link.type == TELinkTypeFloatBuffer ? link.channels : 1);
                link.current = NumbersOf(entry, "value", values, 0.0);
                // The value in the file serves both as the starting value and as the default.
                link.fallback = link.current;
                link.minimum = NumbersOf(entry, "min", values, 0.0);
                link.maximum = NumbersOf(entry, "max", values, 1.0);
                if (link.type == TELinkTypeFloatBuffer)
                    link.buffer.assign(link.current.begin(), link.current.end());
                if (entry.HasMember("text") && entry["text"].IsString()) link.text = entry["text"].GetString();
                if (entry.HasMember("source") && entry["source"].IsString()) link.source = entry["source"].GetString();
                const std::vector<double> size = NumbersOf(entry, "size", 2, 0.0);
                // Both sides must lie in 1 to 4096, otherwise the pair is ignored and the link
                // keeps 64 x 48.
                if (size[0] >= 1 && size[0] <= 4096 && size[1] >= 1 && size[1] <= 4096)
                {
                    link.width = static_cast<int32_t>(size[0]);
                    link.height = static_cast<int32_t>(size[1]);
                }
                instance.links.push_back(std::move(link));
            }
        }
    }
    return true;
}

// Fills an output texture from its source: a colour input's value, or an input texture's
// picture. Runs on the host's thread with its OpenGL context current.
void RenderTextureOutput(TEInstance& instance, Link& output)
{
    // The texture is made with the first frame and reused afterwards, since a link's size does not
    // change once it is read.
    if (!output.glName)
    {
        glGenTextures(1, &output.glName);
        glBindTexture(GL_TEXTURE_2D, output.glName);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, output.width, output.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        // The value object that TEInstanceLinkGetTextureValue hands out; before the first frame
        // there is none.
        output.output = new TEOpenGLTexture();
        output.output->type = TETextureTypeOpenGL;
        output.output->name = output.glName;
        output.output->target = GL_TEXTURE_2D;
        output.output->internalFormat = GL_RGBA8;
        output.output->width = output.width;
        output.output->height = output.height;
        // The caller already holds RuntimeLock, so the counter is changed directly. TERelease
        // lowers it again.
        ++gCounters.texturesAlive;
    }
    if (!instance.framebuffers[0]) glGenFramebuffers(2, instance.framebuffers);
    // The framebuffers belong to the host's context, so its two bindings are noted here and put
    // back at the end.
    GLint drawWas = 0, readWas = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawWas);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readWas);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, instance.framebuffers[0]);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output.glName, 0);
    const Link* source = instance.Find(output.source.c_str());
    // Only an input link ever has its texture field set, so a source that names an output texture
    // counts as having no picture and leads to the clear below.
    auto* picture = source && source->type == TELinkTypeTexture ? dynamic_cast<TEOpenGLTexture*>(source->texture) : nullptr;
    if (picture && picture->name)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, instance.framebuffers[1]);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture->name, 0);
        // Stretches the whole picture over the whole output without keeping its proportions: 1920
        // x 1080 into 64 x 48 is squeezed to fit.
        glBlitFramebuffer(0, 0, picture->width, picture->height, 0, 0, output.width, output.height, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
        // Detached at once, so that the framebuffer does not go on referring to a texture the host
        // owns.
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    else
    {
        // Opaque black stands when there is no usable source. A double link with three values sets
        // red, green and blue and leaves alpha at 1.
        float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (source && source->type == TELinkTypeDouble)
            for (size_t i = 0; i < 4 && i < source->current.size(); ++i) colour[i] = static_cast<float>(source->current[i]);
        // A clear obeys the scissor box, so a host's scissor would leave part of the output
        // untouched. The setting is restored afterwards.
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        glClearBufferfv(GL_COLOR, 0, colour);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawWas));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readWas));
}
}  // namespace

namespace
{
// The values and pictures a list of links holds; on the host's thread, outside the lock.
void ReleaseLinks(std::vector<Link>& links)
{
    for (Link& link : links)
    {
        TERelease_(link.texture);
        TERelease_(link.output);
        // Needs the host's context current once a frame has drawn this output; before that there
        // is no name and no GL call.
        if (link.glName) glDeleteTextures(1, &link.glName);
        link.glName = 0;
    }
    links.clear();
}
}  // namespace

// Also runs for the temporary instances that parse a file. Those have drawn nothing, so they make
// no GL call; an instance that drew needs its context current here.
TEInstance::~TEInstance()
{
    ReleaseLinks(links);
    if (framebuffers[0]) glDeleteFramebuffers(2, framebuffers);
    TERelease_(context);
}

// Tells the host that its GL texture is no longer used. It runs on whichever thread drops the last
// reference, after TERelease has let go of RuntimeLock.
TEOpenGLTexture::~TEOpenGLTexture()
{
    if (release) release(name, TEObjectEventRelease, releaseInfo);
}

// A cancelled result is not an error; TEInstanceLoad sends one ahead of each real outcome.
TESeverity TEResultGetSeverity(TEResult result)
{
    if (result == TEResultSuccess || result == TEResultCancelled) return TESeverityNone;
    return TESeverityError;
}

// Gives null for results without a text, success among them, so callers must check before
// printing.
const char* TEResultGetDescription(TEResult result)
{
    switch (result)
    {
    case TEResultFileError: return "The component file could not be read";
    case TEResultComponentError: return "The component file does not describe a component";
    case TEResultNotAvailable: return kTouchEngineNotAvailable;
    default: return nullptr;
    }
}

void TERetain(TEObject* object)
{
    if (!object) return;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    ++object->references;
}

// The count reaches zero and the instance leaves the live list under one lock, so the event thread
// cannot pick it up in between. Null is accepted.
void TERelease(TEObject* object)
{
    if (!object) return;
    auto* instance = dynamic_cast<TEInstance*>(object);
    {
        std::lock_guard<std::mutex> hold(RuntimeLock());
        if (--object->references > 0) return;
        if (instance)
        {
            LiveInstances().erase(instance->serial);
            --gCounters.instancesAlive;
        }
        if (dynamic_cast<TEOpenGLTexture*>(object)) --gCounters.texturesAlive;
    }
    // A callback of the instance under way finishes before the instance goes.
    if (instance) std::lock_guard<std::mutex> waiting(Events().deliveryLock);
    // Deleted outside RuntimeLock, because destructors release further objects, which takes the
    // lock again, and may call back into the host.
    delete object;
}

// The instance and context types are defined in this source file alone, so hosts cannot convert
// the pointers to the base themselves. These overloads do it for them.
void TERetain(TEInstance* instance) { TERetain(static_cast<TEObject*>(instance)); }
void TERelease(TEInstance* instance) { TERelease(static_cast<TEObject*>(instance)); }
void TERetain(TEOpenGLContext* context) { TERetain(static_cast<TEObject*>(context)); }
void TERelease(TEOpenGLContext* context) { TERelease(static_cast<TEObject*>(context)); }

// Without the test runtime the call returns TEResultNotAvailable and leaves a null pointer in out.
// Either callback may be null, as delivery checks them.
TEResult TEInstanceCreate(TEInstanceEventCallback eventCallback, TEInstanceLinkCallback linkCallback, void* info,
                          TEInstance** out)
{
    if (!out) return TEResultBadUsage;
    *out = nullptr;
    if (!gTestRuntime) return TEResultNotAvailable;
    static uint64_t nextSerial = 1;
    auto* instance = new TEInstance();
    instance->eventCallback = eventCallback;
    instance->linkCallback = linkCallback;
    instance->info = info;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    // Serial and entry are made under the lock, before the caller sees the pointer, so an event
    // posted right afterwards finds its instance.
    instance->serial = nextSerial++;
    LiveInstances()[instance->serial] = instance;
    ++gCounters.instancesAlive;
    *out = instance;
    return TEResultSuccess;
}

// Conversion only: the reference count does not change.
TEObject* TEInstanceAsObject(TEInstance* instance) { return instance; }
TEObject* TEOpenGLContextAsObject(TEOpenGLContext* context) { return context; }

TEResult TEInstanceAssociateGraphicsContext(TEInstance* instance, TEOpenGLContext* context)
{
    if (!instance) return TEResultBadUsage;
    // The new context is retained before the old one is released; passing the same context again
    // would otherwise risk dropping its last reference. Null clears the association.
    TERetain(context);
    TEOpenGLContext* old = nullptr;
    {
        std::lock_guard<std::mutex> hold(RuntimeLock());
        old = instance->context;
        instance->context = context;
    }
    TERelease(old);
    return TEResultSuccess;
}

// A path that cannot be read fails at once. A file that is read but is no component still returns
// success here, and TEInstanceLoad reports the error as an event.
TEResult TEInstanceConfigure(TEInstance* instance, const char* path, int32_t mode)
{
    (void)mode;
    if (!instance || !path || !*path) return TEResultBadUsage;
    // Only a regular file is read: a named pipe would hold the caller in its open until
    // something wrote into it, and a folder has no component to read.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return TEResultFileError;
    std::ifstream file(path, std::ios::binary);
    if (!file) return TEResultFileError;
    std::stringstream text;
    text << file.rdbuf();
    // Parsed into a separate instance without the lock, so that reading a file does not hold up
    // other calls or the event thread.
    TEInstance parsed;
    std::string reason;
    const bool readable = ReadComponent(text.str(), parsed, reason);
    std::vector<Link> old;
    {
        std::lock_guard<std::mutex> hold(RuntimeLock());
        instance->path = path;
        instance->componentResult = readable ? TEResultSuccess : TEResultComponentError;
        // The new links need a new load: frames are refused until its loaded event.
        instance->loaded = false;
        // The old links are only moved out here and released after the lock, because releasing
        // their textures takes it again. That release needs the host's context current if they
        // were drawn.
        old = std::move(instance->links);
        instance->links = std::move(parsed.links);
        instance->groups[0] = std::move(parsed.groups[0]);
        instance->groups[1] = std::move(parsed.groups[1]);
        // A moved-from vector has no promised content, so it is emptied to keep the destructor of
        // parsed from releasing links that now belong to the instance.
        parsed.links.clear();
    }
    ReleaseLinks(old);
    return TEResultSuccess;
}

// Reads the text with the same parser as a configure, without a registered instance or any event.
// On failure outline keeps its old content and reason says why.
bool ReadTestComponentOutline(const std::string& text, TestComponentOutline& outline, std::string& reason)
{
    TEInstance parsed;
    if (!ReadComponent(text, parsed, reason)) return false;
    outline = TestComponentOutline{};
    for (int scope = 0; scope < 2; ++scope) outline.groups[scope] = parsed.groups[scope];
    for (const Link& link : parsed.links) outline.links[link.scope == TEScopeInput ? 0 : 1].push_back(link.id);
    return true;
}

// Checks the arguments only; the rate is not stored and has no effect on frames.
TEResult TEInstanceSetFrameRate(TEInstance* instance, int64_t numerator, int32_t denominator)
{
    return instance && numerator > 0 && denominator > 0 ? TEResultSuccess : TEResultBadUsage;
}

TEResult TEInstanceLoad(TEInstance* instance)
{
    // An empty path means that no configure has got as far as reading a file.
    if (!instance || instance->path.empty()) return TEResultBadUsage;
    TEResult result;
    {
        std::lock_guard<std::mutex> hold(RuntimeLock());
        result = instance->componentResult;
        instance->configured = result == TEResultSuccess;
    }
    // A notice of the configure under way comes first, then its outcome; a component that
    // configured reports its link layout and then that it loaded.
    PostEvent(instance, TEEventInstanceDidConfigure, TEResultCancelled);
    PostEvent(instance, TEEventInstanceDidConfigure, result);
    // The call itself succeeded; the host learns of the bad component from the event just posted,
    // and no loaded event follows.
    if (result != TEResultSuccess) return TEResultSuccess;
    PostLinkEvent(instance, TELinkEventLayoutDidChange, "");
    Events().Post(instance->serial, [](TEInstance* target) {
        {
            std::lock_guard<std::mutex> hold(RuntimeLock());
            // Set in the queue's order, after the layout event has been delivered. The inner block
            // ends the lock before the host's callback runs.
            target->loaded = true;
        }
        if (target->eventCallback) target->eventCallback(target, TEEventInstanceDidLoad, TEResultSuccess, 0, 6000, target->info);
    });
    return TEResultSuccess;
}

TEResult TEInstanceResume(TEInstance* instance) { return instance ? TEResultSuccess : TEResultBadUsage; }

// Does the whole frame before returning, on the caller's thread, which needs the GL context
// current if the component has texture outputs. The events only report it later.
TEResult TEInstanceStartFrameAtTime(TEInstance* instance, int64_t time, int32_t timeScale, bool discontinuity)
{
    (void)time, (void)discontinuity;
    if (!instance || timeScale <= 0) return TEResultBadUsage;
    std::vector<std::string> changed;
    {
        std::lock_guard<std::mutex> hold(RuntimeLock());
        // Refused until the loaded event has been reached, so a host must wait for it after
        // TEInstanceLoad.
        if (!instance->loaded) return TEResultBadUsage;
        for (Link& link : instance->links)
        {
            if (link.scope != TEScopeOutput) continue;
            const Link* source = instance->Find(link.source.c_str());
            if (link.type == TELinkTypeTexture)
                RenderTextureOutput(*instance, link);
            else if (source && source->type == link.type)
            {
                // Copied only between links of the same type; with another type or no source the
                // output keeps what it had.
                link.current = source->current;
                link.text = source->text;
                link.buffer = source->buffer;
            }
            // Each output is reported in each frame, whether or not its value differs from the
            // last one.
            changed.push_back(link.id);
        }
        ++gCounters.framesStarted;
    }
    // One queue keeps the order, so by the finish event the host has been told of all outputs of
    // this frame.
    for (const std::string& id : changed) PostLinkEvent(instance, TELinkEventValueDidChange, id);
    PostEvent(instance, TEEventFrameDidFinish, TEResultSuccess);
    return TEResultSuccess;
}

TEResult TEInstanceGetLinkGroups(TEInstance* instance, TEScope scope, TEStringArray** groups)
{
    if (!instance || !groups || (scope != TEScopeInput && scope != TEScopeOutput)) return TEResultBadUsage;
    auto* array = new TEStringArray();
    std::lock_guard<std::mutex> hold(RuntimeLock());
    // The scope is used as the index, which is why other scopes are refused above. The array is a
    // copy that the caller has to release.
    array->strings = instance->groups[scope];
    *groups = array;
    return TEResultSuccess;
}

TEResult TEInstanceLinkGetInfo(TEInstance* instance, const char* identifier, TELinkInfo** info)
{
    if (!instance || !info) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    auto* made = new TELinkInfo();
    // A std::string must not be built from a null pointer. A null identifier then matches neither
    // a group nor a link and ends as bad usage.
    made->identifier = identifier ? identifier : "";
    if (instance->IsGroup(identifier))
    {
        made->scope = std::find(instance->groups[1].begin(), instance->groups[1].end(), identifier) != instance->groups[1].end()
                          ? TEScopeOutput
                          : TEScopeInput;
        made->type = TELinkTypeGroup;
    }
    else if (const Link* link = instance->Find(identifier))
    {
        made->scope = link->scope;
        made->type = link->type;
        made->count = link->count;
    }
    else
    {
        delete made;
        return TEResultBadUsage;
    }
    // The component has no separate display names, so the identifier serves as one.
    made->name = made->identifier;
    *info = made;
    return TEResultSuccess;
}

TEResult TEInstanceLinkGetChildren(TEInstance* instance, const char* identifier, TEStringArray** children)
{
    if (!instance || !children) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    if (!instance->IsGroup(identifier)) return TEResultBadUsage;
    auto* array = new TEStringArray();
    // Links are kept in one flat list and matched by group name, so children come in file order.
    // An empty group gives an empty array and success.
    for (const Link& link : instance->links)
        if (link.group == identifier) array->strings.push_back(link.id);
    *children = array;
    return TEResultSuccess;
}

namespace
{
// Points into the link, so it must be used under RuntimeLock. Kinds other than these four give
// null, which the callers turn into bad usage.
const std::vector<double>* ValuesOf(const Link& link, TELinkValue which)
{
    switch (which)
    {
    case TELinkValueMinimum: return &link.minimum;
    case TELinkValueMaximum: return &link.maximum;
    case TELinkValueDefault: return &link.fallback;
    case TELinkValueCurrent: return &link.current;
    default: return nullptr;
    }
}
}  // namespace

TEResult TEInstanceLinkGetDoubleValue(TEInstance* instance, const char* identifier, TELinkValue which, double* values,
                                      int32_t count)
{
    if (!instance || !values) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    const Link* link = instance->Find(identifier);
    const std::vector<double>* from = link && link->type == TELinkTypeDouble ? ValuesOf(*link, which) : nullptr;
    // Fewer values than the link has may be asked for, but not more. The same rule holds for
    // integers.
    if (!from || count < 1 || count > link->count) return TEResultBadUsage;
    std::copy_n(from->begin(), count, values);
    return TEResultSuccess;
}

// Serves double and float buffer inputs alike; outputs are refused. Values are not clamped to
// minimum and maximum, and entries beyond count keep their old value.
TEResult TEInstanceLinkSetDoubleValue(TEInstance* instance, const char* identifier, const double* values, int32_t count)
{
    if (!instance || !values) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    Link* link = instance->Find(identifier);
    if (!link || link->scope != TEScopeInput || count < 1) return TEResultBadUsage;
    if (link->type == TELinkTypeDouble && count <= link->count)
        std::copy_n(values, count, link->current.begin());
    else if (link->type == TELinkTypeFloatBuffer && static_cast<size_t>(count) <= link->buffer.size())
    {
        // The values run channel after channel: with 2 channels of 4, a count of 5 fills the first
        // channel and one value of the second. current is kept in step below.
        for (int32_t i = 0; i < count; ++i) link->buffer[static_cast<size_t>(i)] = static_cast<float>(values[i]);
        std::copy_n(values, count, link->current.begin());
    }
    else
        return TEResultBadUsage;
    return TEResultSuccess;
}

TEResult TEInstanceLinkGetIntValue(TEInstance* instance, const char* identifier, TELinkValue which, int32_t* values,
                                   int32_t count)
{
    if (!instance || !values) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    const Link* link = instance->Find(identifier);
    const std::vector<double>* from = link && link->type == TELinkTypeInt ? ValuesOf(*link, which) : nullptr;
    if (!from || count < 1 || count > link->count) return TEResultBadUsage;
    // The cast cuts off fractions, so 2.7 in the file is read as 2.
    for (int32_t i = 0; i < count; ++i) values[i] = static_cast<int32_t>((*from)[static_cast<size_t>(i)]);
    return TEResultSuccess;
}

TEResult TEInstanceLinkSetIntValue(TEInstance* instance, const char* identifier, const int32_t* values, int32_t count)
{
    if (!instance || !values) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    Link* link = instance->Find(identifier);
    if (!link || link->scope != TEScopeInput || link->type != TELinkTypeInt || count < 1 || count > link->count)
        return TEResultBadUsage;
    // Kept as doubles, which hold each 32-bit integer exactly.
    for (int32_t i = 0; i < count; ++i) link->current[static_cast<size_t>(i)] = values[i];
    return TEResultSuccess;
}

TEResult TEInstanceLinkGetBooleanValue(TEInstance* instance, const char* identifier, TELinkValue which, bool* value)
{
    if (!instance || !value) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    const Link* link = instance->Find(identifier);
    const std::vector<double>* from = link && link->type == TELinkTypeBoolean ? ValuesOf(*link, which) : nullptr;
    // Only the first value counts, and anything other than zero is true.
    if (!from || from->empty()) return TEResultBadUsage;
    *value = from->front() != 0.0;
    return TEResultSuccess;
}

TEResult TEInstanceLinkSetBooleanValue(TEInstance* instance, const char* identifier, bool value)
{
    if (!instance) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    Link* link = instance->Find(identifier);
    if (!link || link->scope != TEScopeInput || link->type != TELinkTypeBoolean) return TEResultBadUsage;
    link->current.assign(1, value ? 1.0 : 0.0);
    return TEResultSuccess;
}

TEResult TEInstanceLinkSetStringValue(TEInstance* instance, const char* identifier, const char* value)
{
    if (!instance || !value) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    Link* link = instance->Find(identifier);
    if (!link || link->scope != TEScopeInput || link->type != TELinkTypeString) return TEResultBadUsage;
    // Copies the text, so the host's buffer may go after the call.
    link->text = value;
    return TEResultSuccess;
}

TEResult TEInstanceLinkGetObjectValue(TEInstance* instance, const char* identifier, TELinkValue which,
                                      TEObjectValue** value)
{
    (void)which;
    if (!instance || !value) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    const Link* link = instance->Find(identifier);
    if (!link || link->type != TELinkTypeString) return TEResultBadUsage;
    auto* made = new TEObjectValue();
    // The text is handed over as a single field in a new object for the caller to release. It is
    // the current text whichever kind was asked for.
    made->fields.push_back(link->text);
    *value = made;
    return TEResultSuccess;
}

TEResult TEInstanceLinkGetFloatBufferValue(TEInstance* instance, const char* identifier, TELinkValue which,
                                           TEFloatBuffer** value)
{
    if (!instance || !value) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    const Link* link = instance->Find(identifier);
    const std::vector<double>* from = link && link->type == TELinkTypeFloatBuffer ? ValuesOf(*link, which) : nullptr;
    if (!from) return TEResultBadUsage;
    auto* made = new TEFloatBuffer();
    made->valueCount = link->count;
    for (int32_t c = 0; c < link->channels; ++c)
    {
        std::vector<float> channel;
        for (int32_t i = 0; i < link->count; ++i)
        {
            // Channel c starts at c * count: with count 4, value 2 of channel 1 is entry 6.
            // Current values come from buffer; minimum, maximum and default come from their own
            // vectors.
            const size_t at = static_cast<size_t>(c * link->count + i);
            channel.push_back(static_cast<float>(which == TELinkValueCurrent && at < link->buffer.size() ? link->buffer[at]
                                                 : at < from->size()                                   ? (*from)[at]
                                                                                                       : 0.0));
        }
        made->channels.push_back(std::move(channel));
    }
    *value = made;
    return TEResultSuccess;
}

TEResult TEInstanceLinkGetTextureValue(TEInstance* instance, const char* identifier, TELinkValue which,
                                       TETexture** value)
{
    if (!instance || !value || which != TELinkValueCurrent) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    const Link* link = instance->Find(identifier);
    if (!link || link->type != TELinkTypeTexture) return TEResultBadUsage;
    TETexture* held = link->scope == TEScopeOutput ? link->output : link->texture;
    // An output has no texture before its first frame, and an input none before the host sets one.
    if (!held) return TEResultBadUsage;
    // Raised directly, since TERetain would take the lock already held here. The caller has to
    // release the texture.
    ++held->references;
    *value = held;
    return TEResultSuccess;
}

TEResult TEInstanceLinkSetTextureValue(TEInstance* instance, const char* identifier, TETexture* texture,
                                       TEOpenGLContext* context)
{
    (void)context;
    if (!instance) return TEResultBadUsage;
    TETexture* old = nullptr;
    {
        std::lock_guard<std::mutex> hold(RuntimeLock());
        Link* link = instance->Find(identifier);
        if (!link || link->scope != TEScopeInput || link->type != TELinkTypeTexture) return TEResultBadUsage;
        // The new texture is retained before the old one is released, so setting the same one
        // again keeps it alive. Null clears the input.
        if (texture) ++texture->references;
        old = link->texture;
        link->texture = texture;
    }
    // Released after the lock, which TERelease takes itself and whose last release may call the
    // host's callback.
    TERelease(old);
    return TEResultSuccess;
}

// The two handles are not looked at: hosts get a counted object, and the functions here draw in
// the context that is current.
TEResult TEOpenGLContextCreate(void* deviceContext, void* glContext, TEOpenGLContext** out)
{
    (void)deviceContext, (void)glContext;
    if (!out) return TEResultBadUsage;
    *out = nullptr;
    if (!gTestRuntime) return TEResultNotAvailable;
    *out = new TEOpenGLContext();
    return TEResultSuccess;
}

bool TEOpenGLContextSupportsTexturesForInstance(TEOpenGLContext* context, TEInstance* instance)
{
    // Framebuffer blits and RGBA8 textures: any OpenGL 3.3 context.
    return context && instance && epoxy_gl_version() >= 33;
}

// Wraps the host's GL texture without copying it. The name must stay valid until the release
// callback, which comes with the last reference. A null map leaves the default component order.
TEOpenGLTexture* TEOpenGLTextureCreate(uint32_t glName, uint32_t target, uint32_t internalFormat, int32_t width,
                                       int32_t height, TETextureOrigin origin, const TETextureComponent map[4],
                                       TEOpenGLTextureReleaseCallback release, void* info)
{
    auto* texture = new TEOpenGLTexture();
    texture->type = TETextureTypeOpenGL;
    texture->name = glName;
    texture->target = target;
    texture->internalFormat = internalFormat;
    texture->width = width;
    texture->height = height;
    texture->origin = origin;
    if (map) std::copy_n(map, 4, texture->map);
    texture->release = release;
    texture->releaseInfo = info;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    ++gCounters.texturesAlive;
    return texture;
}

TEResult TEOpenGLContextGetTexture(TEOpenGLContext* context, TETexture* source, TEOpenGLTexture** out)
{
    if (!context || !out) return TEResultBadUsage;
    // A null source fails the cast as well and ends as bad usage. Otherwise the caller gets the
    // same object with one more reference, not a copy.
    auto* texture = dynamic_cast<TEOpenGLTexture*>(source);
    if (!texture) return TEResultBadUsage;
    TERetain(texture);
    *out = texture;
    return TEResultSuccess;
}

TEResult TEOpenGLTextureLock(TEOpenGLTexture* texture)
{
    if (!texture) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    // Only a flag: it neither waits nor counts, so one unlock ends any number of locks.
    texture->locked = true;
    return TEResultSuccess;
}

TEResult TEOpenGLTextureUnlock(TEOpenGLTexture* texture)
{
    if (!texture) return TEResultBadUsage;
    std::lock_guard<std::mutex> hold(RuntimeLock());
    texture->locked = false;
    return TEResultSuccess;
}

void UseTestTouchEngine(bool test) { gTestRuntime = test; }
bool TestTouchEngineInUse() { return gTestRuntime; }

std::string SelectTouchEngineFromEnvironment()
{
    const char* value = std::getenv(kTouchEngineVariable);
    const std::string choice = value ? value : "";
    // Only "test" has an effect; other values leave the present choice alone. An unknown value is
    // named in the returned line, while an unset or empty one adds nothing.
    if (choice == "test") UseTestTouchEngine(true);
    std::string line = std::string("TouchEngine: ") + (gTestRuntime ? "test runtime" : kTouchEngineNotAvailable);
    if (!choice.empty() && choice != "test")
        line += "; " + std::string(kTouchEngineVariable) + " value \"" + choice + "\" not known";
    return line;
}

TestTouchEngineCounters GetTestTouchEngineCounters()
{
    std::lock_guard<std::mutex> hold(RuntimeLock());
    return gCounters;
}

// Lets a test wait until the posted events have been delivered before it checks what the callbacks
// did. It must not be called from a callback.
bool WaitForTestTouchEngineIdle(int timeoutMs) { return Events().WaitIdle(timeoutMs); }
}  // namespace vxte
