// The GDTF export of layers, timelines and timeline groups: the description's channels, the
// package 7-Zip makes (read back with python3's zipfile, xmllint and a structure check of our
// own), and the failures of the packaging.
#include "dmx/export/GdtfDescription.h"
#include "dmx/export/GdtfPackage.h"
#include "dmx/export/GdtfSnapshot.h"
#include "core/util/UuidText.h"

#include "layers/LayerTestKit.h"
#include "variables/VBooleanVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VVariableList.h"
#include "variables/VariableDmxInput.h"
#include "core/util/LogCapture.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <rapidxml/rapidxml.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace layertest;

namespace
{
// One DMX channel of a description, as a console reads it.
struct Channel
{
    std::string attribute;
    int universe = 0;
    std::string offset;
    std::string highlight;
    std::string snap;
    std::string physicalTo;
    std::vector<std::string> sets;  // "Name=DMXFrom"
};

struct Description
{
    std::vector<std::string> attributes;
    std::vector<std::string> featureGroups;
    std::vector<Channel> channels;
};

std::string Attr(rapidxml::xml_node<>* node, const char* name)
{
    rapidxml::xml_attribute<>* a = node ? node->first_attribute(name) : nullptr;
    return a ? a->value() : "";
}

Description Parse(std::string text)
{
    Description d;
    rapidxml::xml_document<> doc;
    doc.parse<0>(text.data());
    auto* type = doc.first_node("GDTF")->first_node("FixtureType");
    auto* defs = type->first_node("AttributeDefinitions");
    for (auto* g = defs->first_node("FeatureGroups")->first_node(); g; g = g->next_sibling())
        d.featureGroups.push_back(Attr(g, "Name"));
    for (auto* a = defs->first_node("Attributes")->first_node(); a; a = a->next_sibling())
        d.attributes.push_back(Attr(a, "Name"));
    auto* channels = type->first_node("DMXModes")->first_node("DMXMode")->first_node("DMXChannels");
    for (auto* c = channels->first_node(); c; c = c->next_sibling())
    {
        Channel ch;
        auto* logical = c->first_node("LogicalChannel");
        auto* function = logical->first_node("ChannelFunction");
        ch.attribute = Attr(logical, "Attribute");
        ch.universe = std::stoi(Attr(c, "DMXBreak"));
        ch.offset = Attr(c, "Offset");
        ch.highlight = Attr(c, "Highlight");
        ch.snap = Attr(logical, "Snap");
        ch.physicalTo = Attr(function, "PhysicalTo");
        for (auto* s = function->first_node("ChannelSet"); s; s = s->next_sibling("ChannelSet"))
            ch.sets.push_back(Attr(s, "Name") + "=" + Attr(s, "DMXFrom"));
        d.channels.push_back(ch);
    }
    return d;
}

class GdtfExportTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        timeline = MakeTimeline();
        layer = MakeLayer(timeline, 0.0f, 10.0f);
        layer->CreateNewLayerVariables();
        // Only the variables a case adds take part in DMX.
        for (VVariableSubList* g : layer->variables->GroupList())
            for (VVariable* v : g->Variables()) v->IncludeInDMX.SetSilently(false);
        custom = layer->variables->FindGroup("Custom");
        ASSERT_NE(custom, nullptr);
    }
    void TearDown() override
    {
        SetGdtfArchiverProgram("");
        LayerTest::TearDown();
    }
    VVariable* Add(int32_t type, const char* name, int encoding = 0, VVariableSubList* group = nullptr)
    {
        VVariable* v = layer->variables->AddVariableOfType(group ? group : custom, type);
        v->Name.SetText(name);
        v->VarSize.SetSilently(encoding);
        v->IncludeInDMX.SetSilently(true);
        return v;
    }
    Description Layer() { return Parse(BuildLayerGdtfDescription(SnapshotLayerDmx(*layer, "Show"), "id")); }

    vxtest::ScopedAppFolders folders;
    TestTimeline* timeline = nullptr;
    VLayer* layer = nullptr;
    VVariableSubList* custom = nullptr;
};

std::vector<std::string> NumberedNames(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("Entry " + std::to_string(i));
    return names;
}

std::vector<std::string> Addresses(const Description& d)
{
    std::vector<std::string> out;
    for (const Channel& c : d.channels) out.push_back(c.attribute + "@" + std::to_string(c.universe) + "/" + c.offset);
    return out;
}
}  // namespace

