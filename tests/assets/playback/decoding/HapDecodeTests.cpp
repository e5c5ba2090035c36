// HAP frames unwrapped from hand-built sections (plain, Snappy, chunked, multiple images) and
// from ffmpeg-made HAP, HAP alpha and HAP Q clips; malformed sections and lying chunk tables.
#include "assets/playback/decoding/HapDecode.h"
#include "assets/playback/decoding/HpAVPacket.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <snappy.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Appends v least significant byte first, so 1024 becomes 00 04 00 00. The 8-byte section header
// and the size and offset tables are built with it, whatever the byte order of the machine.
void PutU32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A section: 4-byte header when the length fits 24 bits (and long is not asked), else 8 bytes.
Bytes Section(unsigned type, const Bytes& data, bool longHeader = false)
{
    Bytes out;
    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    // An empty section has to take the long form: a zero 24-bit length is itself the sign that a
    // 32-bit length follows, so a short header cannot express "no data".
    if (!longHeader && n > 0 && n < (1u << 24))
    {
        // For 32 bytes of type 0xAB the header is 20 00 00 AB.
        out = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
               static_cast<std::uint8_t>(type)};
    }
    else
    {
        out = {0, 0, 0, static_cast<std::uint8_t>(type)};
        PutU32(out, n);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Sections nest by passing the joined inner sections to Section as data, so the order of the parts
// here is their order in the frame.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The bytes depend only on position and seed, so a shorter pattern is the start of a longer one
// with the same seed. The i / 64 term breaks the repeat every 256 bytes that i * 7 alone would
// have, and different seeds make chunks differ, so data copied to a wrong place fails the
// comparison. Pattern(32, 1) begins 13, 20, 27.
Bytes Pattern(std::size_t n, int seed)
{
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + i / 64) & 0xFF);
    return out;
}

// Gives one raw Snappy block without stream framing. Such a block starts with its own uncompressed
// length, which lets a decoder check its output capacity before writing.
Bytes SnappyOf(const Bytes& data)
{
    std::string out;
    snappy::Compress(reinterpret_cast<const char*>(data.data()), data.size(), &out);
    return Bytes(out.begin(), out.end());
}

// Describes a chunk by its decoded bytes; ComplexTexture compresses them when asked. The expected
// output of a frame is therefore just the payloads joined in chunk order.
struct ChunkSpec
{
    Bytes payload;  // what the chunk decodes to
    bool snappy = false;
};

// A complex (0xC0) texture section of the format nibble: decode instructions then chunk data.
Bytes ComplexTexture(unsigned nibble, const std::vector<ChunkSpec>& chunks, bool withOffsets, bool reverseData = false)
{
    // The three tables keep chunk order even when the data does not, so entry i of each one
    // belongs to chunk i.
    Bytes compressors, sizes, offsets, data;
    std::vector<Bytes> stored;
    for (const ChunkSpec& c : chunks)
    {
        stored.push_back(c.snappy ? SnappyOf(c.payload) : c.payload);
        compressors.push_back(c.snappy ? 0x0B : 0x0A);
        // The table holds the size as stored, after any compression. No table carries the decoded
        // size; for a Snappy chunk it has to come from the block itself.
        PutU32(sizes, static_cast<std::uint32_t>(stored.back().size()));
    }
    // Chunk data may be stored out of order when offsets say where each one is.
    std::vector<std::uint32_t> at(chunks.size());
    std::vector<std::size_t> order(chunks.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = reverseData ? order.size() - 1 - i : i;
    for (std::size_t i : order)
    {
        // Indexed by chunk number, not by place in the data. Stored sizes of 10, 20 and 30 in
        // reverse put chunk 2 first and give the offsets 50, 30, 0.
        at[i] = static_cast<std::uint32_t>(data.size());
        data.insert(data.end(), stored[i].begin(), stored[i].end());
    }
    for (std::uint32_t a : at) PutU32(offsets, a);
    Bytes instructions = Concat({Section(0x02, compressors), Section(0x03, sizes)});
    // Without offsets a reader can only add up the sizes, which finds the chunks when they lie in
    // order. That is why reverseData makes sense only together with withOffsets.
    if (withOffsets) instructions = Concat({instructions, Section(0x04, offsets)});
    // Chunk data starts directly after the 0x01 container, and the offsets count from there.
    // Nibble 0xB gives the section type 0xCB.
    return Section(0xC0 | nibble, Concat({Section(0x01, instructions), data}));
}

struct Decoded
{
    // Starts at a value that no test expects, so a result that was never set cannot pass for
    // success.
    int result = -1;
    Bytes out;
    std::size_t used = 0;
    unsigned format = 0;
};

// Goes through both steps a reader needs: HapGetSection finds the texture at index, then
// HapDecodeTexture expands that section into a buffer of exactly capacity bytes. The result is
// that of the first step that fails.
Decoded DecodeFrame(const Bytes& frame, std::size_t capacity, unsigned index = 0)
{
    Decoded d;
    const std::uint8_t* section = nullptr;
    std::size_t length = 0;
    unsigned type = 0;
    d.result = HapGetSection(frame.data(), frame.size(), index, &section, &length, &type);
    // Returns with out still empty, so callers must check result before they index out.
    if (d.result != 0) return d;
    // The filler makes bytes the decoder did not write recognisable afterwards.
    d.out.assign(capacity, 0xEE);
    d.result = HapDecodeTexture(section, length, type, d.out.data(), capacity, &d.used, &d.format);
    return d;
}
}  // namespace

