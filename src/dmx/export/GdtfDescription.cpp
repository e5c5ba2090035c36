// Builds the GDTF description in memory with RapidXML and prints it.
#include "dmx/export/GdtfDescription.h"

#include "core/util/TextConversion.h"
#include "variables/VCameraPropertiesVariable.h"
#include "variables/VVariable.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>

namespace
{
using XmlNode = rapidxml::xml_node<char>;
using XmlDocument = rapidxml::xml_document<char>;
using Attributes = std::initializer_list<std::pair<const char*, std::string>>;

constexpr const char* kGeometry = "MediaServerLayer";
constexpr const char* kAttributeColour = "0.650000,0.850000,0.180000";

std::string Sanitized(const std::string& text) { return SanitizeFileName(text, '_'); }

// A name of the description (of the fixture type, a feature, an attribute, a channel function
// or a channel set): made safe, then every character below 128 that a GDTF name may not hold
// becomes "_" as well. A "." above all: links name their parts joined by ".", so "FX.1" would
// be read as two names.
std::string GdtfName(const std::string& text)
{
    static constexpr std::string_view kAllowed =
        " \"#%'()*+-/0123456789:;<=>@ABCDEFGHIJKLMNOPQRSTUVWXYZ_`abcdefghijklmnopqrstuvwxyz";
    std::string name = Sanitized(text);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 128 && kAllowed.find(c) == std::string_view::npos) c = '_';
    return name;
}

std::string Real(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    return buffer;
}

std::string DmxValue(int64_t value, int width)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%" PRId64 "/%d", value, width);
    return buffer;
}

int64_t MaxDmxValue(int width) { return (int64_t{1} << (8 * width)) - 1; }

// The document with its strings copied into the document's pool.
class Builder
{
public:
    XmlNode* Element(XmlNode* parent, const char* name, Attributes attributes = {})
    {
        XmlNode* node = doc.allocate_node(rapidxml::node_element, doc.allocate_string(name));
        for (const auto& [key, value] : attributes)
            node->append_attribute(doc.allocate_attribute(doc.allocate_string(key), doc.allocate_string(value.c_str())));
        (parent ? parent : static_cast<XmlNode*>(&doc))->append_node(node);
        return node;
    }

    std::string Print()
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
        rapidxml::print(std::back_inserter(text), doc, 0);
        return text;
    }

    XmlDocument doc;
};

// The parts every description shares; the caller fills the feature groups, attributes and
// DMX channels.
struct Skeleton
{
    XmlNode* featureGroups = nullptr;
    XmlNode* attributes = nullptr;
    XmlNode* channels = nullptr;
};