// Components run past channel 512 into the next universe, one channel each; a wide Float at
// channel 512 keeps its two channels in its universe and the next variable carries over.
TEST_F(GdtfExportTest, ChannelsRunAcrossTheUniverseEnd)
{
    struct Case
    {
        int channel;
        std::vector<std::pair<int32_t, int>> variables;  // type, encoding
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {511, {{VariableType_Color, 0}, {VariableType_Float, 0}},
         {"V0 Red@1/511", "V0 Green@1/512", "V0 Blue@2/1", "V0 Alpha@2/2", "V1@2/3"}},
        {512, {{VariableType_Float, 1}, {VariableType_Float, 0}}, {"V0@1/512,513", "V1@2/2"}},
    };
    for (const Case& c : cases)
    {
        for (VVariable* v : std::vector<VVariable*>(custom->Variables())) layer->variables->RemoveVariables({v});
        layer->SetDmxAddress(1, c.channel);
        int i = 0;
        for (auto [type, encoding] : c.variables) Add(type, ("V" + std::to_string(i++)).c_str(), encoding);
        const Description d = Layer();
        EXPECT_EQ(Addresses(d), c.expected) << c.channel;
        for (const Channel& ch : d.channels)
            if (ch.attribute.find("Red") != std::string::npos)
            {
                EXPECT_EQ(ch.highlight, "255/1");
            }
    }
}

// A console patched from the description drives each variable on the channels the program reads
// it from: every variable's channels start at its DMX offset and it has one channel of its width
// per component it takes, so the variables after a Camera properties variable stay in place, and
// a variable that takes no channel (a texture, a timecode, a list, an object reference) has none.
TEST_F(GdtfExportTest, EveryVariableStartsWhereTheProgramReadsIt)
{
    layer->SetDmxAddress(2, 500);
    const std::pair<int32_t, int> kinds[] = {{VariableType_CameraProperties, 0}, {VariableType_Float, 0},
                                             {VariableType_VXObject, 0},         {VariableType_String, 0},
                                             {VariableType_Vec2Array, 1},        {VariableType_Timecode, 0},
                                             {VariableType_Texture, 0},          {VariableType_OpenCV, 0},
                                             {VariableType_Vec3Array, 0},        {VariableType_TransformArray, 0},
                                             {VariableType_CameraProperties, 1}, {VariableType_Color, 0},
                                             {VariableType_Transform, 0},        {VariableType_Integer, 1}};
    std::vector<VVariable*> variables;
    int i = 0;
    for (auto [type, encoding] : kinds) variables.push_back(Add(type, ("V" + std::to_string(i++)).c_str(), encoding));
    layer->ApplyDmxAddress();
    const Description d = Layer();
    size_t at = 0;
    for (VVariable* v : variables)
    {
        const int width = v->VarSize.Value() + 1;
        const int channels = v->DmxChannelCount() / width;
        ASSERT_LE(at + channels, d.channels.size()) << v->NameText();
        const std::string first = d.channels[at].offset.substr(0, d.channels[at].offset.find(','));
        EXPECT_EQ(std::to_string(d.channels[at].universe) + "/" + first,
                  std::to_string(v->VarOffset / 512) + "/" + std::to_string(v->VarOffset % 512 + 1))
            << v->NameText() << " (" << v->GetTypeName() << ")";
        for (int k = 0; k < channels; ++k)
            EXPECT_EQ(d.channels[at + k].attribute.rfind(v->NameText(), 0), 0u) << v->NameText() << " channel " << k;
        at += static_cast<size_t>(channels);
    }
    EXPECT_EQ(at, d.channels.size());
    EXPECT_EQ(d.attributes.size(), d.channels.size());
}

// Names: repeated names are numbered, unsafe characters replaced, and every attribute a
// channel uses is defined.
TEST_F(GdtfExportTest, NamesAreMadeUniqueAndSafe)
{
    layer->SetDmxAddress(1, 1);
    Add(VariableType_Float, "Level");
    Add(VariableType_Float, "Level");
    Add(VariableType_Vec2, "A&B: x");
    const Description d = Layer();
    std::vector<std::string> channels;
    for (const Channel& c : d.channels) channels.push_back(c.attribute);
    EXPECT_EQ(channels, (std::vector<std::string>{"Level", "Level 2", "AandB_ x X", "AandB_ x Y"}));
    EXPECT_EQ(d.attributes, channels);
    // One feature group per variable group, with or without DMX variables.
    EXPECT_EQ(d.featureGroups.size(), layer->variables->GroupList().size());
}

