#include "platform/sdk/spnet/SpNet.h"
#include "platform/sdk/spnet/SpNetTestKit.h"

#include <atomic>
#include <cstring>

namespace vxspnet
{
namespace
{
class AbsentKit : public Kit
{
public:
    bool Available() const override { return false; }
    bool Parse(const uint8_t*, std::size_t, Head&, std::vector<Object>&) override { return false; }
};

AbsentKit gAbsentKit;
std::atomic<Kit*> gKit{nullptr};

class In
{
public:
    In(const uint8_t* b, std::size_t n) : p(b), left(n) {}
    template <class T>
    bool Read(T& out)
    {
        if (left < sizeof(T)) return false;
        std::memcpy(&out, p, sizeof(T));
        p += sizeof(T);
        left -= sizeof(T);
        return true;
    }
    bool Text(std::string& out, std::size_t n)
    {
        if (left < n) return false;
        out.assign(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
        return true;
    }

private:
    const uint8_t* p;
    std::size_t left;
};

template <class T>
void Out(std::string& s, T v)
{
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    s.append(b, sizeof(T));
}

float* LensValues(CameraLens& l) { return &l.fovX; }
const float* LensValues(const CameraLens& l) { return &l.fovX; }
constexpr int kLensValues = 15;
}  // namespace

Kit& GetKit()
{
    Kit* k = gKit.load();
    return k ? *k : gAbsentKit;
}

void SetKit(Kit* kit) { gKit = kit; }

bool TestKit::Parse(const uint8_t* bytes, std::size_t length, Head& head, std::vector<Object>& objects)
{
    In in(bytes, length);
    Head h;
    uint16_t count = 0;
    if (!in.Read(h.version) || h.version != kAcceptedVersion) return false;
    if (!in.Read(h.timestamp) || !in.Read(h.senderId) || !in.Read(count)) return false;
    std::vector<Object> list;
    for (uint16_t i = 0; i < count; ++i)
    {
        Object o;
        uint8_t type = 0, nameLength = 0;
        if (!in.Read(type) || !in.Read(o.id) || !in.Read(nameLength) || !in.Text(o.name, nameLength)) return false;
        o.type = type;
        for (float& v : o.position)
            if (!in.Read(v)) return false;
        for (float& v : o.rotation)
            if (!in.Read(v)) return false;
        if (o.type == ObjectCamera)
            for (int k = 0; k < kLensValues; ++k)
                if (!in.Read(LensValues(o.lens)[k])) return false;
        list.push_back(std::move(o));
    }
    head = h;
    objects = std::move(list);
    return true;
}

std::string EncodeTestDatagram(const Head& head, const std::vector<Object>& objects)
{
    std::string s;
    Out(s, head.version);
    Out(s, head.timestamp);
    Out(s, head.senderId);
    Out(s, uint16_t(objects.size()));
    for (const Object& o : objects)
    {
        Out(s, uint8_t(o.type));
        Out(s, o.id);
        const std::string name = o.name.substr(0, 255);
        Out(s, uint8_t(name.size()));
        s += name;
        for (float v : o.position) Out(s, v);
        for (float v : o.rotation) Out(s, v);
        if (o.type == ObjectCamera)
            for (int k = 0; k < kLensValues; ++k) Out(s, LensValues(o.lens)[k]);
    }
    return s;
}
}  // namespace vxspnet
