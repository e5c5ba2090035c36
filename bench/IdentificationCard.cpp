// The identification card a device or output shows in place of its picture, composed on the
// main thread whenever it is drawn anew (a new size, a name, a mode switched on): at 1080p, 4K
// and 8K. A card's time is a frame held back by that much.
#include "contentoverride/ContentOverride.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/GlFbo.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "platform_app/EglHeadlessContext.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

namespace
{
// A device with nothing of its own: the card names it and draws its resolution.
class CardDevice : public VDeviceNode
{
public:
    CardDevice(uint32_t id, const glm::vec2& position) : VDeviceNode(id, DeviceType_OscReceiver, position) {}
    void WriteDeviceJson(JsonWriter&) override {}
    void ReadDeviceJson(const JsonValue&) override {}
};

void BM_IdentificationCard(benchmark::State& state)
{
    vxapp::EglHeadlessContext context;
    if (!context.Create(vxapp::RendererOptions{}))
    {
        state.SkipWithError("no GL context");
        return;
    }
    CreateGlobalObject();
    auto* device = CreateObjectWithNewId<CardDevice>(glm::vec2(0.0f));
    const glm::ivec2 size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    {
        ContentOverride card(nullptr, nullptr, device);
        GlFbo::Format format;
        const GlFboRef target = GlFbo::Create(size.x, size.y, format);
        for (auto _ : state)
        {
            // Drawn anew each time, as after a change of the card's size or name.
            card.ReleaseSourceFrame();
            benchmark::DoNotOptimize(card.Render(size, target));
            glFinish();
        }
    }
    state.counters["megapixels"] = static_cast<double>(size.x) * size.y / 1e6;
    ReleaseAllObjects();
}
}  // namespace

BENCHMARK(BM_IdentificationCard)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Args({7680, 4320})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