// Variable groups of one name (a second group added under the offered name "Custom") or of
// names that become one once made safe each get a feature group of their own name, numbered as
// attributes are, and each attribute points at its own group's feature: a console finds every
// feature group and feature by its name.
TEST_F(GdtfExportTest, EveryVariableGroupHasAFeatureGroupOfItsOwn)
{
    layer->SetDmxAddress(1, 1);
    VVariableSubList* again = layer->variables->CreateSubList("Custom");
    VVariableSubList* slash = layer->variables->CreateSubList("Show/FX");
    VVariableSubList* underscore = layer->variables->CreateSubList("Show_FX");
    Add(VariableType_Float, "Level");
    Add(VariableType_Float, "Speed", 0, again);
    Add(VariableType_Float, "Rate", 0, slash);
    Add(VariableType_Boolean, "On", 0, underscore);

    std::string text = BuildLayerGdtfDescription(SnapshotLayerDmx(*layer, "Show"), "id");
    rapidxml::xml_document<> doc;
    doc.parse<0>(text.data());
    auto* definitions = doc.first_node("GDTF")->first_node("FixtureType")->first_node("AttributeDefinitions");
    std::vector<std::string> groups;
    for (auto* g = definitions->first_node("FeatureGroups")->first_node(); g; g = g->next_sibling())
        groups.push_back(Attr(g, "Name") + "." + Attr(g->first_node("Feature"), "Name"));
    std::vector<std::string> features;
    for (auto* a = definitions->first_node("Attributes")->first_node(); a; a = a->next_sibling())
        features.push_back(Attr(a, "Name") + "@" + Attr(a, "Feature"));

    ASSERT_GE(groups.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(groups.end() - 4, groups.end()),
              (std::vector<std::string>{"Custom.Custom", "Custom 2.Custom 2", "Show_FX.Show_FX", "Show_FX 2.Show_FX 2"}));
    EXPECT_EQ(features, (std::vector<std::string>{"Level@Custom.Custom", "Speed@Custom 2.Custom 2",
                                                  "Rate@Show_FX.Show_FX", "On@Show_FX 2.Show_FX 2"}));

    std::atomic<int32_t> state{1};
    ExportLayerGdtf(SnapshotLayerDmx(*layer, "Show"), state);
    EXPECT_EQ(vxtest::CommandOutput("python3 " VX_TEST_DATA_DIR "/dmx/check_gdtf.py '" +
                                    (GdtfCacheFolder() / "Vorexa@Show@Layer A.gdtf").string() + "'"),
              "OK");
}

// A numbered name is a name like any other: it is never handed out twice, whether the user
// wrote it or the numbering made it, and the channel of every variable uses the attribute
// defined for it, also when two names become one once made safe.
TEST_F(GdtfExportTest, NumberedAndSafeNamesNeverRepeat)
{
    struct Case
    {
        std::vector<std::pair<int32_t, const char*>> variables;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{{VariableType_Float, "Level"}, {VariableType_Float, "Level 2"}, {VariableType_Float, "Level"}},
         {"Level", "Level 2", "Level 3"}},
        {{{VariableType_Float, "Level"}, {VariableType_Float, "Level"}, {VariableType_Float, "Level 2"}},
         {"Level", "Level 2", "Level 2 2"}},
        {{{VariableType_Vec2, "Front/Back"}, {VariableType_Vec2, "Front_Back"}},
         {"Front_Back X", "Front_Back Y", "Front_Back X 2", "Front_Back Y 2"}},
    };
    for (const Case& c : cases)
    {
        for (VVariable* v : std::vector<VVariable*>(custom->Variables())) layer->variables->RemoveVariables({v});
        layer->SetDmxAddress(1, 1);
        for (auto [type, name] : c.variables) Add(type, name);
        const Description d = Layer();
        std::vector<std::string> channels;
        for (const Channel& ch : d.channels) channels.push_back(ch.attribute);
        EXPECT_EQ(channels, c.expected);
        EXPECT_EQ(d.attributes, c.expected);
    }
}

