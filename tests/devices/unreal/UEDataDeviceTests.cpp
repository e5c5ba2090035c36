// The Unreal Engine data devices over real named memory blocks, with the Unreal side played by
// a second mapping of the same block that writes and reads without any lock, as the engine's
// plugin does: typed reads of what it wrote, bounded parsing of a block without a zero byte,
// one object per frame of what was queued, the size limit and the enable step.
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/unreal/UEDataDeviceNodes.h"
#include "platform/SharedMemory.h"
#include "support/StandInMachineEntry.h"
#include "ui/UiTestKit.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// The engine's side of a block: a plain mapping, no lock.
class EngineSideBlock
{
public:
    explicit EngineSideBlock(const std::string& name) : mName("/" + name)
    {
        const int fd = shm_open(mName.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0) return;
        if (ftruncate(fd, 1024) == 0)
        {
            void* p = mmap(nullptr, 1024, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) mData = static_cast<char*>(p);
        }
        close(fd);
    }
    ~EngineSideBlock()
    {
        if (mData) munmap(mData, 1024);
        shm_unlink(mName.c_str());
    }
    void Write(const std::string& bytes, bool withZero = true)
    {
        ASSERT_TRUE(mData);
        ASSERT_LE(bytes.size() + (withZero ? 1 : 0), 1024u);
        std::memcpy(mData, bytes.data(), bytes.size());
        if (withZero) mData[bytes.size()] = '\0';
    }
    std::string Text() const { return mData ? std::string(mData, strnlen(mData, 1024)) : std::string(); }
    std::string All() const { return mData ? std::string(mData, 1024) : std::string(); }

private:
    std::string mName;
    char* mData = nullptr;
};

std::string UniqueBlockName(const char* what)
{
    return std::string(what) + "_test_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class UEDataDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
        MachineEntryList() = {&mLocal};
        RegisterDeviceMaker(DeviceType_UeDataSender, &MakeDevice<UEDataSenderNode>);
        RegisterDeviceMaker(DeviceType_UeDataReceiver, &MakeDevice<UEDataReceiverNode>);
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        ClearDeviceMakers();
        MachineEntryList().clear();
    }
    StandInMachineEntry mLocal;

    template <class T>
    T* OpenDevice(const std::string& block)
    {
        auto* device = dynamic_cast<T*>(
            CreateDeviceNodeOfType(std::is_same_v<T, UEDataSenderNode> ? DeviceType_UeDataSender
                                                                        : DeviceType_UeDataReceiver,
                                   glm::vec2(0.0f)));
        EXPECT_TRUE(device);
        if (!device) return nullptr;
        EXPECT_TRUE(device->SetBlockName(block));
        device->Running.SetSilently(true);
        device->EnabledState = true;
        device->RefreshStatus();
        EXPECT_TRUE(device->IsOpen());
        return device;
    }
};
}  // namespace

TEST_F(UEDataDeviceTest, ReceiverReadsEachFormByType)
{
    const std::string name = UniqueBlockName("UE2VX");
    EngineSideBlock engine(name);
    auto* receiver = OpenDevice<UEDataReceiverNode>(name);
    ASSERT_TRUE(receiver);
    engine.Write(R"({"i": 5, "f": 5.0, "b": true, "s": "text", "v2": [1, 2.5], "v2s": [[1, 2], 3, [4, 5]],)"
                 R"( "v3": [1, 2, 3, 4], "t8": [1, 2, 3, 4, 5, 6, 7, 8], "t": [1, 2, 3, 4, 5, 6, 7, 8, 9],)"
                 R"( "big": 5000000000, "n": null, "o": {}})");
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->DataValid());

    UEDataValue v;
    const struct
    {
        const char* key;
        int32_t type;
        bool found;
    } cases[] = {{"i", PinDataType_Integer, true},    {"i", PinDataType_Float, false},
                 {"f", PinDataType_Float, true},      {"f", PinDataType_Integer, false},
                 {"b", PinDataType_Boolean, true},    {"s", PinDataType_String, true},
                 {"s", PinDataType_Boolean, false},   {"v2", PinDataType_Vec2, true},
                 {"v2s", PinDataType_Vec2Array, true}, {"v3", PinDataType_Vec3, true},
                 {"t8", PinDataType_Transform, false}, {"t", PinDataType_Transform, true},
                 {"big", PinDataType_Integer, false}, {"missing", PinDataType_Integer, false}};
    for (const auto& c : cases)
        EXPECT_EQ(receiver->LookupKey(c.key, c.type, v), c.found) << c.key << " as " << c.type;

    ASSERT_TRUE(receiver->LookupKey("f", PinDataType_Float, v));
    EXPECT_EQ(std::get<float>(v), 5.0f);
    ASSERT_TRUE(receiver->LookupKey("v2s", PinDataType_Vec2Array, v));
    EXPECT_EQ(std::get<std::vector<glm::vec2>>(v), (std::vector<glm::vec2>{{1, 2}, {4, 5}}));
    ASSERT_TRUE(receiver->LookupKey("v2", PinDataType_Vec2, v));
    EXPECT_EQ(std::get<glm::vec2>(v), glm::vec2(1.0f, 2.5f));

    const auto keys = receiver->ListKeys();
    std::vector<std::string> names;
    for (const auto& [key, type] : keys) names.push_back(key);
    EXPECT_EQ(names, (std::vector<std::string>{"i", "f", "b", "s", "v2", "t"}));
}

