// The variables a block's exposed properties make, before any pin: their side, kind and display
// name (a unit in brackets cut off with the suffix of a split or array property), the
// properties that make none, and the order by group.
#include "medianodes/VPlayNotchBlockNode.h"
#include "render/notch/NotchExposedProperties.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
struct MadeVariable
{
    bool output;
    int32_t kind;
    std::string displayName;
    std::string group;
    bool operator==(const MadeVariable&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MadeVariable& v)
{
    return out << (v.output ? "out " : "in ") << v.kind << " \"" << v.displayName << "\" [" << v.group << "]";
}

struct PropertySpec
{
    int32_t kind;
    std::string name;
    std::string group;
    bool readable = false;
    int32_t values = 1;    // float-stored values
    int32_t elements = 0;  // array element count
};

std::unique_ptr<NotchExposedProperty> MakeProperty(const PropertySpec& spec, int serial)
{
    std::unique_ptr<NotchExposedProperty> p;
    switch (spec.kind)
    {
    case NotchKind_Int:
    case NotchKind_Enum:
    case NotchKind_Resource:
    {
        auto i = std::make_unique<NotchExposedPropertyInt>();
        i->kind = spec.kind;
        p = std::move(i);
        break;
    }
    case NotchKind_String: p = std::make_unique<NotchExposedPropertyString>(); break;
    case NotchKind_Image: p = std::make_unique<NotchExposedPropertyImage>(); break;
    default:
    {
        auto f = std::make_unique<NotchExposedPropertyFloat>();
        f->kind = spec.kind;
        f->valueCount = spec.values;
        f->arrayElementCount = spec.elements;
        p = std::move(f);
        break;
    }
    }
    p->id = "p" + std::to_string(serial);
    p->name = spec.name;
    p->group = spec.group;
    p->readable = spec.readable ? 1 : 0;
    return p;
}

std::vector<MadeVariable> Built(const std::vector<PropertySpec>& specs)
{
    std::vector<std::unique_ptr<NotchExposedProperty>> owned;
    std::vector<NotchExposedProperty*> properties;
    for (const PropertySpec& spec : specs)
    {
        owned.push_back(MakeProperty(spec, static_cast<int>(owned.size())));
        properties.push_back(owned.back().get());
    }
    NotchBlockLayer layer;
    BuildNotchVariables(layer, properties);
    std::vector<MadeVariable> made;
    for (const auto& v : layer.inputs) made.push_back({false, v->kind, v->displayName, v->group});
    for (const auto& v : layer.outputs) made.push_back({true, v->kind, v->displayName, v->group});
    return made;
}
}  // namespace

TEST(NotchVariables, NamesKindsAndSidesFollowTheProperties)
{
    struct Case
    {
        const char* what;
        std::vector<PropertySpec> properties;
        std::vector<MadeVariable> made;
    };
    const Case cases[] = {
        {"a unit after a blank goes", {{NotchKind_Float, "Speed (m/s)", ""}}, {{false, NotchVar_Float, "Speed", ""}}},
        {"a bracket that opens the name stays", {{NotchKind_Float, "(x) Gain", ""}}, {{false, NotchVar_Float, "(x) Gain", ""}}},
        {"a position and rotation property is two Vec3 variables",
         {{NotchKind_PosQuat, "Cam", "", false, 7}},
         {{false, NotchVar_Position, "Cam_[Pos]", ""}, {false, NotchVar_Rotation, "Cam_[Rot]", ""}}},
        {"the unit takes the split's suffix with it",
         {{NotchKind_PosQuat, "Arm (m)", "", false, 7}},
         {{false, NotchVar_Position, "Arm", ""}, {false, NotchVar_Rotation, "Arm", ""}}},
        {"a position and rotation array makes nothing", {{NotchKind_PosQuat, "Cams", "", false, 14, 2}}, {}},
        {"an array of transforms counts its elements",
         {{NotchKind_PosRotScale, "Targets", "", false, 36, 4}, {NotchKind_Matrix4x4, "M", "", false, 16}},
         {{false, NotchVar_TransformArray, "Targets_4x[[Pos][Rot][Sca]]", ""},
          {false, NotchVar_TransformArray, "M_0x[[Pos][Rot][Sca]]", ""}}},
        {"resources make nothing; enums and ints are integers",
         {{NotchKind_Resource, "Mesh", ""}, {NotchKind_Enum, "Mode", ""}, {NotchKind_Int, "Count", ""}},
         {{false, NotchVar_Enum, "Mode", ""}, {false, NotchVar_Int, "Count", ""}}},
        {"a readable property is an output named with its group",
         {{NotchKind_Float, "Level", "Lights", true}, {NotchKind_String, "Seen", "", true}, {NotchKind_Float, "Level", "Lights"}},
         {{false, NotchVar_Float, "Level", "Lights"}, {true, NotchVar_String, "Seen", ""},
          {true, NotchVar_Float, "Lights > Level", "Lights"}}},
        {"inputs sort by group, keeping the block's order within one",
         {{NotchKind_Float, "B1", "b"}, {NotchKind_Float, "A1", "a"}, {NotchKind_Float, "None", ""},
          {NotchKind_PosQuat, "Rig", "a", false, 7}, {NotchKind_Float, "B2", "b"}},
         {{false, NotchVar_Float, "None", ""}, {false, NotchVar_Float, "A1", "a"}, {false, NotchVar_Position, "Rig_[Pos]", "a"},
          {false, NotchVar_Rotation, "Rig_[Rot]", "a"}, {false, NotchVar_Float, "B1", "b"}, {false, NotchVar_Float, "B2", "b"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Built(c.properties), c.made) << c.what;
}