// A start channel far past 512 (a project holds any number) is counted on in 64 bits: the
// offsets run on without wrapping round to negative numbers, and the universe carries over.
TEST_F(GdtfExportTest, StartChannelsNearTheLargestNumberCountOn)
{
    TimelineDmxSnapshot t;
    t.name = "Far";
    t.universe = 1;
    t.channel = 2147483647;
    const Description timeline = Parse(BuildTimelineGdtfDescription(t, "id"));
    ASSERT_EQ(timeline.channels.size(), 7u);
    EXPECT_EQ(timeline.channels[0].offset, "2147483647");
    EXPECT_EQ(timeline.channels[1].offset, "2147483648");
    EXPECT_EQ(timeline.channels[6].offset, "2147483653");

    LayerDmxSnapshot far;
    far.name = "Far";
    far.universe = 1;
    far.channel = 2147483646;
    DmxVariableGroupRow group;
    group.name = "Custom";
    for (const char* name : {"V0", "V1"})
    {
        DmxVariableRow v;
        v.name = name;
        v.dataType = VariableType_Float;
        v.width = 2;
        v.channelCount = 2;
        v.ranges = {{0.0f, 1.0f}};
        group.variables.push_back(v);
    }
    far.groups.push_back(group);
    const Description layerDescription = Parse(BuildLayerGdtfDescription(far, "id"));
    // 2147483648 is channel 512 of universe 1 + 4194303.
    EXPECT_EQ(Addresses(layerDescription), (std::vector<std::string>{"V0@1/2147483646,2147483647", "V1@4194304/512,513"}));
}

// The channel sets of switches and lists: a switch is on from 128 as the program reads it;
// enumerations spread over the range; dropdown entry i sits at the value i, whatever the width.
TEST_F(GdtfExportTest, SwitchesAndListsGetTheirChannelSets)
{
    layer->SetDmxAddress(1, 1);
    Add(VariableType_Boolean, "On");
    Add(VariableType_Boolean, "Wide", 1);
    auto* list = dynamic_cast<VIntegerVariable*>(Add(VariableType_Integer, "Mode", 1));
    ASSERT_NE(list, nullptr);
    auto* input = dynamic_cast<VIntegerInput*>(list->GetInput());
    ASSERT_NE(input, nullptr);
    input->mode.SetSilently(1);
    input->labels.SetSilently({"Low", "High"});
    const Description d = Layer();
    ASSERT_EQ(d.channels.size(), 3u);
    EXPECT_EQ(d.channels[0].sets, (std::vector<std::string>{"OFF=0/1", "ON=128/1"}));
    EXPECT_EQ(d.channels[1].sets, (std::vector<std::string>{"OFF=0/2", "ON=32768/2"}));
    EXPECT_EQ(d.channels[2].sets, (std::vector<std::string>{"Low=0/2", "High=1/2"}));
    EXPECT_EQ(d.channels[2].physicalTo, "1.000000");
    EXPECT_EQ(d.channels[0].snap, "Yes");
}