TEST_F(UEDataDeviceTest, ReceiverTextEndsAtTheZeroByteOrTheBlock)
{
    const std::string name = UniqueBlockName("UE2VX");
    EngineSideBlock engine(name);
    auto* receiver = OpenDevice<UEDataReceiverNode>(name);
    ASSERT_TRUE(receiver);

    // A shorter text after a longer one: the old tail behind the zero byte is not read.
    engine.Write(R"({"a": 1, "long": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})");
    receiver->Update(nullptr);
    EXPECT_TRUE(receiver->DataValid());
    engine.Write(R"({"a": 2})");
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->DataValid());
    EXPECT_EQ(receiver->BufferText(), R"({"a": 2})");
    EXPECT_EQ(receiver->ListKeys().size(), 1u);

    const struct
    {
        std::string bytes;
        bool zero;
        bool valid;
    } cases[] = {
        {std::string(1024, 'x'), false, false},                           // no zero byte anywhere
        {"{\"k\": \"" + std::string(1015, 'y') + "\"}", false, true},    // 1024 bytes of JSON, no zero
        {"{\"k\": \"" + std::string(1014, 'y') + "\"}", true, true},     // 1023 bytes and the zero
        {R"({"half": [1, 2)", true, false},                               // caught mid-write
        {"[1, 2]", true, true},                                           // JSON, but no object
        {"", true, false},
    };
    for (const auto& c : cases)
    {
        engine.Write(c.bytes, c.zero);
        receiver->Update(nullptr);
        EXPECT_EQ(receiver->DataValid(), c.valid) << c.bytes.substr(0, 20);
        UEDataValue v;
        EXPECT_EQ(receiver->LookupKey("k", PinDataType_String, v), c.valid && c.bytes[0] == '{');
    }
    // Every cut of a text parses within its own bytes.
    const std::string text = R"({"a": [1, 2, 3], "b": "x", "c": true})";
    for (size_t n = 0; n <= text.size(); ++n)
    {
        std::vector<char> cut(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
        receiver->ParseBlock(cut.data(), cut.size());
        EXPECT_EQ(receiver->DataValid(), n == text.size()) << n;
    }
}

// The receiver reads the engine's block every device frame of a show that may run for days:
// what it holds of the block is the last object read, whatever it read before, also when the
// reads alternate with texts that are no JSON.
TEST_F(UEDataDeviceTest, ReceiverHoldsOnlyTheLastObjectHoweverManyFramesItRead)
{
    const std::string name = UniqueBlockName("UE2VX");
    EngineSideBlock engine(name);
    auto* receiver = OpenDevice<UEDataReceiverNode>(name);
    ASSERT_TRUE(receiver);
    const std::string object = R"({"pos": [1.5, 2.5, 3.5], "name": ")" + std::string(600, 'n') + R"(", "on": true})";
    engine.Write(object);
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->DataValid());
    const std::size_t held = receiver->ParsedBytes();
    ASSERT_GT(held, 0u);
    for (int frame = 0; frame < 2000; ++frame)
    {
        engine.Write(frame % 3 == 2 ? R"({"pos": [1.5, 2.5)" : object);  // every third caught mid-write
        receiver->Update(nullptr);
    }
    engine.Write(object);
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->DataValid());
    EXPECT_LE(receiver->ParsedBytes(), 2 * held);
    UEDataValue v;
    ASSERT_TRUE(receiver->LookupKey("pos", PinDataType_Vec3, v));
    EXPECT_EQ(std::get<glm::vec3>(v), glm::vec3(1.5f, 2.5f, 3.5f));
}