// Sizes are computed on dimensions rounded up to whole 4 x 4 blocks. At 1920 x 1080 there are
// 2073600 texels: a format of 16 bytes a block needs one byte each, 2073600, and one of 8 bytes a
// block needs half, 1036800. 5 x 3 pads to 8 x 4, two blocks of 16 bytes, hence 32.
TEST(HapTextureInfo, SizesAndFormatsFollowTheCodecTag)
{
    struct Case
    {
        std::uint32_t tag;
        int width, height;
        int count, paddedWidth, paddedHeight;
        std::uint64_t size0, size1;
        int format0, format1;
        // Expected true for HapM as well as HapA, so it does not mean that the stream has no
        // colour texture.
        bool alphaOnly;
    };
    const Case cases[] = {
        {kHapTagHap1, 1920, 1080, 1, 1920, 1080, 1036800, 0, 0x83F0, 0, false},
        {kHapTagHap5, 1920, 1080, 1, 1920, 1080, 2073600, 0, 0x83F3, 0, false},
        {kHapTagHapY, 1920, 1080, 1, 1920, 1080, 2073600, 0, 0x83F3, 0, false},
        {kHapTagHapM, 1920, 1080, 2, 1920, 1080, 2073600, 1036800, 0x83F3, 0x8DBB, true},
        {kHapTagHapA, 1920, 1080, 1, 1920, 1080, 1036800, 0, 0x8DBB, 0, true},
        {kHapTagHap1, 1918, 1078, 1, 1920, 1080, 1036800, 0, 0x83F0, 0, false},
        {kHapTagHap5, 5, 3, 1, 8, 4, 32, 0, 0x83F3, 0, false},
    };
    for (const Case& c : cases)
    {
        const auto info = MakeHapTextureInfo(c.tag, c.width, c.height);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(info->textureCount, c.count);
        EXPECT_EQ(info->width, c.width);
        EXPECT_EQ(info->paddedWidth, c.paddedWidth);
        EXPECT_EQ(info->paddedHeight, c.paddedHeight);
        EXPECT_EQ(info->decompressedSize[0], c.size0);
        EXPECT_EQ(info->decompressedSize[1], c.size1);
        EXPECT_EQ(info->glInternalFormat[0], c.format0);
        EXPECT_EQ(info->glInternalFormat[1], c.format1);
        EXPECT_EQ(info->alphaOnly, c.alphaOnly);
    }
    try
    {
        // The exact message is compared below, so changing its wording in the code breaks this
        // test and the renderer's matching one.
        MakeHapTextureInfo(HapCodecTag('H', 'a', 'p', 'E'), 64, 64);
        ADD_FAILURE() << "no throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Unhandled HAP codec tab");
    }
}

