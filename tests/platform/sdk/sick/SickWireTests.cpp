// The camera's byte formats: whole frames read, cut and lying ones refused without reading
// past the bytes given.
#include "platform/sdk/sick/SickWire.h"

#include <gtest/gtest.h>

using namespace sick;

namespace
{
DepthFrame Sample(int w, int h)
{
    DepthFrame f;
    f.width = w;
    f.height = h;
    f.frameNumber = 77;
    f.blobId = 3;
    for (int i = 0; i < w * h; ++i) f.distance.push_back(uint16_t(i * 100));
    return f;
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
void PutU32Le(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
}  // namespace

TEST(SickWire, AWholeBlobGivesItsDepthMap)
{
    const DepthFrame sent = Sample(5, 3);
    const std::vector<uint8_t> bytes = EncodeBlob(sent);
    DepthFrame got;
    const ParseResult r = ParseBlob(bytes.data(), bytes.size(), got);
    ASSERT_EQ(r.status, ParseStatus::Complete) << r.error;
    EXPECT_EQ(r.consumed, bytes.size());
    EXPECT_EQ(got.width, 5);
    EXPECT_EQ(got.height, 3);
    EXPECT_EQ(got.frameNumber, 77u);
    EXPECT_EQ(got.blobId, 3);
    EXPECT_EQ(got.distance, sent.distance);
}

TEST(SickWire, EveryCutBlobWaitsForMore)
{
    const std::vector<uint8_t> bytes = EncodeBlob(Sample(4, 4));
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        DepthFrame got;
        const ParseResult r = ParseBlob(bytes.data(), n, got);
        EXPECT_EQ(r.status, ParseStatus::NeedMore) << "cut at " << n;
        EXPECT_EQ(got.width, 0);
    }
}

TEST(SickWire, LyingBlobsAreRefusedAndSkipped)
{
    const std::vector<uint8_t> good = EncodeBlob(Sample(4, 2));
    const size_t body = 8;                 // the version field
    const size_t meta = body + 7 + 16;     // the metadata segment
    const size_t binaryAt = good.size() - (4 + 4 + 16 + 4);
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool wholeConsumed;
    };
    const std::vector<Case> cases = {
        {"start bytes", [](std::vector<uint8_t>& b) { b[1] = 0x07; }, false},
        {"length beyond any frame", [](std::vector<uint8_t>& b) { PutU32(b, 4, 0x7fffffffu); }, false},
        {"length below a header", [](std::vector<uint8_t>& b) { PutU32(b, 4, 3); }, false},
        {"unknown version", [&](std::vector<uint8_t>& b) { b[body + 1] = 9; }, true},
        {"segment count beyond the blob", [&](std::vector<uint8_t>& b) { b[body + 5] = 0x40; }, true},
        {"segment offset beyond the blob", [&](std::vector<uint8_t>& b) { PutU32(b, body + 15, 100000); }, true},
        {"segment offsets backwards", [&](std::vector<uint8_t>& b) { PutU32(b, body + 7, 60); }, true},
        {"image size larger than the depth map", [&](std::vector<uint8_t>& b) { b[meta + 19] = '9'; }, true},
        {"no image size", [&](std::vector<uint8_t>& b) { b[meta + 13] = 'X'; }, true},
        {"depth map length lies", [&](std::vector<uint8_t>& b) { PutU32Le(b, binaryAt, 1000); }, true},
        {"trailing length lies", [&](std::vector<uint8_t>& b) { PutU32Le(b, b.size() - 4, 12); }, true},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        // A good blob follows: a reader that skips what was consumed finds it.
        const size_t damagedSize = bytes.size();
        bytes.insert(bytes.end(), good.begin(), good.end());
        DepthFrame got;
        ParseResult r = ParseBlob(bytes.data(), bytes.size(), got);
        ASSERT_EQ(r.status, ParseStatus::Bad) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
        EXPECT_EQ(got.width, 0) << c.what;
        if (c.wholeConsumed)
        {
            EXPECT_EQ(r.consumed, damagedSize) << c.what;
        }
        size_t at = r.consumed;
        while (r.status == ParseStatus::Bad && at < bytes.size())
        {
            r = ParseBlob(bytes.data() + at, bytes.size() - at, got);
            if (r.status == ParseStatus::Bad) at += r.consumed;
        }
        ASSERT_EQ(r.status, ParseStatus::Complete) << c.what;
        EXPECT_EQ(got.width, 4) << c.what;
    }
}

TEST(SickWire, ControlFramesRoundTripAndLyingOnesAreRefused)
{
    ControlFrame sent;
    sent.sessionId = 0xabcdef01;
    sent.requestId = 513;
    sent.mode[0] = 'W';
    sent.mode[1] = 'N';
    sent.payload = {'B', 'l', 'o', 'b', ' ', 0x08, 0x42};
    const std::vector<uint8_t> bytes = EncodeControlFrame(sent);
    ControlFrame got;
    ParseResult r = ParseControlFrame(bytes.data(), bytes.size(), got);
    ASSERT_EQ(r.status, ParseStatus::Complete);
    EXPECT_EQ(got.sessionId, sent.sessionId);
    EXPECT_EQ(got.requestId, 513);
    EXPECT_EQ(got.payload, sent.payload);
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_EQ(ParseControlFrame(bytes.data(), n, got).status, ParseStatus::NeedMore) << n;
    std::vector<uint8_t> lying = bytes;
    PutU32(lying, 4, 2);
    EXPECT_EQ(ParseControlFrame(lying.data(), lying.size(), got).status, ParseStatus::Bad);
    PutU32(lying, 4, 0xfffffff0u);
    EXPECT_EQ(ParseControlFrame(lying.data(), lying.size(), got).status, ParseStatus::Bad);
}

TEST(SickWire, ScanAnswersNameTheCameraOnlyWhenWholeAndForThisRequest)
{
    const DeviceDescription camera{"Visionary-T Mini", "00:06:77:aa:bb:01", "192.168.1.10"};
    const std::vector<uint8_t> answer = EncodeScanAnswer(camera, 42);
    DeviceDescription got;
    std::string error;
    ASSERT_TRUE(ParseScanAnswer(answer.data(), answer.size(), 42, got, &error)) << error;
    EXPECT_EQ(got.deviceType, camera.deviceType);
    EXPECT_EQ(got.macAddress, camera.macAddress);
    EXPECT_EQ(got.ipAddress, camera.ipAddress);
    EXPECT_FALSE(ParseScanAnswer(answer.data(), answer.size(), 43, got, &error));
    for (size_t n = 0; n < answer.size(); ++n)
        EXPECT_FALSE(ParseScanAnswer(answer.data(), n, 42, got, &error)) << n;
    uint32_t tele = 0;
    const std::vector<uint8_t> request = EncodeScanRequest(99);
    ASSERT_TRUE(ParseScanRequest(request.data(), request.size(), tele));
    EXPECT_EQ(tele, 99u);
}