TEST_F(UEDataDeviceTest, SenderWritesOneObjectPerFrameOfWhatWasQueued)
{
    const std::string name = UniqueBlockName("VX2UE");
    auto* sender = OpenDevice<UEDataSenderNode>(name);
    ASSERT_TRUE(sender);
    EngineSideBlock engine(name);

    sender->QueueEntry({"k", int32_t(1), PinDataType_Integer});
    sender->QueueEntry({"k", 2.5f, PinDataType_Float});
    sender->QueueEntry({"wrong", std::string("not an int"), PinDataType_Integer});
    sender->QueueEntry({"inf", std::numeric_limits<float>::infinity(), PinDataType_Float});
    sender->QueueEntry({"v", glm::vec3(1, 2, 3), PinDataType_Vec3});
    sender->Update(nullptr);
    const std::string first = R"({"k": 1,"k": 2.5,"inf": 1.0,"v": [1.0, 2.0, 3.0]})";
    EXPECT_EQ(engine.Text(), first);
    EXPECT_EQ(sender->LastText(), first);
    EXPECT_EQ(sender->Status(), UEDataSenderNode::Written);
    EXPECT_EQ(sender->QueuedCount(), 0u);

    // A frame with nothing queued leaves the block as it is.
    sender->Update(nullptr);
    EXPECT_EQ(engine.Text(), first);

    // 1,023 bytes fit with their zero byte; 1,024 do not and leave the block unchanged.
    const std::string fits(1023 - std::strlen(R"({"s": ""})"), 'a');
    sender->QueueEntry({"s", fits, PinDataType_String});
    sender->Update(nullptr);
    EXPECT_EQ(engine.Text().size(), 1023u);
    EXPECT_EQ(sender->Status(), UEDataSenderNode::Written);
    const std::string kept = engine.Text();
    sender->QueueEntry({"s", fits + "a", PinDataType_String});
    sender->Update(nullptr);
    EXPECT_EQ(sender->Status(), UEDataSenderNode::TooMuchData);
    EXPECT_EQ(sender->LastText().size(), 1024u);
    EXPECT_EQ(engine.Text(), kept);
}

// Every float the sender writes reads back as the same float, small and many-digit ones
// included, and still as a floating-point number when it is whole.
TEST_F(UEDataDeviceTest, AFloatWrittenReadsBackAsItself)
{
    const std::string name = UniqueBlockName("VXUELOOP");
    auto* sender = OpenDevice<UEDataSenderNode>(name);
    auto* receiver = OpenDevice<UEDataReceiverNode>(name);
    ASSERT_TRUE(sender && receiver);
    const float values[] = {1e-6f, -3.5e-7f, 0.1234567f, 0.00123456f, 1234.5678f, 2.0f, -0.0f, 16777216.0f, 3.4e38f};
    for (size_t i = 0; i < std::size(values); ++i)
        sender->QueueEntry({"f" + std::to_string(i), values[i], PinDataType_Float});
    sender->QueueEntry({"v", glm::vec3(1e-6f, 0.1234567f, -2.0f), PinDataType_Vec3});
    sender->Update(nullptr);
    ASSERT_EQ(sender->Status(), UEDataSenderNode::Written) << sender->LastText();
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->DataValid()) << sender->LastText();
    UEDataValue v;
    for (size_t i = 0; i < std::size(values); ++i)
    {
        SCOPED_TRACE(sender->LastText());
        ASSERT_TRUE(receiver->LookupKey("f" + std::to_string(i), PinDataType_Float, v)) << values[i];
        EXPECT_EQ(std::get<float>(v), values[i]);
        EXPECT_FALSE(receiver->LookupKey("f" + std::to_string(i), PinDataType_Integer, v)) << values[i];
    }
    ASSERT_TRUE(receiver->LookupKey("v", PinDataType_Vec3, v));
    EXPECT_EQ(std::get<glm::vec3>(v), glm::vec3(1e-6f, 0.1234567f, -2.0f));
}

