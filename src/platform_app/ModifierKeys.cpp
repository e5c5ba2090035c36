/*
 * Tracks held modifiers in two sets: keys whose own press was seen, and families known only from
 * the stamped bits. OnKey updates both from one key event and Held merges them into KeyModifier
 * bits, so events must arrive in order and Clear must follow a loss of focus.
 */
#include "platform_app/ModifierKeys.h"

#include "platform_app/KeyCodes.h"

namespace vxapp
{
namespace
{
struct ModifierKey
{
    int code;
    KeyModifier family;
};

// A key's index here is its bit in m_keys: left Shift is 1, right Shift 2. Releasing left Shift
// with both down takes 3 to 2, so Shift stays held.
constexpr ModifierKey kModifierKeys[] = {
    {KeyCode_LeftShift, KeyModifier_Shift},     {KeyCode_RightShift, KeyModifier_Shift},
    {KeyCode_LeftControl, KeyModifier_Control}, {KeyCode_RightControl, KeyModifier_Control},
    {KeyCode_LeftAlt, KeyModifier_Alt},         {KeyCode_RightAlt, KeyModifier_Alt},
    {KeyCode_LeftSuper, KeyModifier_Super},     {KeyCode_RightSuper, KeyModifier_Super},
};
constexpr KeyModifier kFamilies[] = {KeyModifier_Shift, KeyModifier_Control, KeyModifier_Alt, KeyModifier_Super};

// The key's bit in the held-key set; 0 for an ordinary key.
unsigned KeyBit(int code)
{
    for (unsigned i = 0; i < sizeof(kModifierKeys) / sizeof(kModifierKeys[0]); ++i)
        if (kModifierKeys[i].code == code) return 1u << i;
    return 0;
}

unsigned FamilyOf(int code)
{
    for (const ModifierKey& key : kModifierKeys)
        if (key.code == code) return key.family;
    return 0;
}

// The held-key bits of a family's keys.
unsigned KeysOf(unsigned family)
{
    unsigned keys = 0;
    for (unsigned i = 0; i < sizeof(kModifierKeys) / sizeof(kModifierKeys[0]); ++i)
        if (kModifierKeys[i].family == family) keys |= 1u << i;
    return keys;
}
}  // namespace

unsigned ModifierKeys::OnKey(int code, unsigned reportedModifiers, bool down)
{
    const unsigned own = FamilyOf(code);
    for (unsigned family : kFamilies)
    {
        if (family == own) continue;
        // A family missing from the stamp drops both its keys and its reported bit, as its release
        // went unseen.
        if (!(reportedModifiers & family))
        {
            m_keys &= ~KeysOf(family);
            m_reported &= ~family;
        }
        else if (!(m_keys & KeysOf(family)))
            m_reported |= family;
    }
    if (own)
    {
        if (down)
            m_keys |= KeyBit(code);
        else
        {
            m_keys &= ~KeyBit(code);
            // The reported bit goes too, or a modifier pressed before the window had the focus
            // would stay held after its release.
            m_reported &= ~own;
        }
    }
    return Held();
}

void ModifierKeys::Clear()
{
    m_keys = 0;
    m_reported = 0;
}

unsigned ModifierKeys::Held() const
{
    unsigned held = m_reported;
    for (unsigned family : kFamilies)
        if (m_keys & KeysOf(family)) held |= family;
    return held;
}
}
