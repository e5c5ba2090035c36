#include "VariablesTestKit.h"

#include "core/object/LiveEdits.h"
#include "catalogue/LayerVariableOwner.h"

using namespace vartest;

namespace
{
// Any object that merely owns a property 147.
class ValueHolder : public VXObject
{
public:
    explicit ValueHolder(uint32_t id) : VXObject(id, VXType_LayerVariable), value(this, 147, 1.0f, RecordPropertyChange)
    {
        AddProperty(&value);
    }
    void WriteJson(JsonWriter&) override {}
    VXProperty<float> value;
};
} // namespace

class RemoteValueTest : public VariablesTest
{
};

// A value posted from a browser reaches an exposed global variable of an exposable type, is
// clamped again and recorded; every other target is refused.
TEST_F(RemoteValueTest, OnlyExposedGlobalVariablesTakePostedValues)
{
    VFloatVariable* exposed = AddFloat(Custom());
    exposed->Exposed.SetSilently(TriState_On);
    exposed->Pin()->maximum.SetSilently(10.0f);
    VFloatVariable* hidden = AddFloat(Custom());
    hidden->Exposed.SetSilently(TriState_Off);
    auto* holder = CreateObject<ValueHolder>(77);
    // A variable of another list (an object's) with Exposed on.
    VVariableList* other = CreateObject<VVariableList>(78, VariableListOwner{nullptr, holder, nullptr}, true);
    VFloatVariable* foreign = AddFloat(other->GroupList()[0]);
    foreign->Exposed.SetSilently(TriState_On);

    struct Case
    {
        uint32_t id;
        bool written;
    };
    const Case cases[] = {{exposed->VXId(), true}, {hidden->VXId(), false}, {77, false}, {foreign->VXId(), false},
                          {global->VXId(), false}, {Custom()->VXId(), false}};
    for (const Case& c : cases)
    {
        const std::string request =
            "{\"UndoRedo\": [{\"ObjectId\": " + std::to_string(c.id) + ", \"Data\": {\"Current\": 50.0}}]}";
        bool handled = false;
        EXPECT_TRUE(ApplyRemoteValueRequest(request, handled));
        EXPECT_TRUE(handled);
    }
    EXPECT_TRUE(log.Contains("1 value changes were refused: only exposed global variables take values."));
    // Hostile posts: entries of the wrong shape or for nothing are refused, with one line.
    log.Reset();
    bool handled = false;
    EXPECT_TRUE(ApplyRemoteValueRequest(R"({"UndoRedo": [1, "x", {"ObjectId": "a", "Data": {}}, {"ObjectId": 99999, "Data": {"Current": 1}},
        {"ObjectId": 500}]})", handled));
    EXPECT_TRUE(log.Contains("5 value changes were refused"));
    EXPECT_TRUE(ApplyRemoteValueRequest(R"({"UndoRedo": {"ObjectId": 5}})", handled));
    EXPECT_FLOAT_EQ(exposed->Value(), 10.0f);  // clamped again after the write
    EXPECT_FLOAT_EQ(hidden->Value(), 0.0f);
    EXPECT_FLOAT_EQ(holder->value.Value(), 1.0f);
    EXPECT_FLOAT_EQ(foreign->Value(), 0.0f);
    RemoveObject(other);
    RemoveObject(holder);
}