TEST_F(UEDataDeviceTest, RunningOffClosesAndNothingIsQueuedWhileClosed)
{
    const std::string name = UniqueBlockName("VX2UE");
    auto* sender = OpenDevice<UEDataSenderNode>(name);
    auto* receiver = OpenDevice<UEDataReceiverNode>(UniqueBlockName("UE2VX"));
    ASSERT_TRUE(sender && receiver);
    vxtest::LogCapture log;
    for (VDeviceNode* d : std::initializer_list<VDeviceNode*>{sender, receiver})
    {
        // The frame that sees Running off takes it in; the next one closes.
        d->Running.SetSilently(false);
        d->RefreshStatus();
        d->RefreshStatus();
    }
    EXPECT_FALSE(sender->IsOpen());
    EXPECT_FALSE(receiver->IsOpen());
    EXPECT_TRUE(log.Contains("\"" + sender->NameText() + "\" disabled"));
    sender->QueueEntry({"k", int32_t(1), PinDataType_Integer});
    EXPECT_EQ(sender->QueuedCount(), 0u);
    receiver->Update(nullptr);
    EXPECT_FALSE(receiver->DataValid());
    UEDataValue v;
    EXPECT_FALSE(receiver->LookupKey("k", PinDataType_Integer, v));
    // The block name changes only while closed.
    EXPECT_TRUE(sender->SetBlockName(name + "_2"));

    // Device JSON is an empty object both ways; block names are not saved.
    std::string json;
    JsonWriter w(json);
    sender->WriteDeviceJson(w);
    EXPECT_EQ(json, "{}");
}

TEST_F(UEDataDeviceTest, ABlockThatCannotBeMadeSwitchesTheDeviceOff)
{
    auto* receiver = dynamic_cast<UEDataReceiverNode*>(CreateDeviceNodeOfType(DeviceType_UeDataReceiver, {}));
    ASSERT_TRUE(receiver);
    ASSERT_TRUE(receiver->SetBlockName("no/such/folder"));
    vxtest::LogCapture log;
    receiver->Running.SetSilently(true);
    receiver->EnabledState = true;
    receiver->RefreshStatus();
    EXPECT_FALSE(receiver->IsOpen());
    EXPECT_FALSE(receiver->Running.Value());
    EXPECT_TRUE(log.Contains("Failed to create shared memory handle (no/such/folder)"));
}

// ---- the settings panels in real Dear ImGui frames ------------------------------------------

namespace
{
class UEDataSettingsFrames : public UEDataDeviceTest
{
protected:
    void SetUp() override
    {
        UEDataDeviceTest::SetUp();
        CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        UEDataDeviceTest::TearDown();
    }
    void Frame(VDeviceNode& device)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 700));
        ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration);
        device.DrawSettings();
        ImGui::End();
        ImGui::Render();
    }
    // Clicks "Copy to clipboard" of the device's panel, found by moving the mouse over it.
    bool ClickCopy(VDeviceNode& device)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(-100, -100);
        Frame(device);
        Frame(device);
        ImGuiWindow* window = ImGui::FindWindowByName("Settings");
        const int id = static_cast<int>(device.VXId());
        const ImGuiID button = ImHashStr("Copy to clipboard", 0, ImHashData(&id, sizeof id, window->ID));
        for (float y = 3; y < 700; y += 5)
        {
            io.MousePos = ImVec2(250, y);
            Frame(device);
            if (GImGui->HoveredIdPreviousFrame != button && GImGui->HoveredId != button) continue;
            io.MouseDown[0] = true;
            Frame(device);
            io.MouseDown[0] = false;
            Frame(device);
            return true;
        }
        return false;
    }
};
}  // namespace

TEST_F(UEDataSettingsFrames, CopyToClipboardTakesTheTextEachPanelShows)
{
    const std::string name = UniqueBlockName("UE2VX");
    EngineSideBlock engine(name);
    auto* receiver = OpenDevice<UEDataReceiverNode>(name);
    ASSERT_TRUE(receiver);
    engine.Write(R"({"zoom": 2.5})");
    receiver->Update(nullptr);
    ASSERT_TRUE(ClickCopy(*receiver));
    EXPECT_STREQ(ImGui::GetClipboardText(), R"({"zoom": 2.5})");

    auto* sender = OpenDevice<UEDataSenderNode>(UniqueBlockName("VX2UE"));
    ASSERT_TRUE(sender);
    sender->QueueEntry({"s", std::string(1100, 'x'), PinDataType_String});
    sender->Update(nullptr);
    ASSERT_EQ(sender->Status(), UEDataSenderNode::TooMuchData);
    ASSERT_TRUE(ClickCopy(*sender));
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), sender->LastText());
}