// The context is allocated without a codec and never opened; tag, width and height are the only
// fields filled in for this overload.
TEST(HapTextureInfo, ComesFromTheCodecContextsTagAndSize)
{
    AVCodecContext* codec = avcodec_alloc_context3(nullptr);
    ASSERT_NE(codec, nullptr);
    codec->codec_tag = kHapTagHapM;
    codec->width = 1918;
    codec->height = 1078;
    const auto info = MakeHapTextureInfo(codec);
    EXPECT_EQ(info->textureCount, 2);
    EXPECT_EQ(info->width, 1918);
    EXPECT_EQ(info->paddedWidth, 1920);
    EXPECT_EQ(info->decompressedSize[0], 2073600u);
    EXPECT_EQ(info->decompressedSize[1], 1036800u);
    // The same context with a foreign tag must throw, although its size is still valid.
    codec->codec_tag = HapCodecTag('a', 'v', 'c', '1');
    EXPECT_THROW(MakeHapTextureInfo(codec), std::runtime_error);
    avcodec_free_context(&codec);
    // A null context is reported by the same exception type, so callers need only one handler.
    EXPECT_THROW(MakeHapTextureInfo(static_cast<const AVCodecContext*>(nullptr)), std::runtime_error);
}

// Three results are told apart here: 0 when the texture is found, 1 when the frame is well formed
// but has no texture at that index, and 3 when a header or length does not fit the bytes given.
TEST(HapGetSection, FindsSectionsAndRefusesWhatDoesNotFit)
{
    const Bytes payload = Pattern(32, 1);
    const Bytes single = Section(0xAB, payload);
    const Bytes longForm = Section(0xAB, payload, true);
    // The container mixes a 4-byte and an 8-byte inner header, so reaching index 1 requires
    // stepping over the first section by its own header size plus its length, 4 + 64 bytes.
    const Bytes multi = Concat({Section(0x0D, Concat({Section(0xAF, Pattern(64, 2)), Section(0xA1, Pattern(16, 3), true)}))});

    struct Case
    {
        const char* name;
        Bytes frame;
        unsigned index;
        int result;
        std::size_t length;
        unsigned type;
    };
    Bytes truncated = single;
    // The header still promises 32 bytes while 31 follow.
    truncated.pop_back();
    // The zero 24-bit length announces an 8-byte header, but the frame ends after 6 bytes.
    Bytes shortLong = {0, 0, 0, 0xAB, 32, 0};
    // The outer length is right and the first inner section is whole; only the second one stops
    // after three header bytes. Index 1 is needed to reach it.
    Bytes multiTruncatedInner = Section(0x0D, Concat({Section(0xAF, Pattern(8, 2)), Bytes{0x10, 0, 0}}));
    // The second inner header claims 0x40, that is 64 bytes, with 2 left in the container.
    Bytes multiLyingInner = Section(0x0D, Concat({Section(0xAF, Pattern(8, 2)), Bytes{0x40, 0, 0, 0xA1, 1, 2}}));
    const Case cases[] = {
        {"single", single, 0, 0, 32, 0xAB},
        {"32-bit length", longForm, 0, 0, 32, 0xAB},
        {"no second texture", single, 1, 1, 0, 0},
        {"multi first", multi, 0, 0, 64, 0xAF},
        {"multi second, 8-byte header", multi, 1, 0, 16, 0xA1},
        {"multi past the end", multi, 2, 1, 0, 0},
        {"truncated", truncated, 0, 3, 0, 0},
        {"three bytes", Bytes{1, 0, 0}, 0, 3, 0, 0},
        {"8-byte header cut", shortLong, 0, 3, 0, 0},
        {"inner header cut", multiTruncatedInner, 1, 3, 0, 0},
        {"inner length past container", multiLyingInner, 1, 3, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::uint8_t* section = nullptr;
        // Starting from 99 shows that a result of 1 also sets length and type to 0, rather than
        // leaving them alone.
        std::size_t length = 99;
        unsigned type = 99;
        EXPECT_EQ(HapGetSection(c.frame.data(), c.frame.size(), c.index, &section, &length, &type), c.result);
        // After a malformed frame the outputs are not checked, so callers should not rely on them.
        if (c.result == 0 || c.result == 1)
        {
            EXPECT_EQ(length, c.length);
            EXPECT_EQ(type, c.type);
        }
    }
    // The second inner section's data really are what was put there.
    const std::uint8_t* section = nullptr;
    std::size_t length = 0;
    unsigned type = 0;
    ASSERT_EQ(HapGetSection(multi.data(), multi.size(), 1, &section, &length, &type), 0);
    // Checks the returned pointer too: it must point past the 8-byte header, at the data itself.
    EXPECT_EQ(Bytes(section, section + length), Pattern(16, 3));
}

// The high nibble of the type picks the storage (0xA plain, 0xB Snappy, 0xC chunked) and the low
// nibble the texture format, so 0xBE is Snappy with DXT5. Both are varied here independently.
TEST(HapDecodeTexture, PlainSnappyAndChunkedSectionsGiveTheirBlocks)
{
    const Bytes a = Pattern(4096, 1), b = Pattern(3000, 2), c = Pattern(5000, 3);
    // 4096 + 3000 + 5000 = 12096 bytes, with unequal parts so that a chunk written at a fixed
    // stride would land wrongly.
    const Bytes abc = Concat({a, b, c});
    struct Case
    {
        const char* name;
        Bytes frame;
        Bytes expected;
        unsigned format;
    };
    const Case cases[] = {
        {"none DXT1", Section(0xAB, a), a, HapFormat_RgbDxt1},
        {"snappy DXT5", Section(0xBE, SnappyOf(abc)), abc, HapFormat_RgbaDxt5},
        {"snappy YCoCg, long header", Section(0xBF, SnappyOf(abc), true), abc, HapFormat_YCoCgDxt5},
        {"snappy BPTC", Section(0xBC, SnappyOf(b)), b, HapFormat_RgbaBptc},
        {"none RGTC1", Section(0xA1, c), c, HapFormat_AlphaRgtc1},
        {"chunks with offsets", ComplexTexture(0xB, {{a, true}, {b, false}, {c, true}}, true), abc, HapFormat_RgbDxt1},
        {"chunks stored in reverse", ComplexTexture(0xE, {{a, true}, {b, true}, {c, false}}, true, true), abc,
         HapFormat_RgbaDxt5},
        {"chunks at running offsets", ComplexTexture(0xF, {{a, false}, {b, true}, {c, true}}, false), abc,
         HapFormat_YCoCgDxt5},
        {"one chunk", ComplexTexture(0xB, {{abc, true}}, false), abc, HapFormat_RgbDxt1},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // The 100 spare bytes keep the index used for the overrun check inside the buffer, and
        // show that used reports the decoded size and not the capacity.
        const Decoded d = DecodeFrame(k.frame, k.expected.size() + 100);
        // Must stop the test on failure, because out may be empty and the comparisons below would
        // read outside it.
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.used, k.expected.size());
        EXPECT_EQ(d.format, k.format);
        EXPECT_TRUE(std::equal(k.expected.begin(), k.expected.end(), d.out.begin()));
        EXPECT_EQ(d.out[k.expected.size()], 0xEE) << "wrote past the bytes it reported";
    }
}