Skeleton WriteSkeleton(Builder& b, const std::string& name, const std::string& notes, const std::string& id)
{
    Skeleton s;
    XmlNode* root = b.Element(nullptr, "GDTF", {{"DataVersion", "1.2"}});
    XmlNode* type = b.Element(root, "FixtureType",
                              {{"CanHaveChildren", "No"},
                               {"Description", Sanitized(notes)},
                               {"FixtureTypeID", id},
                               {"LongName", Sanitized(name)},
                               {"Manufacturer", "Vorexa"},
                               {"Name", GdtfName(name)},
                               {"RefFT", ""},
                               {"ShortName", ""},
                               {"Thumbnail", ""},
                               {"ThumbnailOffsetX", "0"},
                               {"ThumbnailOffsetY", "0"}});
    XmlNode* definitions = b.Element(type, "AttributeDefinitions");
    b.Element(definitions, "ActivationGroups");
    s.featureGroups = b.Element(definitions, "FeatureGroups");
    s.attributes = b.Element(definitions, "Attributes");
    b.Element(type, "Wheels");
    XmlNode* physical = b.Element(type, "PhysicalDescriptions");
    b.Element(physical, "ColorSpace", {{"Mode", "sRGB"}, {"Name", "DefaultColorSpace"}});
    for (const char* empty : {"AdditionalColorSpaces", "Gamuts", "Filters", "Emitters", "DMXProfiles", "CRIs", "Connectors"})
        b.Element(physical, empty);
    XmlNode* properties = b.Element(physical, "Properties");
    b.Element(properties, "OperatingTemperature", {{"High", Real(40.0)}, {"Low", Real(0.0)}});
    b.Element(properties, "Weight", {{"Value", Real(0.0)}});
    b.Element(properties, "LegHeight", {{"Value", Real(0.0)}});
    XmlNode* models = b.Element(type, "Models");
    b.Element(models, "Model",
              {{"File", ""},
               {"Height", Real(1.0)},
               {"Length", Real(1.0)},
               {"Name", kGeometry},
               {"PrimitiveType", "Cube"},
               {"SVGFrontOffsetX", Real(0.0)},
               {"SVGFrontOffsetY", Real(0.0)},
               {"SVGOffsetX", Real(0.0)},
               {"SVGOffsetY", Real(0.0)},
               {"SVGSideOffsetX", Real(0.0)},
               {"SVGSideOffsetY", Real(0.0)},
               {"Width", Real(1.0)}});
    XmlNode* geometries = b.Element(type, "Geometries");
    b.Element(geometries, kGeometry,
              {{"Model", kGeometry},
               {"Name", kGeometry},
               {"Position", "{1.000000,0.000000,0.000000,0.000000}{0.000000,1.000000,0.000000,0.000000}"
                            "{0.000000,0.000000,1.000000,0.000000}{0,0,0,1}"}});
    XmlNode* modes = b.Element(type, "DMXModes");
    XmlNode* mode = b.Element(modes, "DMXMode", {{"Description", ""}, {"Geometry", kGeometry}, {"Name", "Standard"}});
    s.channels = b.Element(mode, "DMXChannels");
    b.Element(mode, "Relations");
    b.Element(mode, "FTMacros");
    for (const char* empty : {"Revisions", "FTPresets", "Protocols"}) b.Element(type, empty);
    return s;
}

void WriteFeatureGroup(Builder& b, const Skeleton& s, const std::string& name)
{
    XmlNode* group = b.Element(s.featureGroups, "FeatureGroup", {{"Name", name}, {"Pretty", name}});
    b.Element(group, "Feature", {{"Name", name}});
}

void WriteAttribute(Builder& b, const Skeleton& s, const std::string& feature, const std::string& name)
{
    b.Element(s.attributes, "Attribute",
              {{"Color", kAttributeColour},
               {"Feature", feature + "." + feature},
               {"Name", name},
               {"PhysicalUnit", "None"},
               {"Pretty", name}});
}

// The channels a run of width bytes occupies from channel c on, joined by ",".
std::string OffsetText(int64_t channel, int width)
{
    std::string text;
    for (int i = 0; i < width; ++i)
    {
        if (i) text += ",";
        text += std::to_string(channel + i);
    }
    return text;
}

struct ChannelSet
{
    std::string from;
    std::string name;
};

struct ChannelFunction
{
    std::string attribute;
    int width = 1;
    std::string max = "0.000000";
    std::string min = "0.000000";
    bool physical = false;
    std::string physicalFrom;
    std::string physicalTo;
    std::vector<ChannelSet> sets;
};

