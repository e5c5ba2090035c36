// A block instance's exposed properties and layers, read from and written to the test block
// library (a real shared object, loaded by the host) in a headless GL context.
#include "core/util/ColourDepth.h"
#include "core/util/Logger.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/NotchHost.h"
#include "render/notch/NotchBlockLibrary.h"
#include "render/notch/NotchRenderTarget.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace notchprops
{
const fs::path kLibrary = VX_TEST_BLOCK_LIBRARY;
// A variant with only the required exports, so the host has to do without the optional ones.
const fs::path kRequiredOnlyLibrary = VX_TEST_BLOCK_LIBRARY_REQUIRED_ONLY;

// Steers the test block from outside: which properties it offers, their values and array counts,
// and whether it reports a change. It acts on the same module the host loads, so a setting has to
// be made before the host reads what it affects.
struct BlockControls
{
    explicit BlockControls(const fs::path& library = kLibrary)
    {
        handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        reset = reinterpret_cast<void (*)()>(dlsym(handle, "TestBlockReset"));
        calls = reinterpret_cast<const char* (*)()>(dlsym(handle, "TestBlockCalls"));
        useSet = reinterpret_cast<void (*)(int)>(dlsym(handle, "TestBlockUseProperties"));
        setChanged = reinterpret_cast<void (*)(int)>(dlsym(handle, "TestBlockSetPropertiesChanged"));
        setValue = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(handle, "TestBlockSetValue"));
        setArrayCount = reinterpret_cast<void (*)(const char*, int)>(dlsym(handle, "TestBlockSetArrayCount"));
        // Clears what an earlier test left in the module, so each test begins with an empty
        // recording.
        reset();
    }
    ~BlockControls()
    {
        // Drops only this object's reference. The loader counts them, so a library the host still
        // holds open stays loaded.
        if (handle) dlclose(handle);
    }
    // The last line that is not blank, or an empty text when nothing has been recorded. Tests read
    // it straight after one request, as any further call to the block would replace it.
    std::string LastCall() const
    {
        std::istringstream in(calls());
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty()) last = line;
        return last;
    }
    void* handle = nullptr;
    void (*reset)() = nullptr;
    const char* (*calls)() = nullptr;
    void (*useSet)(int) = nullptr;
    void (*setChanged)(int) = nullptr;
    void (*setValue)(const char*, const char*) = nullptr;
    void (*setArrayCount)(const char*, int) = nullptr;
};

class NotchPropertiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        SetColourDepths(8, 8);
        ASSERT_NE(block.handle, nullptr) << dlerror();
    }
    // Releases the instances and the library while the context is still there, and the member
    // order below gives the same sequence for destruction.
    void TearDown() override { host.ReleaseAll(); }
    NotchInstancePlayer* Instance()
    {
        // gtest's ASSERT macros work only in functions returning void, so this one can merely
        // record a failure. Each caller has to check for null before going on.
        NotchInstancePlayer* instance = host.CreateInstance(kLibrary);
        EXPECT_NE(instance, nullptr);
        return instance;
    }
    // The pointer belongs to the instance's list, so it must not be used after the instance is
    // gone. An id that is not listed gives null.
    static NotchExposedProperty* Find(NotchInstancePlayer& instance, const std::string& id)
    {
        for (const auto& p : instance.Properties())
            if (p->id == id) return p.get();
        return nullptr;
    }

    vxapp::EglHeadlessContext context;
    BlockControls block;
    NotchHost host;
};