// Results here are 2 for an output that is too small, 3 for a section that contradicts itself, and
// 4 for a whole-section Snappy block that cannot be decoded.
TEST(HapDecodeTexture, MalformedSectionsAndLyingChunkTablesAreRefused)
{
    const Bytes a = Pattern(1024, 1), b = Pattern(1024, 2);
    const Bytes good = ComplexTexture(0xB, {{a, true}, {b, true}}, true);

    // Hand-made decode instructions around chunk data of 2048 stored bytes.
    auto complexWith = [&](const Bytes& compressors, const Bytes& sizes, const Bytes* offsets) {
        // Tables are taken as given, without checking them against each other or against the 2048
        // data bytes, which is what lets a case lie about one thing at a time.
        Bytes instructions = Concat({Section(0x02, compressors), Section(0x03, sizes)});
        if (offsets) instructions = Concat({instructions, Section(0x04, *offsets)});
        return Section(0xCB, Concat({Section(0x01, instructions), a, b}));
    };
    auto u32s = [](std::initializer_list<std::uint32_t> values) {
        Bytes out;
        for (std::uint32_t v : values) PutU32(out, v);
        return out;
    };
    // Offset 2048 is the first byte after the data, so even a chunk of size 1 there lies outside.
    const Bytes offsetPastData = u32s({0, 2048});
    // With size 0x20 the sum in 32 bits is 0xFFFFFFF0 + 0x20 = 0x10, which would look in range.
    // The bounds check must not be done on a wrapped sum.
    const Bytes offsetWraps = u32s({0, 0xFFFFFFF0u});
    // The offset is valid here and the size is the lie: 1024 + 0xFFFFFFFF wraps to 1023 in 32
    // bits.
    const Bytes sizeOverflowOffsets = u32s({0, 1024});
    const Bytes sevenOffsets = u32s({0, 1, 2, 3, 4, 5, 6});
    // Two bytes do not make one 4-byte entry. Dividing the length by 4 gives 0 entries, which must
    // not be taken for a missing table.
    const Bytes shortOffsets = {0, 0};
    Bytes snappyLies = SnappyOf(a);
    // Flips one byte in the middle and then drops the last three, so the block is both altered and
    // too short for the length it declares.
    snappyLies[snappyLies.size() / 2] ^= 0xFF;
    snappyLies.resize(snappyLies.size() - 3);

    struct Case
    {
        const char* name;
        Bytes frame;
        std::size_t capacity;
        int result;
    };
    // Cases about chunk bounds get a capacity of 1 << 20, so that a refusal comes from the tables
    // and not from a lack of room. The last case is a valid frame with a single stored chunk,
    // which keeps the list from passing if everything were refused.
    const Case cases[] = {
        {"capacity too small (none)", Section(0xAB, a), 1023, 2},
        {"capacity too small (snappy)", Section(0xBB, SnappyOf(a)), 1000, 2},
        {"capacity too small (chunks)", good, 2047, 2},
        {"unknown format nibble", Section(0xA7, a), 4096, 3},
        {"unknown compressor", Section(0xDB, a), 4096, 3},
        {"snappy garbage", Section(0xBB, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), 1 << 20, 4},
        {"complex shorter than a header", Section(0xCB, Bytes{1, 2, 3}), 4096, 3},
        {"container not decode instructions", Section(0xCB, Section(0x02, Bytes{0x0A})), 4096, 3},
        {"container longer than the section", Section(0xCB, Bytes{0x40, 0, 0, 0x01, 0, 0}), 4096, 3},
        {"no size table", Section(0xCB, Concat({Section(0x01, Section(0x02, Bytes{0x0A})), a})), 4096, 3},
        {"no compressor table", Section(0xCB, Concat({Section(0x01, Section(0x03, u32s({1024}))), a})), 4096, 3},
        {"8 compressors, 7 sizes", complexWith(Bytes(8, 0x0A), u32s({1, 1, 1, 1, 1, 1, 1}), nullptr), 4096, 3},
        {"7 offsets for 2 chunks", complexWith(Bytes{0x0A, 0x0A}, u32s({1024, 1024}), &sevenOffsets), 4096, 3},
        {"chunk size past the data", complexWith(Bytes{0x0A, 0x0A}, u32s({1024, 1025}), nullptr), 1 << 20, 3},
        {"chunk offset past the data", complexWith(Bytes{0x0A, 0x0A}, u32s({1024, 1}), &offsetPastData), 1 << 20, 3},
        {"chunk offset wraps", complexWith(Bytes{0x0A, 0x0A}, u32s({1024, 0x20}), &offsetWraps), 1 << 20, 3},
        {"chunk size wraps", complexWith(Bytes{0x0A, 0x0A}, u32s({1024, 0xFFFFFFFFu}), &sizeOverflowOffsets), 1 << 20,
         3},
        {"empty compressor table, 2 sizes", complexWith(Bytes{}, u32s({1024, 1024}), nullptr), 4096, 3},
        {"2 compressors, empty size table", complexWith(Bytes{0x0A, 0x0A}, Bytes{}, nullptr), 4096, 3},
        {"offset table shorter than one entry", complexWith(Bytes{0x0A, 0x0A}, u32s({1024, 1024}), &shortOffsets), 4096,
         3},
        {"unknown chunk compressor", complexWith(Bytes{0x0A, 0x0C}, u32s({1024, 1024}), nullptr), 4096, 3},
        {"one stored chunk", ComplexTexture(0xB, {{a, false}}, false), 4096, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeFrame(c.frame, c.capacity).result, c.result);
    }

    // A Snappy chunk whose stored bytes are damaged: the chunk reports a bad frame.
    Bytes instructions = Concat({Section(0x02, Bytes{0x0B}), Section(0x03, u32s({static_cast<std::uint32_t>(snappyLies.size())}))});
    // The size table gives the true length of the damaged bytes, so the tables agree and only the
    // Snappy content is bad.
    const Bytes damaged = Section(0xCB, Concat({Section(0x01, instructions), snappyLies}));
    // A bad block inside a chunk gives 3, whereas a bad block that fills a whole section gives 4
    // above.
    EXPECT_EQ(DecodeFrame(damaged, 1 << 20).result, 3);
}

