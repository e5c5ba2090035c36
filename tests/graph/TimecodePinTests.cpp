// Timecode pins: the time delivered from wired timecode, float and integer outputs, seconds
// and timecode both ways at the project rate, records of both ages, watch texts, and the
// widget with its format switch in real Dear ImGui frames.
#include "TypedPinTestKit.h"

#include "graph/pins/IntegerPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"

#include <cmath>
#include <limits>

namespace
{
// The tests here check a time kept as hours, minutes, seconds and frames with its sign held apart,
// and its conversion to and from seconds at the project rate. Values enter through wires, stored
// records, adoption from an input, or mouse drags in simulated frames, and are read back as
// fields, seconds, JSON or watch text. The rate and the UseHMSF switch are globals that many cases
// change, so the fixture puts both back after each test. The widget tests also count undo records,
// clearing the history just before the drag they measure.
class TimecodePinTest : public TypedPinTest
{
protected:
    void SetUp() override
    {
        TypedPinTest::SetUp();
        savedRate = GetProjectTimecodeRate();
    }
    void TearDown() override
    {
        SetProjectTimecodeRate(savedRate);
        // Set to true, not to a saved value, so a test that wants seconds has to switch it off
        // itself.
        gTimecodePinsUseHmsf = true;
        TypedPinTest::TearDown();
    }
    float savedRate = 60.0f;
};

// The fields stay positive and the flag carries the sign: -1.8 seconds at 25 frames is Tc(0, 0, 1,
// 20, true).
SignedTimecode Tc(int h, int m, int s, int f, bool negative = false) { return {timecodeHMSF{h, m, s, f}, negative}; }
} // namespace

TEST_F(TimecodePinTest, PinsStartAsTheirClassSays)
{
    TestNode* node = MakeNode();
    // The blank pin takes index 0, so the timecode pin gets index 1 and its value property the id
    // 1001. At index 0 a missing offset would go unnoticed.
    node->AddInput(PinDataType_Blank, "B");
    // Counted after the blank pin, so the four properties below are the timecode pin's own.
    const size_t mark = node->Properties.size();
    auto* pin = dynamic_cast<VXTimeCodeInput*>(node->AddInput(PinDataType_Timecode, "Time"));
    ASSERT_NE(pin, nullptr);
    ASSERT_EQ(node->Properties.size(), mark + 4);
    EXPECT_EQ(node->Properties[mark]->PropertyId, 1001u);
    EXPECT_EQ(node->Properties[mark + 1]->PropertyId, 501u);
    EXPECT_EQ(node->Properties[mark + 2]->PropertyId, 526u);
    EXPECT_EQ(pin->displayType, 47);
    EXPECT_FLOAT_EQ(pin->GetWidgetWidth(), 150.0f);
    EXPECT_EQ(pin->displayFormat, 1);
    EXPECT_EQ(pin->minimum.Value(), glm::ivec4(0));
    EXPECT_EQ(pin->maximum.Value(), glm::ivec4(23, 59, 59, 999));
    EXPECT_EQ(pin->GetValue(), SignedTimecode{});
    // No default and no range reset: both leave the pin as it is.
    pin->value.SetSilently(timecodeHMSF{1, 2, 3, 4});
    pin->ResetToDefault();
    pin->ResetRange();
    EXPECT_EQ(pin->GetValue(), Tc(1, 2, 3, 4));
    EXPECT_EQ(pin->maximum.Value(), glm::ivec4(23, 59, 59, 999));

    auto out = MakeOutput<VXTimeCodeOutput>(PinDataType_Timecode, node);
    EXPECT_EQ(out->displayType, 47);
    EXPECT_EQ(out->Value(), SignedTimecode{});

    TestVariable variable;
    VXTimeCodeInput varPin(&variable);
    EXPECT_EQ(varPin.name, "Value");
    EXPECT_EQ(varPin.value.PropertyId, 147u);
    timecodeHMSF outside{0, 0, 5, 0};
    bool sign = true;
    // The pin takes its time and its sign from two separate variables; with both bound, 5 seconds
    // and a set sign read as -5.
    varPin.BindValue(&outside, &sign);
    EXPECT_EQ(varPin.GetValue(), Tc(0, 0, 5, 0, true));
    EXPECT_FLOAT_EQ(varPin.GetSeconds(), -5.0f);
}