// A console that recalls a channel set drives the variable to that set's entry, as the program
// reads the channel: each set's DMX value, sent on the variable's channels, gives a switch its
// state and a dropdown or an enumeration the entry of that set, one byte wide or two.
TEST_F(GdtfExportTest, EachChannelSetGivesTheEntryItNames)
{
    struct Case
    {
        const char* what;
        int32_t type;
        int encoding;
        int32_t mode;        // Integer: 1 dropdown
        int32_t enumerator;  // Integer: the enumeration kind, 0 none
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"switch", VariableType_Boolean, 0, 0, 0, {}},
        {"two-byte switch", VariableType_Boolean, 1, 0, 0, {}},
        {"dropdown", VariableType_Integer, 0, 1, 0, {"Low", "Mid", "High"}},
        {"two-byte dropdown", VariableType_Integer, 1, 1, 0, {"Low", "Mid", "High"}},
        {"enumeration", VariableType_Integer, 0, 0, 3, {}},
        {"two-byte enumeration", VariableType_Integer, 1, 0, 3, {}},
        // More names than one byte counts: the entries past 255 have no value of their own.
        {"dropdown longer than its byte", VariableType_Integer, 0, 1, 0, NumberedNames(300)},
    };
    for (const Case& c : cases)
    {
        for (VVariable* v : std::vector<VVariable*>(custom->Variables())) layer->variables->RemoveVariables({v});
        layer->SetDmxAddress(1, 1);
        VVariable* v = Add(c.type, "V", c.encoding);
        v->InputSource.SetSilently(InputSource_Dmx);
        if (auto* n = dynamic_cast<VIntegerVariable*>(v))
        {
            // An enumeration is taken over from a node's input, as the program makes one.
            VIntegerInput pin("Level", nullptr, 0);
            pin.SetEnumerator(c.enumerator);
            ASSERT_TRUE(n->SetFromInput(&pin, true)) << c.what;
            auto* input = dynamic_cast<VIntegerInput*>(n->GetInput());
            ASSERT_NE(input, nullptr) << c.what;
            input->mode.SetSilently(c.mode);
            input->labels.SetSilently(c.labels);
        }
        layer->ApplyDmxAddress();
        ASSERT_GE(v->VarOffset, 0) << c.what;
        const Description d = Layer();
        ASSERT_EQ(d.channels.size(), 1u) << c.what;
        ASSERT_GE(d.channels[0].sets.size(), 2u) << c.what;
        for (size_t i = 0; i < d.channels[0].sets.size(); ++i)
        {
            const std::string& set = d.channels[0].sets[i];
            const std::string from = set.substr(set.find('=') + 1);
            const uint64_t value = std::stoull(from.substr(0, from.find('/')));
            const int width = std::stoi(from.substr(from.find('/') + 1));
            ASSERT_EQ(width, c.encoding + 1) << c.what << ": " << set;
            const int universe = v->VarOffset / kDmxUniverseSize;
            std::vector<uint8_t> data(kDmxUniverseSize, 0);
            for (int k = 0; k < width; ++k)
                data[static_cast<size_t>(v->VarOffset % kDmxUniverseSize + k)] = uint8_t(value >> (8 * (width - 1 - k)));
            GetVariableDmxInput().ReceiveUniverse(universe, data);
            v->Update();
            int32_t entry = -1;
            if (auto* b = dynamic_cast<VBooleanVariable*>(v)) entry = b->Value() ? 1 : 0;
            if (auto* n = dynamic_cast<VIntegerVariable*>(v)) entry = n->Value();
            EXPECT_EQ(entry, static_cast<int32_t>(i)) << c.what << ": " << set;
        }
    }
}

// An Integer variable's physical range follows what it offers: a plain number (its pin bound to
// no enumeration, written 0 or -1) its limits, an enumeration its labels, a dropdown its names.
TEST_F(GdtfExportTest, IntegerChannelsTakeTheRangeOfWhatTheyOffer)
{
    struct Case
    {
        const char* name;
        int32_t enumerator;
        int32_t mode;
        std::vector<std::string> labels;
        const char* physicalTo;  // "" when the function has no physical range
        size_t sets;
    };
    const Case cases[] = {
        {"plain", 0, 0, {}, "40.000000", 0},
        {"plain, no enumeration as -1", -1, 0, {}, "40.000000", 0},
        {"dropdown", 0, 1, {"Low", "Mid", "High"}, "2.000000", 3},
        {"an enumeration", 3, 0, {}, "", 0},  // the physical range is the label count's, checked below
    };
    for (const Case& c : cases)
    {
        for (VVariable* v : std::vector<VVariable*>(custom->Variables())) layer->variables->RemoveVariables({v});
        layer->SetDmxAddress(1, 1);
        auto* variable = dynamic_cast<VIntegerVariable*>(Add(VariableType_Integer, "Count"));
        ASSERT_NE(variable, nullptr) << c.name;
        auto* input = dynamic_cast<VIntegerInput*>(variable->GetInput());
        ASSERT_NE(input, nullptr) << c.name;
        input->SetEnumerator(c.enumerator);
        input->mode.SetSilently(c.mode);
        input->labels.SetSilently(c.labels);
        input->minimum.SetSilently(-5);
        input->maximum.SetSilently(40);
        const Description d = Layer();
        ASSERT_EQ(d.channels.size(), 1u) << c.name;
        if (c.enumerator > 0)
        {
            const size_t n = VIntegerInput::EnumerationLabels(c.enumerator).size();
            ASSERT_GE(n, 2u) << c.name;
            EXPECT_EQ(d.channels[0].physicalTo, std::to_string(n - 1) + ".000000") << c.name;
            EXPECT_EQ(d.channels[0].sets.size(), n) << c.name;
            continue;
        }
        EXPECT_EQ(d.channels[0].physicalTo, c.physicalTo) << c.name;
        EXPECT_EQ(d.channels[0].sets.size(), c.sets) << c.name;
    }
}