TEST(HapDecodeTexture, ZeroChunksSucceedWithNothingUsed)
{
    // Each empty table is an 8-byte header with length 0, so the instructions are 16 bytes long.
    // Both tables are present and agree on zero chunks, unlike the refused cases where only one is
    // empty.
    Bytes instructions = Concat({Section(0x02, Bytes{}, true), Section(0x03, Bytes{}, true)});
    const Bytes frame = Section(0xCB, Section(0x01, instructions));
    const Decoded d = DecodeFrame(frame, 16);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.used, 0u);
}

// Uses many chunks of unequal size and mixed storage, since each output position depends on the
// decoded sizes of all chunks before it.
TEST(HapDecodeChunk, EveryChunkOfAWideFrameLandsInItsPlace)
{
    std::vector<Bytes> payloads;
    std::vector<ChunkSpec> specs;
    Bytes all;
    for (int i = 0; i < 37; ++i)
    {
        payloads.push_back(Pattern(512 + i * 31, i));
        // Chunks 0, 3, 6 and so on are stored plain: 13 of the 37, with 24 compressed.
        specs.push_back({payloads.back(), i % 3 != 0});
        all.insert(all.end(), payloads.back().begin(), payloads.back().end());
    }
    // Capacity equals the decoded size exactly, so the frame must fit without slack and the whole
    // buffer can be compared.
    const Decoded d = DecodeFrame(ComplexTexture(0xE, specs, true), all.size());
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.out, all);

}