TEST_F(TimecodePinTest, WiredOutputsDeliverTimeBySeconds)
{
    TestNode* node = MakeNode();
    struct Case
    {
        const char* label;
        float rate;
        int type;  // output data type
        double number;
        SignedTimecode value;
        float seconds;
    };
    // Whole seconds are split off before the rate is applied: 3661.5 is 1:01:01 and half a second,
    // and 0.5 * 29.97 = 14.985 rounds to frame 15. Counting all frames first and dividing by 30
    // would give 1:00:57 instead. An integer wire is a frame count, so -45 at 25 is 1 second and
    // 20 frames, negative. A timecode of 1:02:03:04 is 3723 + 4/25 seconds. A boolean wire gives
    // zero.
    const Case cases[] = {
        {"float seconds at 29.97", 30000.0f / 1001.0f, PinDataType_Float, 3661.5, Tc(1, 1, 1, 15), 3661.5f},
        {"negative frame count at 25", 25.0f, PinDataType_Integer, -45, Tc(0, 0, 1, 20, true), -1.8f},
        {"negative float seconds", 30.0f, PinDataType_Float, -0.5, Tc(0, 0, 0, 15, true), -0.5f},
        {"another timecode", 25.0f, PinDataType_Timecode, 0, Tc(1, 2, 3, 4, true), -3723.16f},
        {"a type that is no time", 25.0f, PinDataType_Boolean, 0, Tc(0, 0, 0, 0), 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Set before the pin is read, because fields and seconds are converted at the project
        // rate.
        SetProjectTimecodeRate(c.rate);
        auto pin = Make<VXTimeCodeInput>(PinDataType_Timecode, node);
        // No row expects this value, so a read that fell back to the pin's own time would fail.
        // That matters most for the boolean row, where the wire must give zero and not the stored
        // time.
        pin->value.SetSilently(timecodeHMSF{9, 9, 9, 9});
        std::unique_ptr<VNodeOutput> out = CreateOutputPin(c.type, "Out", node);
        // At most one of the three casts matches the output made for the row; the boolean output
        // matches none and keeps its initial value.
        if (auto* f = dynamic_cast<VXFloatOutput*>(out.get())) f->value = static_cast<float>(c.number);
        if (auto* i = dynamic_cast<VIntegerOutput*>(out.get())) i->value = static_cast<int32_t>(c.number);
        if (auto* t = dynamic_cast<VXTimeCodeOutput*>(out.get()))
        {
            t->value = c.value.time;
            t->negative = c.value.negative;
        }
        pin->Connect(out.get());
        EXPECT_EQ(pin->GetValue(), c.value);
        // The tolerance is needed because frames are coarser than seconds, 15 frames at 29.97
        // being 0.5005, and because a float near 3700 moves in steps of about 0.00024.
        EXPECT_NEAR(pin->GetSeconds(), c.seconds, 1e-3f);
    }
    SetProjectTimecodeRate(25.0f);
    auto own = Make<VXTimeCodeInput>(PinDataType_Timecode, node);
    own->value.SetSilently(timecodeHMSF{1, 2, 3, 4});
    // Unwired, the seconds have to take in this separate flag as well as the fields.
    own->negative.SetSilently(true);
    EXPECT_NEAR(own->GetSeconds(), -3723.16f, 1e-3f);
}

TEST_F(TimecodePinTest, SecondsBecomeTimecodeSafelyForAnyNumber)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        double seconds;
        float rate;
        SignedTimecode value;
    };
    // In the last row 0.999 * 25 = 24.975 rounds to 25, a full second, which must carry through 60
    // seconds into the minute instead of leaving frame 25 or second 60. A NaN becomes zero without
    // a sign, since it can't be turned into an integer.
    const Case cases[] = {
        {12.5, 30.0f, Tc(0, 0, 12, 15)},
        {-12.5, 30.0f, Tc(0, 0, 12, 15, true)},
        {0.0, 0.0f, Tc(0, 0, 0, 0)},  // a rate below one frame counts as one
        {std::nan(""), 25.0f, Tc(0, 0, 0, 0)},
        {59.999, 25.0f, Tc(0, 1, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(SecondsToSignedTimecode(c.seconds, c.rate), c.value) << c.seconds;
    // Infinite and huge times saturate instead of overflowing.
    const SignedTimecode huge = SecondsToSignedTimecode(inf, 25.0f);
    // Only the hours are checked for the limit. They are an int32, and converting a larger
    // floating-point number to one is undefined in C++, so the clamp has to come before the
    // conversion.
    EXPECT_EQ(huge.time.hours, std::numeric_limits<int32_t>::max());
    EXPECT_FALSE(huge.negative);
    EXPECT_TRUE(SecondsToSignedTimecode(-1e300, 25.0f).negative);
}

TEST_F(TimecodePinTest, RecordsOfBothAgesAreRead)
{
    TestNode* node = MakeNode();
    SetProjectTimecodeRate(30.0f);
    struct Case
    {
        const char* label;
        const char* data;
        SignedTimecode value;
        int32_t format;
        glm::ivec4 minimum, maximum;
    };
    const glm::ivec4 lo(0), hi(23, 59, 59, 999);
    // "ValueV2" counts only with four numbers and a fifth element for the sign; otherwise "Value"
    // is tried, and failing that the time is zero. An older "Value" may be a number with a
    // fraction, read as seconds at the project rate (12.5 at 30 is 12 seconds and 15 frames), or a
    // list whose fifth entry is ignored. Beside older seconds a stored "Format" of 2 is not taken
    // over and the pin stays at 1, while beside a list it is kept. Frame limits are cut to
    // 536870911 either way.
    const Case cases[] = {
        {"ValueV2 with its sign", R"({"ValueV2": [1, 2, 3, 4, true], "Format": 2})", Tc(1, 2, 3, 4, true), 2, lo, hi},
        {"older seconds", R"({"Value": 12.5, "Format": 2})", Tc(0, 0, 12, 15), 1, lo, hi},
        {"older negative seconds lose the sign", R"({"Value": -12.5})", Tc(0, 0, 12, 15), 1, lo, hi},
        {"older fields", R"({"Value": [1, 2, 3, 4, 5], "Format": 2})", Tc(1, 2, 3, 4), 2, lo, hi},
        {"older whole number is no time", R"({"Value": 12})", Tc(0, 0, 0, 0), 1, lo, hi},
        {"short ValueV2 falls back to Value", R"({"ValueV2": [1, 2, 3, 4], "Value": [0, 0, 1, 0]})", Tc(0, 0, 1, 0), 1,
         lo, hi},
        {"ValueV2 with a text falls back", R"({"ValueV2": [1, "2", 3, 4, false]})", Tc(0, 0, 0, 0), 1, lo, hi},
        {"range within the frame limits", R"({"Min": [0, 0, 0, -999999999], "Max": [23, 59, 59, 999999999]})",
         Tc(0, 0, 0, 0), 1, glm::ivec4(0, 0, 0, -536870911), glm::ivec4(23, 59, 59, 536870911)},
        {"short ranges are skipped", R"({"Min": [1, 2, 3], "Max": "x", "Format": "2"})", Tc(0, 0, 0, 0), 1, lo, hi},
        {"numbers beyond 32 bits saturate", R"({"ValueV2": [99999999999, 0, 0, 0, false]})",
         Tc(2147483647, 0, 0, 0), 1, lo, hi},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto pin = Make<VXTimeCodeInput>(PinDataType_Timecode, node);
        // Rows without a usable time expect zero, so starting from 7:07:07:07 shows that the read
        // clears the old time and doesn't just skip it.
        pin->value.SetSilently(timecodeHMSF{7, 7, 7, 7});
        ReadDataText(*pin, c.data);
        EXPECT_EQ(pin->GetValue(), c.value);
        EXPECT_EQ(pin->displayFormat, c.format);
        EXPECT_EQ(pin->minimum.Value(), c.minimum);
        EXPECT_EQ(pin->maximum.Value(), c.maximum);
    }
}

TEST_F(TimecodePinTest, WrittenRecordsReadBackAndTemplatesWriteZero)
{
    TestNode* node = MakeNode();
    auto pin = Make<VXTimeCodeInput>(PinDataType_Timecode, node);
    pin->value.SetSilently(timecodeHMSF{1, 2, 3, 4});
    pin->negative.SetSilently(true);
    pin->displayFormat = 2;
    // 99 hours lies beyond the initial limit of 23, so the range can only come back right if it is
    // really written and read.
    pin->maximum.SetSilently(glm::ivec4(99, 59, 59, 29));
    const std::string data = DataJson(*pin);
    EXPECT_EQ(data, R"({"ValueV2": [1, 2, 3, 4, true],"Format": 2,"Min": [0, 0, 0, 0],"Max": [99, 59, 59, 29]})");
    auto back = Make<VXTimeCodeInput>(PinDataType_Timecode, node);
    ReadDataText(*back, data);
    // Comparing the texts covers value, sign, format and both limits at once.
    EXPECT_EQ(DataJson(*back), data);

    TestVariable variable;
    VXTimeCodeInput varPin(&variable);
    varPin.value.SetSilently(timecodeHMSF{1, 0, 0, 0});
    // While this global is above zero, a variable's pin writes a zero time without a sign, and a
    // node's pin still writes its real one. Both are written here under the same depth to show the
    // difference.
    gLayerTemplateWriteDepth = 1;
    rapidjson::Document d = Parse(DataJson(varPin));
    const std::string nodeForm = DataJson(*pin);
    // Lowered before the checks, so no later write in this process is taken for part of a
    // template.
    gLayerTemplateWriteDepth = 0;
    EXPECT_EQ(d["ValueV2"][0].GetInt(), 0);
    EXPECT_FALSE(d["ValueV2"][4].GetBool());
    EXPECT_EQ(nodeForm, data);
}

TEST_F(TimecodePinTest, OutputsAdoptTimecodeAndFloatInputsAndShowOneSign)
{
    TestNode* node = MakeNode();
    SetProjectTimecodeRate(25.0f);
    auto out = MakeOutput<VXTimeCodeOutput>(PinDataType_Timecode, node);
    auto tIn = Make<VXTimeCodeInput>(PinDataType_Timecode, node);
    tIn->value.SetSilently(timecodeHMSF{0, 1, 2, 3});
    tIn->negative.SetSilently(true);
    // Time and sign have to be adopted together; the fields alone would turn this into a positive
    // time.
    out->AdoptValue(tIn.get());
    EXPECT_EQ(out->Value(), Tc(0, 1, 2, 3, true));

    auto fIn = Make<VXFloatInput>(PinDataType_Float, node);
    fIn->value.SetSilently(-1.5f);
    out->AdoptValue(fIn.get());
    EXPECT_EQ(out->Value(), Tc(0, 0, 1, 13, true));  // 37.5 frames round to 38
    // Wired, the float input delivers its wire's seconds; a timecode wire counts as seconds.
    auto fOut = MakeOutput<VXFloatOutput>(PinDataType_Float, node);
    fOut->value = 2.0f;
    fIn->Connect(fOut.get());
    // The wire's 2.0 wins over the pin's own -1.5, and the sign left by the previous adoption has
    // to go with it.
    out->AdoptValue(fIn.get());
    EXPECT_EQ(out->Value(), Tc(0, 0, 2, 0));
    auto other = Make<VIntegerInput>(PinDataType_Integer, node);
    // An integer input is not adopted and the output keeps its 2 seconds, although an integer
    // output wired to a timecode input is read as a frame count.
    out->AdoptValue(other.get());
    EXPECT_EQ(out->Value(), Tc(0, 0, 2, 0));

    struct Case
    {
        bool hmsf;
        float rate;
        SignedTimecode value;
        const char* text;
    };
    // The rate in force when the text is made decides the seconds: 13 frames at 25 are 0.52, one
    // frame at 2 is 0.5. It also sets the width of the frame field, two digits at 25 and three at
    // 120. The sign stands once, ahead of the first number, and hours grow past two digits instead
    // of being cut.
    const Case cases[] = {
        {false, 25.0f, Tc(0, 0, 1, 13, true), "[-1.520]"},
        {false, 2.0f, Tc(0, 0, 1, 1, true), "[-1.500]"},
        {false, 25.0f, Tc(0, 0, 2, 0), "[2.000]"},
        {true, 25.0f, Tc(1, 2, 3, 4, true), "[-01:02:03:04]"},
        {true, 120.0f, Tc(0, 0, 0, 7), "[00:00:00:007]"},
        {true, 25.0f, Tc(2147483647, 0, 0, 0), "[2147483647:00:00:00]"},
    };
    for (const Case& c : cases)
    {
        gTimecodePinsUseHmsf = c.hmsf;
        SetProjectTimecodeRate(c.rate);
        out->value = c.value.time;
        out->negative = c.value.negative;
        EXPECT_EQ(out->WatchText(), c.text);
    }
}

TEST_F(TimecodePinTest, TheWidgetEditsSecondsOrFieldsAndSwitchesFormat)
{
    TestNode* node = MakeNode();
    SetProjectTimecodeRate(25.0f);
    auto pin = Make<VXTimeCodeInput>(PinDataType_Timecode, node);
    WidgetPanel panel;
    auto draw = [&] { pin->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
    // The field is the widget width less a small button and the item spacing.
    const float secondsField = 150.0f - 16.0f - 8.0f;
    struct Case
    {
        bool hmsf;
        int32_t format;
        float lastItemWidth;  // the sign box of the fields, the seconds field, or the switch
    };
    // The panel's rectangle is that of the item drawn last, so its width tells which layout was
    // drawn. With UseHMSF on, format 1 ends in the sign box and format 2 in the seconds field of
    // 150 - 16 - 8 = 126. With it off, both formats end in the switch.
    const Case cases[] = {{true, 1, 19.0f}, {true, 2, secondsField}, {false, 1, 16.0f}, {false, 2, 16.0f}};
    for (const Case& c : cases)
    {
        gTimecodePinsUseHmsf = c.hmsf;
        pin->displayFormat = c.format;
        panel.Idle(draw);
        EXPECT_NEAR(panel.max.x - panel.min.x, c.lastItemWidth, 1.0f) << c.hmsf << c.format;
    }

    // With UseHMSF off the switch opens its menu; "F" sets format 2, "Sec" format 1.
    gTimecodePinsUseHmsf = false;
    pin->displayFormat = 1;
    panel.Idle(draw);
    // Taken while the switch is the last item drawn; the clicks and the drag below are all aimed
    // from this point.
    const ImVec2 button = panel.Centre();
    // The pin starts at format 1, so beginning with row 1 makes each pick a real change. Starting
    // with row 0 would pass even if the click did nothing.
    for (int row : {1, 0, 1})
    {
        panel.Click(draw, button);
        // The menu opens in response to the click, so a frame has to pass before its rows can be
        // hit.
        panel.Idle(draw);
        panel.Click(draw, panel.ComboRow(row));
        panel.Idle(draw);
        EXPECT_EQ(pin->displayFormat, row == 1 ? 2 : 1);
    }

    // Seconds are dragged below zero and committed with one record, the sign with them.
    undo->ClearHistory();
    // The switch's centre is 142 from the widget's left edge, so 60 to the left of it is 82,
    // inside the seconds field. Forty pixels to the left then give -40 seconds, one second a
    // pixel.
    panel.DragRight(draw, ImVec2(button.x - 60.0f, button.y), -40.0f);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(pin->GetValue(), Tc(0, 0, 40, 0, true));
    EXPECT_TRUE(undo->Undo());
    // The one undo has to restore the sign as well as the time, as Tc(0, 0, 0, 0) is without a
    // sign.
    EXPECT_EQ(pin->GetValue(), Tc(0, 0, 0, 0));
}

// A float pin in its "As Time" mode is a time in seconds: with UseHMSF it is shown and dragged
// as hours, minutes, seconds and frames at the project rate, else as seconds; a drag leaves one
// undo record. The plain modes keep the number field.
TEST_F(TimecodePinTest, AFloatShownAsTimeIsEditedAsATime)
{
    TestNode* node = MakeNode();
    SetProjectTimecodeRate(25.0f);
    auto pin = Make<VXFloatInput>(PinDataType_Float, node);
    pin->value.SetSilently(3725.48f);  // 1:02:05 and 12 frames
    WidgetPanel panel;
    std::string shown;
    // Dear ImGui's log collects the text of the widgets drawn while it is on. The buffer must be
    // copied before LogFinish, which empties it.
    auto draw = [&] {
        ImGui::LogToBuffer();
        pin->DrawValueWidget(nullptr, ImVec2(0, 0), 0);
        shown = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
    };
    struct Case
    {
        int32_t mode;
        bool hmsf;
        const char* text;  // what the widget shows
    };
    // Only mode 1 follows the UseHMSF switch; modes 0 and -1 show the plain number even with it
    // on.
    const Case cases[] = {{1, true, "1 2 5 12"}, {1, false, "3725.480"}, {0, true, "3725.480"}, {-1, true, "3725.480"}};
    for (const Case& c : cases)
    {
        pin->mode.SetSilently(c.mode);
        gTimecodePinsUseHmsf = c.hmsf;
        panel.Idle(draw);
        panel.Idle(draw);
        std::string words;
        // The fields are logged as separate pieces, so breaks and tabs become spaces and the ends
        // are trimmed before the comparison.
        for (char ch : shown) words += (ch == '\n' || ch == '\t') ? ' ' : ch;
        while (!words.empty() && words.back() == ' ') words.pop_back();
        while (!words.empty() && words.front() == ' ') words.erase(words.begin());
        EXPECT_EQ(words, c.text) << "mode " << c.mode << ", HMSF " << c.hmsf;
    }

    // The hours field dragged to the right: whole hours are added, with one record.
    pin->mode.SetSilently(1);
    gTimecodePinsUseHmsf = true;
    panel.Idle(draw);
    undo->ClearHistory();
    ImGuiWindow* window = ImGui::FindWindowByName("panel");
    ASSERT_NE(window, nullptr);
    // The panel's rectangle belongs to the last item, so the hours field is found from where the
    // window's content starts; the last item only lends its height, being on the same row.
    const ImVec2 hours(window->DC.CursorStartPos.x + 10.0f, panel.Centre().y);
    panel.DragRight(draw, hours, 20.0f, 4);
    EXPECT_EQ(undo->History().size(), 1u);
    const double added = static_cast<double>(pin->value.Value()) - 3725.48;
    EXPECT_GE(added, 3600.0 - 0.05);
    // The shift by 0.05 keeps a sum just short of whole hours from looking like almost an hour too
    // much: 7199.98 would leave 3599.98, but 7200.03 leaves 0.03, within the tolerance.
    EXPECT_NEAR(std::fmod(added + 0.05, 3600.0), 0.05, 0.06) << added;
}

// Dragged as seconds, the pin's time moves with the drag (what the node reads, and what the
// cluster's peers are sent as a live edit), and the release writes one record; as hours,
// minutes, seconds and frames it does the same.
TEST_F(TimecodePinTest, ADraggedTimeMovesWhileTheButtonIsHeld)
{
    TestNode* node = MakeNode();
    SetProjectTimecodeRate(25.0f);
    auto pin = Make<VXTimeCodeInput>(PinDataType_Timecode, node);
    WidgetPanel panel;
    auto draw = [&] { pin->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
    struct Case
    {
        bool hmsf;
        // The first two rows drag the seconds field, with the switch off and on; the last drags
        // the hours field.
        int32_t format;
    } cases[] = {{false, 1}, {true, 2}, {true, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.hmsf) + " " + std::to_string(c.format));
        gTimecodePinsUseHmsf = c.hmsf;
        pin->displayFormat = c.format;
        // Set silently so that each row starts at zero, which both the check for a positive time
        // and the undo at the end rely on.
        pin->value.SetSilently(timecodeHMSF{});
        pin->negative.SetSilently(false);
        // Long enough apart that the press below is no second click of the one before.
        for (int i = 0; i < 30; ++i) panel.Idle(draw);
        ImGuiWindow* window = ImGui::FindWindowByName("panel");
        ASSERT_NE(window, nullptr);
        // The first field: the seconds, or the hours.
        const ImVec2 from(window->DC.CursorStartPos.x + 10.0f, panel.Centre().y);
        undo->ClearHistory();
        // The pointer arrives with the button up and presses a frame later, so the press begins on
        // the field.
        panel.Frame(draw, from, false);
        panel.Frame(draw, from, true);
        for (int i = 1; i <= 4; ++i) panel.Frame(draw, ImVec2(from.x + 10.0f * i, from.y), true);
        // Read with the button still down: the time has already moved while the history is empty,
        // so the live edits must not leave records of their own.
        const float held = pin->GetSeconds();
        EXPECT_GT(held, 0.0f);
        EXPECT_TRUE(undo->History().empty());
        panel.Frame(draw, ImVec2(from.x + 40.0f, from.y), false);
        panel.Frame(draw, ImVec2(from.x + 40.0f, from.y), false);
        // The release must not shift the time again; it only turns the drag into a record.
        EXPECT_FLOAT_EQ(pin->GetSeconds(), held);
        EXPECT_EQ(undo->History().size(), 1u);
        // The record has to hold the time from before the press. Taken from the pin at release it
        // would hold a time already moved, and undoing would not return to zero.
        ASSERT_TRUE(undo->Undo());
        EXPECT_FLOAT_EQ(pin->GetSeconds(), 0.0f);
    }
}