void WriteChannel(Builder& b, const Skeleton& s, int64_t universe, const std::string& highlight, int64_t channel,
                  bool snap, const ChannelFunction& f)
{
    XmlNode* dmx = b.Element(s.channels, "DMXChannel",
                             {{"DMXBreak", std::to_string(universe)},
                              {"Geometry", kGeometry},
                              {"Highlight", highlight},
                              {"Offset", OffsetText(channel, f.width)}});
    XmlNode* logical = b.Element(dmx, "LogicalChannel",
                                 {{"Attribute", f.attribute},
                                  {"DMXChangeTimeLimit", Real(0.0)},
                                  {"Master", "None"},
                                  {"MibFade", Real(0.0)},
                                  {"Snap", snap ? "Yes" : "No"}});
    XmlNode* function = b.Element(logical, "ChannelFunction",
                                  {{"Attribute", f.attribute},
                                   {"CustomName", ""},
                                   {"DMXFrom", DmxValue(0, f.width)},
                                   {"Default", DmxValue(0, f.width)},
                                   {"Max", f.max},
                                   {"Min", f.min},
                                   {"Name", f.attribute},
                                   {"OriginalAttribute", ""}});
    if (f.physical)
    {
        function->append_attribute(b.doc.allocate_attribute("PhysicalFrom", b.doc.allocate_string(f.physicalFrom.c_str())));
        function->append_attribute(b.doc.allocate_attribute("PhysicalTo", b.doc.allocate_string(f.physicalTo.c_str())));
    }
    function->append_attribute(b.doc.allocate_attribute("RealAcceleration", "0.000000"));
    function->append_attribute(b.doc.allocate_attribute("RealFade", "0.000000"));
    for (const ChannelSet& set : f.sets)
        b.Element(function, "ChannelSet", {{"DMXFrom", set.from}, {"Name", set.name}, {"WheelSlotIndex", "0"}});
}

// Advances a running address by n channels; past channel 512 it carries into the next universe.
void Advance(int64_t& universe, int64_t& channel, int n) { AdvanceDmxAddress(universe, channel, n); }

// ---- layers ------------------------------------------------------------------------------------

// The components a camera record takes from DMX, in its channel order: no more, so that a
// console patched from the description drives the next variable on the channels it is read from.
constexpr const char* kCameraComponents[] = {"PositionX", "PositionY", "PositionZ",   "QuatX",    "QuatY",  "QuatZ",
                                             "QuatW",     "FOV",       "AspectRatio", "NearClip", "FarClip"};
static_assert(std::size(kCameraComponents) == kCameraPropertyComponents);

std::vector<std::string> ComponentNames(int32_t dataType)
{
    switch (dataType)
    {
    case VariableType_Color: return {"Red", "Green", "Blue", "Alpha"};
    case VariableType_Vec2:
    case VariableType_Resolution: return {"X", "Y"};
    case VariableType_Vec3: return {"X", "Y", "Z"};
    case VariableType_Transform:
        return {"PositionX", "PositionY", "PositionZ", "RotationX", "RotationY", "RotationZ", "ScaleX", "ScaleY", "ScaleZ"};
    case VariableType_CameraProperties: return {std::begin(kCameraComponents), std::end(kCameraComponents)};
    default: return {};
    }
}

bool ComponentSnap(int32_t dataType)
{
    return !(dataType == VariableType_Color || dataType == VariableType_Vec2 || dataType == VariableType_Vec3);
}

std::pair<float, float> ComponentRange(const DmxVariableRow& v, int i)
{
    if (v.dataType == VariableType_CameraProperties)
        return (i >= 3 && i <= 6) ? std::pair<float, float>{0.0f, 1.0f} : std::pair<float, float>{0.0f, 65535.0f};
    if (i >= 0 && i < static_cast<int>(v.ranges.size())) return v.ranges[static_cast<size_t>(i)];
    return {0.0f, 1.0f};
}