// At 16 x 8 the colour texture takes 128 bytes and the alpha texture 64. Texture i of the frame
// goes to outputs[i].
TEST(HapUnwrapFrame, HapQWithAlphaFillsBothTextures)
{
    const auto info = MakeHapTextureInfo(kHapTagHapM, 16, 8);
    const Bytes colour = Pattern(info->decompressedSize[0], 4), alpha = Pattern(info->decompressedSize[1], 5);
    // Colour is one Snappy block and alpha is chunked, so the two sections of a frame need not be
    // stored the same way.
    const Bytes frame = Section(0x0D, Concat({Section(0xBF, SnappyOf(colour)), ComplexTexture(0x1, {{alpha, true}}, false)}));
    Bytes out0(colour.size()), out1(alpha.size());
    // The members are the destination, its capacity and the bytes used, which starts at 0 and is
    // filled in by the call.
    HapOutputBuffer outputs[2] = {{out0.data(), out0.size(), 0}, {out1.data(), out1.size(), 0}};
    ASSERT_EQ(HapUnwrapFrame(frame.data(), frame.size(), *info, outputs), 0);
    EXPECT_EQ(outputs[0].used, colour.size());
    EXPECT_EQ(outputs[1].used, alpha.size());
    EXPECT_EQ(out0, colour);
    EXPECT_EQ(out1, alpha);

    // A frame whose texture is short of the stream's size, or of another format, is bad.
    const Bytes shortFrame = Section(0x0D, Concat({Section(0xBF, SnappyOf(Pattern(colour.size() - 16, 4))), Section(0xA1, alpha)}));
    // The first texture decodes to 112 bytes without error, but the stream needs 128; accepting it
    // would leave old data at the end of the buffer.
    EXPECT_EQ(HapUnwrapFrame(shortFrame.data(), shortFrame.size(), *info, outputs), 3);
    // Here the size is right, 128 bytes, and only the format nibble differs: 0xB where the
    // stream's first texture needs 0xF.
    const Bytes wrongFormat = Section(0x0D, Concat({Section(0xAB, Pattern(colour.size(), 4)), Section(0xA1, alpha)}));
    EXPECT_EQ(HapUnwrapFrame(wrongFormat.data(), wrongFormat.size(), *info, outputs), 3);
    // A single-section frame has no alpha texture.
    const Bytes colourOnly = Section(0xBF, SnappyOf(colour));
    // The colour section is valid, so the 1 comes from looking up index 1, as in the section test.
    EXPECT_EQ(HapUnwrapFrame(colourOnly.data(), colourOnly.size(), *info, outputs), 1);
}