// A key that stands twice is offered once, with the type of the member a lookup reads (the
// first), so that every key the list offers can be read as its type.
TEST(UEDataKeys, AKeyThatStandsTwiceIsListedOnceAsTheMemberALookupReads)
{
    const struct
    {
        const char* text;
        std::vector<std::pair<std::string, int32_t>> keys;
    } cases[] = {
        {R"({"a": [2.0], "a": [1.0, 2.0, 3.0]})", {}},
        {R"({"a": 1, "a": "x", "b": true})", {{"a", PinDataType_Integer}, {"b", PinDataType_Boolean}}},
        {R"({"a": [1.0, 2.0], "b": 2.5, "a": 3})", {{"a", PinDataType_Vec2}, {"b", PinDataType_Float}}},
    };
    for (const auto& c : cases)
    {
        rapidjson::Document doc;
        doc.Parse(c.text);
        ASSERT_FALSE(doc.HasParseError()) << c.text;
        const auto keys = ListUEDataKeys(doc);
        EXPECT_EQ(keys, c.keys) << c.text;
        for (const auto& [key, type] : keys)
        {
            UEDataValue value;
            EXPECT_TRUE(ReadUEDataValue(doc.FindMember(key.c_str())->value, type, value)) << c.text << " " << key;
        }
    }
}

// A key may hold an escaped zero character: the lookup reads the member of that whole name,
// never the one its first part names.
TEST_F(UEDataDeviceTest, AKeyWithAZeroCharacterIsReadAsItsWholeName)
{
    const std::string name = UniqueBlockName("UE2VX");
    EngineSideBlock engine(name);
    auto* receiver = OpenDevice<UEDataReceiverNode>(name);
    ASSERT_TRUE(receiver);
    engine.Write(R"({"a": 1, "a\u0000b": 2.5, "\u0000": "zero"})");
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->DataValid());
    const std::string joined("a\0b", 3), zero("\0", 1);
    const auto keys = receiver->ListKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1], (std::pair<std::string, int32_t>{joined, PinDataType_Float}));
    UEDataValue v;
    ASSERT_TRUE(receiver->LookupKey(joined, PinDataType_Float, v));
    EXPECT_EQ(std::get<float>(v), 2.5f);
    ASSERT_TRUE(receiver->LookupKey(zero, PinDataType_String, v));
    EXPECT_EQ(std::get<std::string>(v), "zero");
    ASSERT_TRUE(receiver->LookupKey("a", PinDataType_Integer, v));
    EXPECT_EQ(std::get<int32_t>(v), 1);
}

TEST_F(UEDataDeviceTest, ADeviceSwitchedOffAndOnAgainMeetsTheBlockTheEngineStillHolds)
{
    // The device makes the block, the engine opens it after; switching the device off and on
    // again must find the engine's block, not make a new one the engine never sees.
    const std::string toUs = UniqueBlockName("UE2VX"), toEngine = UniqueBlockName("VX2UE");
    auto* receiver = OpenDevice<UEDataReceiverNode>(toUs);
    auto* sender = OpenDevice<UEDataSenderNode>(toEngine);
    ASSERT_TRUE(receiver && sender);
    auto engineWrites = vxplatform::SharedMemory::OpenOrCreate(toUs, kUEDataBlockSize);
    auto engineReads = vxplatform::SharedMemory::OpenOrCreate(toEngine, kUEDataBlockSize);
    ASSERT_TRUE(engineWrites && engineReads);
    ASSERT_FALSE(engineWrites->CreatedHere());

    const auto switchOffAndOn = [](auto& d) {
        d.Running.SetSilently(false);
        d.RefreshStatus();
        d.RefreshStatus();
        EXPECT_FALSE(d.IsOpen());
        d.Running.SetSilently(true);
        d.RefreshStatus();
        d.RefreshStatus();
        EXPECT_TRUE(d.IsOpen());
    };
    switchOffAndOn(*receiver);
    switchOffAndOn(*sender);

    const std::string text = R"({"k": 7})";
    ASSERT_TRUE(engineWrites->WriteBytes(0, text.c_str(), text.size() + 1));
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->DataValid());
    UEDataValue v;
    ASSERT_TRUE(receiver->LookupKey("k", PinDataType_Integer, v));
    EXPECT_EQ(std::get<int32_t>(v), 7);

    sender->QueueEntry({"back", int32_t(3), PinDataType_Integer});
    sender->Update(nullptr);
    EXPECT_EQ(engineReads->ReadText(), R"({"back": 3})");
}