TEST_F(NotchPropertiesTest, EveryPropertyKindIsListedWithItsRecord)
{
    // The first value above the range widens it.
    block.setValue("speed", "5.0");
    NotchInstancePlayer* instance = Instance();
    ASSERT_NE(instance, nullptr);
    struct Row
    {
        // What the listing should hold for one property. inRecord is checked only for float
        // records, so its value in the other rows has no effect.
        const char* id;
        int kind;
        int valueClass;
        int valueCount;  // -1: not a float record
        bool inRecord;
        int readable;
    };
    // Value counts are the numbers in one element times the elements. A position and a quaternion
    // make 3 + 4 = 7, and a scale brings that to 10. The arrays are targets with 4 x 9 = 36,
    // matrix with 2 x 16 = 32 and points with 6 x 3 = 18. In these rows the three arrays are the
    // ones not held in the record.
    const Row rows[] = {
        {"speed", NotchKind_Float, NotchValue_Float, 1, true, 0},
        {"tint", NotchKind_Colour, NotchValue_Float, 4, true, 0},
        {"count", NotchKind_Int, NotchValue_Int, -1, true, 0},
        {"mode", NotchKind_Enum, NotchValue_Int, -1, true, 0},
        {"single", NotchKind_Int, NotchValue_Int, -1, true, 0},  // an enum of one entry
        {"title", NotchKind_String, NotchValue_String, -1, true, 0},
        {"overlay", NotchKind_Image, NotchValue_Image, -1, true, 0},
        {"pool", NotchKind_Resource, NotchValue_Int, -1, true, 0},
        {"cam", NotchKind_PosQuat, NotchValue_Float, 7, true, 0},
        {"camera", NotchKind_CameraParams, NotchValue_Float, 13, true, 0},
        {"targets", NotchKind_PosRotScale, NotchValue_Float, 36, false, 0},
        {"pqs", NotchKind_PosQuatScale, NotchValue_Float, 10, true, 0},
        {"matrix", NotchKind_Matrix4x4, NotchValue_Float, 32, false, 0},
        {"points", NotchKind_Float, NotchValue_Float, 18, false, 0},
        {"level", NotchKind_Float, NotchValue_Float, 1, true, 1},
        {"seen", NotchKind_String, NotchValue_String, -1, true, 1},
        {"view", NotchKind_CameraParams, NotchValue_Float, 13, true, 1},
    };
    // Fatal on a mismatch, because the loop indexes both lists with the same number.
    ASSERT_EQ(instance->Properties().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        const NotchExposedProperty& p = *instance->Properties()[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(p.id, row.id);  // library order, the layer switch and the unknown type left out
        EXPECT_EQ(p.GetKind(), row.kind);
        EXPECT_EQ(p.GetValueClass(), row.valueClass);
        EXPECT_EQ(p.readable, row.readable);
        // The cast gives null for a property that is not a float record, which skips these checks.
        if (auto* f = dynamic_cast<const NotchExposedPropertyFloat*>(&p))
        {
            EXPECT_EQ(f->valueCount, row.valueCount);
            EXPECT_EQ(f->ValuesInRecord(), row.inRecord);
            EXPECT_EQ(f->dmxOffset, 12);
        }
    }
    auto& speed = static_cast<NotchExposedPropertyFloat&>(*Find(*instance, "speed"));
    EXPECT_EQ(speed.name, "Speed (m/s)");
    EXPECT_EQ(speed.group, "Motion");
    // The index is the library's own and not the position in this list: speed comes first here but
    // has index 1, as entries left out of the list still count.
    EXPECT_EQ(speed.index, 1);
    EXPECT_TRUE(speed.hasRange);
    EXPECT_FLOAT_EQ(speed.minimum, 0.0f);
    EXPECT_FLOAT_EQ(speed.maximum, 5.0f);
    auto& tint = static_cast<NotchExposedPropertyFloat&>(*Find(*instance, "tint"));
    EXPECT_FLOAT_EQ(tint.Values()[1], 0.4f);
    auto& mode = static_cast<NotchExposedPropertyInt&>(*Find(*instance, "mode"));
    EXPECT_EQ(mode.choices, (std::vector<std::string>{"Soft", "Hard"}));
    EXPECT_EQ(mode.value, 1);
    auto& title = static_cast<NotchExposedPropertyString&>(*Find(*instance, "title"));
    EXPECT_EQ(title.value, "Hello");
    EXPECT_STREQ(title.fixedCopy, "Hello");
    // The layer switch is missing from Properties() and is reached only here. Its choices are the
    // layer names.
    ASSERT_NE(instance->LayerProperty(), nullptr);
    EXPECT_EQ(instance->LayerProperty()->choices, (std::vector<std::string>{"Main", "Second"}));
}

TEST_F(NotchPropertiesTest, LayersListTheirActivePropertiesAndSelectingOneTellsTheBlock)
{
    NotchInstancePlayer* instance = Instance();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->Layers().size(), 2u);
    EXPECT_EQ(instance->Layers()[0]->name, "Main");
    EXPECT_EQ(instance->Layers()[1]->guid, "guid-second");
    ASSERT_NE(instance->CurrentLayer(), nullptr);
    EXPECT_EQ(instance->CurrentLayer()->name, "Main");
    EXPECT_EQ(instance->GetActiveProperties().size(), instance->Properties().size());
    // Creating the instance already chose the first layer and told the block so. The value sent is
    // the layer's position, so Main is 0 and Second is 1.
    EXPECT_EQ(block.LastCall(), "DemolitionSetPropertyValueById layerlayerlayer 0");

    // Layers are selected by guid and not by name. The active list then shrinks from every
    // property to the three of that layer.
    EXPECT_TRUE(instance->SelectLayer("guid-second"));
    EXPECT_EQ(block.LastCall(), "DemolitionSetPropertyValueById layerlayerlayer 1");
    std::vector<std::string> ids;
    for (NotchExposedProperty* p : instance->GetActiveProperties()) ids.push_back(p->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"speed", "tint", "level"}));
}