// The physical range and channel sets of a variable without components.
void FillPlainFunction(const DmxVariableRow& v, ChannelFunction& f)
{
    const int w = v.width;
    auto physical = [&f](double from, double to) {
        f.physical = true;
        f.physicalFrom = Real(from);
        f.physicalTo = Real(to);
    };
    switch (v.dataType)
    {
    case VariableType_Float: physical(v.minimum, v.maximum); break;
    case VariableType_Integer:
    {
        const int n = static_cast<int>(v.labels.size());
        if (v.integerMode == 1)
        {
            physical(0.0, n > 0 ? n - 1 : 0);
            // The program reads a dropdown's channels as the entry's index itself, so entry i
            // is the DMX value i at the channel's width. Entries past the largest value of that
            // width cannot be reached and get no set: a value wider than its channel would
            // make the description one a console refuses.
            for (int i = 0; i < n && i <= MaxDmxValue(w); ++i)
                f.sets.push_back({DmxValue(i, w), GdtfName(v.labels[size_t(i)])});
        }
        // A pin bound to no enumeration holds 0 or -1 (the form some node pins are made with,
        // which a variable made from such a pin takes over): both are a plain number.
        else if (v.enumerationKind == 0 || v.enumerationKind == -1)
            physical(v.minimum, v.maximum);
        else if (v.enumerationKind >= 1 && v.enumerationKind <= 15)
        {
            physical(0.0, n > 0 ? n - 1 : 0);
            // One label takes the whole range from 0; none gives no sets.
            const int64_t step = n > 1 ? MaxDmxValue(w) / (n - 1) : 0;
            for (int i = 0; i < n; ++i) f.sets.push_back({DmxValue(i * step, w), GdtfName(v.labels[size_t(i)])});
        }
        break;
    }
    case VariableType_Boolean:
        physical(0.0, 1.0);
        f.sets.push_back({DmxValue(0, w), "OFF"});
        // The program reads a switch as on from half the range up (128 for one byte), so the
        // ON preset starts there.
        f.sets.push_back({DmxValue(int64_t{1} << (8 * w - 1), w), "ON"});
        break;
    case VariableType_ViewportObject:
    case VariableType_Canvas:
    case VariableType_Device:
    case VariableType_Asset:
    case VariableType_Mapping: physical(0.0, 255.0); break;
    default: break;
    }
}
}

std::string MakeUniqueName(GdtfNameRegistry& registry, const std::string& name)
{
    auto [it, inserted] = registry.try_emplace(name, 1);
    if (inserted) return name;
    // The numbered name is taken like any other, and one already taken (a variable of that
    // name, or an earlier numbering) is passed over: "Level", "Level 2", "Level" gives
    // "Level 3" for the last, not a second "Level 2".
    for (int& count = it->second;;)
    {
        count += 1;
        std::string numbered = name + " " + std::to_string(count);
        if (registry.try_emplace(numbered, 1).second) return numbered;
    }
}

std::string BuildLayerGdtfDescription(const LayerDmxSnapshot& layer, const std::string& fixtureTypeId)
{
    Builder b;
    const Skeleton s = WriteSkeleton(b, layer.name, layer.notes, fixtureTypeId);
    GdtfNameRegistry attributeNames;
    // Groups may share a name (a second "Custom"), or come to share one once made safe; a
    // console finds a feature group and its feature by name, so each is numbered like an
    // attribute and its attributes point at it.
    GdtfNameRegistry featureNames;
    for (const DmxVariableGroupRow& group : layer.groups)
    {
        const std::string feature = MakeUniqueName(featureNames, GdtfName(group.name));
        WriteFeatureGroup(b, s, feature);
        for (const DmxVariableRow& v : group.variables)
        {
            if (!v.TakesChannels()) continue;
            const std::vector<std::string> components = ComponentNames(v.dataType);
            if (components.empty())
                WriteAttribute(b, s, feature, MakeUniqueName(attributeNames, GdtfName(v.name)));
            for (const std::string& k : components)
                WriteAttribute(b, s, feature, MakeUniqueName(attributeNames, GdtfName(v.name + " " + k)));
        }
    }
    GdtfNameRegistry channelNames;
    int64_t u = std::max(layer.universe, 1);
    int64_t c = std::max(layer.channel, 1);
    for (const DmxVariableGroupRow& group : layer.groups)
        for (const DmxVariableRow& v : group.variables)
        {
            if (!v.TakesChannels()) continue;
            const int w = v.width;
            const std::vector<std::string> components = ComponentNames(v.dataType);
            if (components.empty())
            {
                ChannelFunction f;
                f.attribute = MakeUniqueName(channelNames, GdtfName(v.name));
                f.width = w;
                FillPlainFunction(v, f);
                WriteChannel(b, s, u, "None", c, v.dataType != VariableType_Float, f);
                Advance(u, c, w);
                continue;
            }
            for (size_t i = 0; i < components.size(); ++i)
            {
                ChannelFunction f;
                // Made safe before it is numbered, as its attribute was: two names that become
                // one once made safe are numbered apart here too.
                f.attribute = MakeUniqueName(channelNames, GdtfName(v.name + " " + components[i]));
                f.width = w;
                f.max = v.dataType == VariableType_Color ? Real(1.0) : Real(0.0);
                const auto [from, to] = ComponentRange(v, static_cast<int>(i));
                f.physical = true;
                f.physicalFrom = Real(from);
                f.physicalTo = Real(to);
                WriteChannel(b, s, u, DmxValue(MaxDmxValue(w), w), c, ComponentSnap(v.dataType), f);
                Advance(u, c, w);
            }
        }
    return b.Print();
}