// A write the block refused for a moment (the engine held its lock past the wait, or cut the
// block short and gave it its size back) costs that frame's text only: the next frame's text
// reaches the block, and the settings stop showing "Could not update data".
TEST_F(UEDataDeviceTest, AWriteRefusedOnceIsTriedAgainAtTheNextFrame)
{
    struct Case
    {
        const char* what;
        bool holdLock;  // else the block is cut short
    };
    for (const Case& c : {Case{"lock held", true}, Case{"cut short", false}})
    {
        SCOPED_TRACE(c.what);
        const std::string name = UniqueBlockName("VX2UE") + (c.holdLock ? "_lock" : "_cut");
        auto* sender = OpenDevice<UEDataSenderNode>(name);
        ASSERT_TRUE(sender);
        auto engine = vxplatform::SharedMemory::OpenOrCreate(name, kUEDataBlockSize);
        ASSERT_TRUE(engine);

        // The engine's own descriptor of the block: its lock and its size are the engine's.
        const int fd = shm_open(("/" + name).c_str(), O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        if (c.holdLock)
            ASSERT_EQ(flock(fd, LOCK_EX), 0);
        else
            ASSERT_EQ(ftruncate(fd, 16), 0);
        sender->QueueEntry({"k", int32_t(1), PinDataType_Integer});
        sender->Update(nullptr);
        EXPECT_EQ(sender->Status(), UEDataSenderNode::CouldNotUpdate);
        if (c.holdLock)
            ASSERT_EQ(flock(fd, LOCK_UN), 0);
        else
            ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kUEDataBlockSize)), 0);
        close(fd);

        EXPECT_TRUE(sender->IsOpen());
        sender->QueueEntry({"k", int32_t(2), PinDataType_Integer});
        sender->Update(nullptr);
        EXPECT_EQ(sender->Status(), UEDataSenderNode::Written);
        EXPECT_EQ(engine->ReadText(), R"({"k": 2})");
        sender->Running.SetSilently(false);
        sender->RefreshStatus();
    }
}

// The receiver reads on the main thread every frame: another program that keeps the block's
// lock must not hold the frame up, and the readers go on seeing the last object read until the
// block can be read again.
TEST_F(UEDataDeviceTest, ALockKeptByAnotherProgramLeavesTheLastObjectRead)
{
    const std::string name = UniqueBlockName("UE2VX");
    EngineSideBlock engine(name);
    auto* receiver = OpenDevice<UEDataReceiverNode>(name);
    ASSERT_TRUE(receiver);
    engine.Write(R"({"n": 1})");
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->DataValid());

    const int fd = shm_open(("/" + name).c_str(), O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    engine.Write(R"({"n": 2})");
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        receiver->Update(nullptr);
        EXPECT_TRUE(receiver->DataValid());
        UEDataValue v;
        ASSERT_TRUE(receiver->LookupKey("n", PinDataType_Integer, v));
        EXPECT_EQ(std::get<int32_t>(v), 1);
    }
    ASSERT_EQ(flock(fd, LOCK_UN), 0);
    close(fd);

    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->DataValid());
    UEDataValue v;
    ASSERT_TRUE(receiver->LookupKey("n", PinDataType_Integer, v));
    EXPECT_EQ(std::get<int32_t>(v), 2);
}

// The sender writes on the main thread every frame: a lock the engine keeps is tried once, not
// waited for, and the frame's text waits for the next frame instead, when it reaches the block
// even if that frame queued nothing new.
TEST_F(UEDataDeviceTest, ATextTheLockKeptOutReachesTheBlockAtTheNextFrame)
{
    const std::string name = UniqueBlockName("VX2UE");
    EngineSideBlock engine(name);
    auto* sender = OpenDevice<UEDataSenderNode>(name);
    ASSERT_TRUE(sender);

    const int fd = shm_open(("/" + name).c_str(), O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    sender->QueueEntry({"k", int32_t(1), PinDataType_Integer});
    sender->Update(nullptr);
    EXPECT_EQ(sender->Status(), UEDataSenderNode::CouldNotUpdate);
    EXPECT_EQ(engine.Text(), "");
    ASSERT_EQ(flock(fd, LOCK_UN), 0);
    close(fd);

    sender->Update(nullptr);
    EXPECT_EQ(sender->Status(), UEDataSenderNode::Written);
    EXPECT_EQ(engine.Text(), R"({"k": 1})");

    // Written once: a later frame with nothing queued leaves the block to the engine.
    engine.Write(R"({"engine": 1})");
    sender->Update(nullptr);
    EXPECT_EQ(engine.Text(), R"({"engine": 1})");
}
