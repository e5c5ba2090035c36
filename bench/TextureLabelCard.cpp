// The "Texture label" test card composed on the processor, as its node does whenever the card's
// resolution, title or subtitle changes: at 1080p, 4K and 8K with the default title and
// subtitle, and at 8K with no text (grid, circles and emblems only). The node composes on the
// main thread, so a card's time is a frame held back by that much; the goal is well under a
// second at 8K (the text was once drawn whole at every size the fitting tried, about 9 s at
// 8192 x 8192 on llvmpipe's machine, and the circles were tested over their whole square).
#include "texnodes/TextTextureNodes.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_TextureLabelCard(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const bool text = state.range(2) != 0;
    for (auto _ : state)
    {
        LabelCard card = VTextureLabelNode::ComposeCard(w, h, text ? "Title" : "", text ? "Subtitle" : "",
                                                        {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f);
        benchmark::DoNotOptimize(card.rgba.data());
    }
    state.counters["megapixels"] = static_cast<double>(w) * h / 1e6;
}
}  // namespace

BENCHMARK(BM_TextureLabelCard)
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Args({7680, 4320, 1})
    ->Args({8192, 8192, 1})
    ->Args({8192, 8192, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
