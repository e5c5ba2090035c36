// The adapter pick rule over lists of adapter descriptions.
#include "render/interop/AdapterChoice.h"

#include <gtest/gtest.h>

TEST(AdapterChoice, FirstDiscreteMakerWinsElseTheFirstAdapter)
{
    struct Case
    {
        std::vector<std::string> adapters;
        int chosen;
    };
    const Case cases[] = {
        {{"Intel(R) UHD Graphics 630", "NVIDIA GeForce RTX 3080"}, 1},
        {{"AMD Radeon RX 6800", "NVIDIA Quadro RTX 5000"}, 0},
        {{"Microsoft Basic Render Driver"}, 0},
        {{"llvmpipe (LLVM 15.0.6, 256 bits)", "Microsoft Basic Render Driver"}, 0},
        {{"Intel(R) Iris(R) Xe", "Some CAMDEN adapter"}, 1},  // "amd" anywhere counts
        {{"Intel HD", "FIREPRO W9100"}, 1},                    // upper case lowered
        {{"Intel HD", "ATI Radeon HD 5870", "GeForce GTX 1080"}, 1},
        {{}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseAdapter(c.adapters), c.chosen) << (c.adapters.empty() ? "" : c.adapters[0]);
}

TEST(AdapterChoice, OnlyTheFirst512BytesAreCompared)
{
    const std::string padded = std::string(510, 'x') + "nvidia";
    EXPECT_EQ(AdapterMatchText(padded).size(), 512u);
    EXPECT_FALSE(IsPreferredAdapter(padded));
    EXPECT_TRUE(IsPreferredAdapter(std::string(506, 'x') + "NVIDIA"));
    // Only ASCII letters are lowered; other bytes pass unchanged.
    EXPECT_EQ(AdapterMatchText("\xC3\x89GPU AMD"), "\xC3\x89gpu amd");
}