// The fixture type is named after the exported object and described by its notes, made safe
// as every text of the description is: for a layer as for a timeline and a group.
TEST_F(GdtfExportTest, TheFixtureTypeIsNamedAndDescribedByItsObject)
{
    auto typeAttributes = [](std::string text) {
        rapidxml::xml_document<> doc;
        doc.parse<0>(text.data());
        auto* type = doc.first_node("GDTF")->first_node("FixtureType");
        return std::vector<std::string>{Attr(type, "Name"), Attr(type, "LongName"), Attr(type, "Description")};
    };
    layer->Name.SetText("Wash: left");
    layer->Notes.SetText("Front & back");
    EXPECT_EQ(typeAttributes(BuildLayerGdtfDescription(SnapshotLayerDmx(*layer, "Show"), "id")),
              (std::vector<std::string>{"Wash_ left", "Wash_ left", "Front and back"}));

    TimelineDmxSnapshot t;
    t.name = "Main";
    t.notes = "Act 1";
    EXPECT_EQ(typeAttributes(BuildTimelineGdtfDescription(t, "id")), (std::vector<std::string>{"Main", "Main", "Act 1"}));
}

// A timeline's channels follow its start address without wrapping; a cue without a channel is
// left out but its attribute stays defined. A group at -1/-1 starts at 1/1.
TEST_F(GdtfExportTest, TimelineAndGroupChannels)
{
    TimelineDmxSnapshot t;
    t.name = "Main";
    t.universe = 2;
    t.channel = 510;
    t.cueY = -1;
    for (size_t i = 0; i < 7; ++i) t.playRanges[i] = {int32_t(i * 35), int32_t(i * 35 + 34)};
    Description d = Parse(BuildTimelineGdtfDescription(t, "id"));
    EXPECT_EQ(Addresses(d), (std::vector<std::string>{"PlayState@2/510", "Fade@2/511", "Volume@2/512", "Engaged@2/513",
                                                      "CueX@2/514", "CueZ@2/516"}));
    EXPECT_EQ(d.attributes.size(), 7u);
    EXPECT_EQ(d.channels[3].sets, (std::vector<std::string>{"OFF=0/1", "ON=128/1"}));
    EXPECT_EQ(d.channels[0].sets.front(), "Play=0/1");
    EXPECT_EQ(d.channels[0].sets.back(), "Next landmark=210/1");

    TimelineDmxSnapshot g;
    g.isGroup = true;
    g.name = "Group";
    g.engaged = 1;
    d = Parse(BuildTimelineGdtfDescription(g, "id"));
    EXPECT_EQ(Addresses(d), (std::vector<std::string>{"PlayState@1/1", "Engaged@1/2"}));
}

// The play-state channel is one byte: a range read from a hand-edited file that starts below 0
// is set from 0, and a range no byte reaches (from 256 up) is no set of the channel.
TEST_F(GdtfExportTest, PlayStateSetsStayWithinOneByte)
{
    TimelineDmxSnapshot t;
    t.name = "Main";
    for (size_t i = 0; i < 7; ++i) t.playRanges[i] = {int32_t(i * 35), int32_t(i * 35 + 34)};
    t.playRanges[0] = {-5, 34};
    t.playRanges[4] = {300, 340};
    t.playRanges[6] = {255, 512};
    const Description d = Parse(BuildTimelineGdtfDescription(t, "id"));
    ASSERT_FALSE(d.channels.empty());
    EXPECT_EQ(d.channels[0].sets, (std::vector<std::string>{"Play=0/1", "Play section then pause=35/1",
                                                            "Loop section=70/1", "Pause=105/1",
                                                            "Previous landmark=175/1", "Next landmark=255/1"}));
}