TEST(HapUnwrapPacket, FillsThePacketsBuffersOrRefusesPacketsThatCannotHoldTheFrame)
{
    const auto info = MakeHapTextureInfo(kHapTagHapM, 8, 8);
    const Bytes colour = Pattern(info->decompressedSize[0], 6), alpha = Pattern(info->decompressedSize[1], 7);
    // At 8 x 8 the textures are 64 and 32 bytes.
    const Bytes frame = Section(0x0D, Concat({Section(0xBF, SnappyOf(colour)), Section(0xB1, SnappyOf(alpha))}));

    // A reused packet with larger buffers: sizes become the bytes of this frame.
    HpAVPacket roomy({info->decompressedSize[0] + 64, info->decompressedSize[1] + 64});
    ASSERT_EQ(HapUnwrapPacket(frame.data(), frame.size(), *info, roomy), 0);
    // The size drops from the allocated 128 to 64. A later upload by size would otherwise include
    // stale bytes.
    EXPECT_EQ(roomy.sizes[0], colour.size());
    EXPECT_EQ(roomy.sizes[1], alpha.size());
    EXPECT_EQ(Bytes(roomy.buffers[1], roomy.buffers[1] + alpha.size()), alpha);

    // The second buffer holds 31 bytes where 32 are needed; one buffer that is too small refuses
    // the packet, even though colour fits.
    HpAVPacket small({info->decompressedSize[0], info->decompressedSize[1] - 1});
    EXPECT_EQ(HapUnwrapPacket(frame.data(), frame.size(), *info, small), 2);
    // Too few buffers is a different result from a buffer that is too small, and having none at
    // all gives the same 4.
    HpAVPacket oneBuffer({info->decompressedSize[0]});
    EXPECT_EQ(HapUnwrapPacket(frame.data(), frame.size(), *info, oneBuffer), 4);
    HpAVPacket empty;
    EXPECT_EQ(HapUnwrapPacket(frame.data(), frame.size(), *info, empty), 4);
}