// The array element count is the block's word: one whose values would not fit a property's
// record (or would not even be countable) leaves that property out and says so, and the others
// are listed as ever.
TEST_F(NotchPropertiesTest, AnArrayTooLargeToHoldIsLeftOut)
{
    Logger logger;
    SetLogger(&logger);
    struct Case
    {
        // The property to enlarge, its element count, and whether it should still be listed.
        // valueCount is compared only for one that is listed.
        const char* id;
        int elements;
        bool listed;
        int valueCount;
    } cases[] = {
        {"points", 65536, true, 196608},  // float3 x 65536: large, still held
        {"points", 400000, false, 0},     // 1.2 million values: more than a property holds
        {"points", 1 << 30, false, 0},    // 3 x 2^30 does not fit a 32-bit count
        {"matrix", 1 << 28, false, 0},    // nor does 16 x 2^28
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.elements));
        block.reset();
        // Comes before Instance(), because the count is read while the properties are being
        // listed.
        block.setArrayCount(c.id, c.elements);
        logger.Clear();
        NotchInstancePlayer* instance = Instance();
        ASSERT_NE(instance, nullptr);
        NotchExposedProperty* p = Find(*instance, c.id);
        EXPECT_EQ(p != nullptr, c.listed);
        // Find gives null for a property left out, and a dynamic_cast of null is null again, so
        // this needs no check of its own.
        if (auto* f = dynamic_cast<NotchExposedPropertyFloat*>(p))
        {
            EXPECT_EQ(f->valueCount, c.valueCount);
        }
        EXPECT_NE(Find(*instance, "speed"), nullptr);
        if (!c.listed)
        {
            EXPECT_NE(logger.WindowText().find("too many array elements"), std::string::npos) << logger.WindowText();
        }
        // Unloads everything, so the next case lists its properties from a fresh load.
        host.ReleaseAll();
    }
    SetLogger(nullptr);
}

TEST_F(NotchPropertiesTest, ValuesGoByTheBestCallTheLibraryOffers)
{
    NotchInstancePlayer* instance = Instance();
    ASSERT_NE(instance, nullptr);
    std::vector<float> values(36);
    // The values are 0.5, 1.0, 1.5 and so on up to 18.0. No two are equal, so a shifted or
    // repeated value shows in the recorded call.
    for (size_t i = 0; i < values.size(); ++i) values[i] = 0.5f * static_cast<float>(i + 1);
    struct Case
    {
        const char* id;
        int count;
        const char* call;
    };
    // One value for a single float goes by index. Three values for the same property go by text
    // and are cut to one. A float array goes by index with its count, here all 36 values of
    // targets at library index 11.
    const Case cases[] = {
        {"speed", 1, "DemolitionSetFloatPropertyValueByIndex 1 0.5000"},
        {"speed", 3, "DemolitionSetPropertyValueById speed 0.5000"},  // cut to its value count
        {"tint", 4, "DemolitionSetPropertyValueById tint 0.5000, 1.0000, 1.5000, 2.0000"},
        {"targets", 36, "DemolitionSetFloatArrayPropertyValueByIndex 11 36"},
        // Transforms and matrices arrive whole, not as their first number.
        {"pqs", 10, "DemolitionSetPropertyValueById pqs 0.5000, 1.0000, 1.5000, 2.0000, 2.5000, 3.0000, 3.5000, "
                    "4.0000, 4.5000, 5.0000"},
        {"camera", 13, "DemolitionSetPropertyValueById camera 0.5000, 1.0000, 1.5000, 2.0000, 2.5000, 3.0000, "
                       "3.5000, 4.0000, 4.5000, 5.0000, 5.5000, 6.0000, 6.5000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        NotchExposedProperty* p = Find(*instance, c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(instance->SetFloatValues(*p, values.data(), c.count));
        EXPECT_EQ(block.LastCall(), c.call);
    }
    NotchExposedProperty* count = Find(*instance, "count");
    EXPECT_TRUE(instance->SetIntValue(*count, -4));
    EXPECT_EQ(block.LastCall(), "DemolitionSetPropertyValueById count -4");
    // Reads the value back as text, which shows that the block holds the -4.
    instance->RefreshValueText(*count);
    EXPECT_EQ(count->valueText, "-4");
    // A property the block does not know is refused.
    NotchExposedPropertyFloat stray;
    stray.id = "nothing";
    stray.kind = NotchKind_Colour;
    EXPECT_FALSE(instance->SetFloatValues(stray, values.data(), 4));
}

// A library with only the property exports every one has (an older Notch) still lists its
// properties: none is readable, none is an array, the DMX figures keep their defaults, every
// property is in every layer, and values go through the one text setter.
TEST_F(NotchPropertiesTest, ALibraryWithOnlyTheRequiredExportsListsItsPropertiesWithTheDefaults)
{
    // The fixture's own controls belong to the full library, so this one needs its own to read the
    // right recording.
    BlockControls older(kRequiredOnlyLibrary);
    ASSERT_NE(older.handle, nullptr) << dlerror();
    NotchInstancePlayer* instance = host.CreateInstance(kRequiredOnlyLibrary);
    ASSERT_NE(instance, nullptr);
    ASSERT_FALSE(instance->Properties().empty());
    for (const auto& p : instance->Properties())
    {
        SCOPED_TRACE(p->id);
        EXPECT_EQ(p->readable, 0);
        if (const auto* f = dynamic_cast<const NotchExposedPropertyFloat*>(p.get()))
        {
            // No element count, no DMX offset and no 16-bit flag can be asked for, so these are
            // the record's defaults. The full library gives a DMX offset of 12 instead.
            EXPECT_EQ(f->arrayElementCount, 0);
            EXPECT_EQ(f->dmxOffset, -1);
            EXPECT_EQ(f->dmx16Bit, 0);
        }
    }
    // An array of six points in a newer library is one point here, read from its text.
    const auto* points = dynamic_cast<NotchExposedPropertyFloat*>(Find(*instance, "points"));
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->valueCount, 3);

    ASSERT_EQ(instance->Layers().size(), 2u);
    // The layers still exist because the switch is an ordinary property. Without the export that
    // tells which properties a layer uses, none may be hidden, whereas the full library's second
    // layer has only three.
    for (const auto& layer : instance->Layers())
        EXPECT_EQ(layer->active.size(), instance->Properties().size()) << layer->name;

    // Nine values fill targets here: without an element count it is a single position, rotation
    // and scale, not four.
    const float values[9] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f};
    const struct
    {
        const char* id;
        int count;
        const char* call;
    } cases[] = {
        {"speed", 1, "DemolitionSetPropertyValueById speed 0.5000"},
        {"targets", 9, "DemolitionSetPropertyValueById targets 0.5000, 1.0000, 1.5000, 2.0000, 2.5000, 3.0000, "
                       "3.5000, 4.0000, 4.5000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        NotchExposedProperty* p = Find(*instance, c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(instance->SetFloatValues(*p, values, c.count));
        EXPECT_EQ(older.LastCall(), c.call);
    }
}