// The worker makes <cache>/Vorexa@<timeline>@<layer>.gdtf: a zip with one stored member,
// description.xml, well formed and of the GDTF 1.2 structure; a second export replaces it.
TEST_F(GdtfExportTest, ThePackageHoldsOneCheckedDescription)
{
    layer->SetDmxAddress(1, 511);
    Add(VariableType_Color, "Tint");
    Add(VariableType_Boolean, "On");
    Add(VariableType_Transform, "Place", 1);
    Add(VariableType_CameraProperties, "Cam");
    vxtest::LogCapture log;
    std::atomic<int32_t> state{1};
    ExportLayerGdtf(SnapshotLayerDmx(*layer, "Show"), state);
    EXPECT_EQ(state.load(), 2);
    const fs::path package = GdtfCacheFolder() / "Vorexa@Show@Layer A.gdtf";
    ASSERT_TRUE(fs::exists(package)) << log.Text();
    EXPECT_NE(log.Text().find("GDTF file exported!"), std::string::npos);
    EXPECT_FALSE(fs::exists(GdtfCacheFolder() / "description.xml"));
    const std::string p = "'" + package.string() + "'";
    EXPECT_EQ(vxtest::CommandOutput("python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                    "print([(i.filename, i.compress_type) for i in z.infolist()])\" " + p),
              "[('description.xml', 0)]");
    EXPECT_EQ(vxtest::CommandOutput("python3 -c \"import sys,zipfile; sys.stdout.buffer.write("
                                    "zipfile.ZipFile(sys.argv[1]).read('description.xml'))\" " + p +
                                    " | xmllint --noout - && echo well-formed"),
              "well-formed");
    EXPECT_EQ(vxtest::CommandOutput("python3 " VX_TEST_DATA_DIR "/dmx/check_gdtf.py " + p), "OK");

    // The second export replaces the first package.
    const auto first = fs::last_write_time(package);
    layer->Name.SetText("Layer A");
    Add(VariableType_Float, "More");
    state = 1;
    ExportLayerGdtf(SnapshotLayerDmx(*layer, "Show"), state);
    EXPECT_EQ(vxtest::CommandOutput("python3 -c \"import sys,zipfile; print(len(zipfile.ZipFile(sys.argv[1]).namelist()),"
                                    " b'More' in zipfile.ZipFile(sys.argv[1]).read('description.xml'))\" " + p),
              "1 True");
    EXPECT_GE(fs::last_write_time(package), first);
}

// Names keep to the characters a GDTF name may hold: a "." (which links cut at), "!", "," and
// the like become "_" in every name of the fixture type, its features, attributes, channel
// functions and channel sets, while the long name and the description keep the text as written;
// names that become one this way are numbered apart.
TEST_F(GdtfExportTest, NamesKeepToTheCharactersOfGdtfNames)
{
    layer->SetDmxAddress(1, 1);
    layer->Name.SetText("Wall v1.2");
    VVariableSubList* dotted = layer->variables->CreateSubList("FX.1");
    Add(VariableType_Float, "Speed 0.5", 0, dotted);
    Add(VariableType_Float, "Speed 0_5", 0, dotted);
    Add(VariableType_Color, "Tint!", 0, dotted);
    auto* mode = dynamic_cast<VIntegerVariable*>(Add(VariableType_Integer, "Mode, fast", 0, dotted));
    ASSERT_NE(mode, nullptr);
    auto* input = dynamic_cast<VIntegerInput*>(mode->GetInput());
    ASSERT_NE(input, nullptr);
    input->mode.SetSilently(1);
    input->labels.SetSilently({"Slow.", "Fast~"});

    const std::string text = BuildLayerGdtfDescription(SnapshotLayerDmx(*layer, "Show"), "id");
    const Description d = Layer();
    EXPECT_EQ(d.attributes, (std::vector<std::string>{"Speed 0_5", "Speed 0_5 2", "Tint_ Red", "Tint_ Green",
                                                      "Tint_ Blue", "Tint_ Alpha", "Mode_ fast"}));
    std::vector<std::string> channels;
    for (const Channel& ch : d.channels) channels.push_back(ch.attribute);
    EXPECT_EQ(channels, d.attributes);
    EXPECT_EQ(d.channels.back().sets, (std::vector<std::string>{"Slow_=0/1", "Fast_=1/1"}));
    EXPECT_NE(text.find("Feature=\"FX_1.FX_1\""), std::string::npos) << text;
    EXPECT_NE(text.find("Name=\"Wall v1_2\""), std::string::npos) << text;
    EXPECT_NE(text.find("LongName=\"Wall v1.2\""), std::string::npos) << text;

    std::atomic<int32_t> state{1};
    ExportLayerGdtf(SnapshotLayerDmx(*layer, "Show"), state);
    EXPECT_EQ(vxtest::CommandOutput("python3 " VX_TEST_DATA_DIR "/dmx/check_gdtf.py '" +
                                    (GdtfCacheFolder() / "Vorexa@Show@Wall v1.2.gdtf").string() + "'"),
              "OK");
}