std::string BuildTimelineGdtfDescription(const TimelineDmxSnapshot& t, const std::string& fixtureTypeId)
{
    Builder b;
    const Skeleton s = WriteSkeleton(b, t.name, t.notes, fixtureTypeId);
    WriteFeatureGroup(b, s, "Basic");
    const std::vector<const char*> names = t.isGroup
        ? std::vector<const char*>{"PlayState", "Engaged"}
        : std::vector<const char*>{"PlayState", "Fade", "Volume", "Engaged", "CueX", "CueY", "CueZ"};
    for (const char* name : names) WriteAttribute(b, s, "Basic", name);

    const int64_t u = std::max(t.universe, 1);
    const int64_t c0 = std::max(t.channel, 1);
    // Offsets add to the start channel as they stand: a console patches the channels
    // relative to the break, so they are not wrapped at 512.
    auto channel = [&](const char* attribute, int offset, bool snap, const char* max, const char* physicalTo,
                       std::vector<ChannelSet> sets) {
        ChannelFunction f;
        f.attribute = attribute;
        f.max = max;
        f.physical = true;
        f.physicalFrom = Real(0.0);
        f.physicalTo = physicalTo;
        f.sets = std::move(sets);
        WriteChannel(b, s, u, "None", c0 + offset, snap, f);
    };
    static const char* const kPlaySets[7] = {"Play",  "Play section then pause", "Loop section",  "Pause",
                                             "Stop",  "Previous landmark",       "Next landmark"};
    std::vector<ChannelSet> playSets;
    // The channel is one byte. Ranges come from the project file as they stand: one that no byte
    // reaches is no set of the channel, and one that starts below 0 is reached from 0.
    for (size_t i = 0; i < 7; ++i)
    {
        const int32_t from = t.playRanges[i].first;
        if (from > MaxDmxValue(1)) continue;
        playSets.push_back({DmxValue(std::max(from, 0), 1), GdtfName(kPlaySets[i])});
    }
    const std::vector<ChannelSet> engagedSets = {{DmxValue(0, 1), "OFF"}, {DmxValue(128, 1), "ON"}};

    channel("PlayState", t.playState, true, "0.000000", "6.000000", playSets);
    if (!t.isGroup)
    {
        channel("Fade", t.fade, false, "1.000000", "100.000000", {});
        channel("Volume", t.volume, false, "1.000000", "100.000000", {});
    }
    channel("Engaged", t.engaged, true, "0.000000", "6.000000", engagedSets);
    if (!t.isGroup)
    {
        const std::pair<const char*, int> cues[3] = {{"CueX", t.cueX}, {"CueY", t.cueY}, {"CueZ", t.cueZ}};
        for (const auto& [name, offset] : cues)
            if (offset != -1) channel(name, offset, true, "255.000000", "255.000000", {});
    }
    return b.Print();
}

std::string GdtfPackageBaseName(const LayerDmxSnapshot& layer)
{
    return "Vorexa@" + Sanitized(layer.timelineName) + "@" + Sanitized(layer.name);
}

std::string GdtfPackageBaseName(const TimelineDmxSnapshot& timeline) { return "Vorexa@" + Sanitized(timeline.name); }