TEST_F(NotchPropertiesTest, ARenderThatReportsChangedPropertiesReadsTheListAgain)
{
    NotchRenderTarget target(host);
    ASSERT_EQ(target.Create(32, 16), 0);
    NotchInstancePlayer* instance = Instance();
    ASSERT_NE(instance, nullptr);
    target.instance = instance;
    // The generation rises when the list is read again, so comparing it with a kept number shows
    // whether the properties have been replaced.
    const int generation = instance->PropertyGeneration();
    // The first render has no change to report and must leave the generation alone. Otherwise the
    // rise checked below would prove nothing.
    target.Render(target.Shared()->CopyTarget());
    EXPECT_FALSE(instance->PropertiesChanged());
    EXPECT_EQ(instance->PropertyGeneration(), generation);

    // Both settings are needed: one swaps in another set of properties, and the other makes the
    // block report the change that leads the render to read them.
    block.useSet(1);
    block.setChanged(1);
    target.Render(target.Shared()->CopyTarget());
    EXPECT_TRUE(instance->PropertiesChanged());
    EXPECT_GT(instance->PropertyGeneration(), generation);
    EXPECT_EQ(instance->Properties().size(), 3u);
    // No layer switch any more: no layers, every property active.
    EXPECT_TRUE(instance->Layers().empty());
    EXPECT_EQ(instance->CurrentLayer(), nullptr);
    EXPECT_EQ(instance->GetActiveProperties().size(), 3u);
    // The target only borrows the instance. The host still owns it and releases it in TearDown.
    target.instance = nullptr;
}
// A block's choice text lists its entries separated by a comma and a blank; a comma without
// the blank still separates two whole entries, and the last runs to the end of the text.
TEST(NotchChoiceText, EntriesAreCutAtEachCommaWithItsBlank)
{
    // At most one blank goes with its comma, so "A,  B" keeps the second blank in " B". A
    // separator at the end leaves an empty last entry, while an empty text has no entries at all.
    const struct
    {
        const char* text;
        std::vector<std::string> entries;
    } rows[] = {
        {"Soft, Hard", {"Soft", "Hard"}},
        {"Soft,Hard", {"Soft", "Hard"}},
        {"Only", {"Only"}},
        {"", {}},
        {"A, ", {"A", ""}},
        {"A,  B", {"A", " B"}},
    };
    // The quotes in the message make a blank at the end of a text visible.
    for (const auto& row : rows) EXPECT_EQ(SplitNotchChoices(row.text), row.entries) << '"' << row.text << '"';
}

}  // namespace notchprops