// A timeline and a group package pass the same checks.
TEST_F(GdtfExportTest, TimelinePackagesPassTheStructureCheck)
{
    TimelineDmxSnapshot t;
    t.name = "Main: show";
    for (size_t i = 0; i < 7; ++i) t.playRanges[i] = {int32_t(i * 35), int32_t(i * 35 + 34)};
    std::atomic<int32_t> state{1};
    ExportTimelineGdtf(t, state);
    t.isGroup = true;
    t.name = "Group";
    ExportTimelineGdtf(t, state);
    for (const char* name : {"Vorexa@Main_ show.gdtf", "Vorexa@Group.gdtf"})
        EXPECT_EQ(vxtest::CommandOutput("python3 " VX_TEST_DATA_DIR "/dmx/check_gdtf.py '" +
                                        (GdtfCacheFolder() / name).string() + "'"),
                  "OK")
            << name;
}

// An archiver that fails, or cannot be started, is no package: the failure is logged, the
// description stays and no ".gdtf" appears; the state still ends at 2.
TEST_F(GdtfExportTest, AFailedPackagingIsReportedAndKeepsTheDescription)
{
    layer->SetDmxAddress(1, 1);
    Add(VariableType_Float, "Level");
    for (const char* archiver : {"false", "/nonexistent/7z"})
    {
        SetGdtfArchiverProgram(archiver);
        vxtest::LogCapture log;
        std::atomic<int32_t> state{1};
        ExportLayerGdtf(SnapshotLayerDmx(*layer, "Fail"), state);
        EXPECT_EQ(state.load(), 2);
        EXPECT_NE(log.Text().find("Failed to package GDTF file"), std::string::npos) << archiver;
        EXPECT_EQ(log.Text().find("GDTF file exported!"), std::string::npos) << archiver;
        EXPECT_TRUE(fs::exists(GdtfCacheFolder() / "description.xml")) << archiver;
        EXPECT_FALSE(fs::exists(GdtfCacheFolder() / "Vorexa@Fail@Layer A.gdtf")) << archiver;
    }
}

// A description that cannot be written (the cache folder is a file, or a folder stands where
// description.xml goes) is reported as such and never handed to the archiver; the state still
// ends at 2 and no package appears.
TEST_F(GdtfExportTest, ADescriptionThatCannotBeWrittenIsReportedAndNotPackaged)
{
    layer->SetDmxAddress(1, 1);
    Add(VariableType_Float, "Level");
    // An archiver that would be run reports "Failed to package GDTF file".
    SetGdtfArchiverProgram("/nonexistent/7z");
    const fs::path cache = GdtfCacheFolder();
    const std::function<void()> blockers[] = {
        [&] { vxtest::WriteFile(cache, "not a folder"); },
        [&] { fs::create_directories(cache / "description.xml"); },
    };
    for (size_t i = 0; i < std::size(blockers); ++i)
    {
        SCOPED_TRACE(i == 0 ? "cache is a file" : "description.xml is a folder");
        std::error_code ec;
        fs::remove_all(cache, ec);
        blockers[i]();
        vxtest::LogCapture log;
        std::atomic<int32_t> state{1};
        ExportLayerGdtf(SnapshotLayerDmx(*layer, "Blocked"), state);
        EXPECT_EQ(state.load(), 2);
        EXPECT_NE(log.Text().find("Failed to export GDTF file"), std::string::npos) << log.Text();
        EXPECT_EQ(log.Text().find("Failed to package GDTF file"), std::string::npos) << log.Text();
        EXPECT_EQ(log.Text().find("GDTF file exported!"), std::string::npos) << log.Text();
        EXPECT_FALSE(fs::exists(cache / "Vorexa@Blocked@Layer A.gdtf"));
    }
    std::error_code ec;
    fs::remove_all(cache, ec);
}

// Each fixture type gets a fresh identifier in the layout of a version-4 UUID.
TEST(GdtfFixtureTypeId, IsAFreshVersionFourUuidText)
{
    const std::string a = GenerateUuidText();
    const std::string b = GenerateUuidText();
    EXPECT_NE(a, b);
    for (const std::string& id : {a, b})
    {
        ASSERT_EQ(id.size(), 36u) << id;
        for (size_t i = 0; i < id.size(); ++i)
        {
            if (i == 8 || i == 13 || i == 18 || i == 23) EXPECT_EQ(id[i], '-') << id;
            else EXPECT_NE(std::string("0123456789abcdef").find(id[i]), std::string::npos) << id;
        }
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    }
}
