#include "AssetTestMedia.h"

#include "assets/AssetVersion.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"

#include <rapidjson/document.h>

using assettest::AssetTest;

namespace
{
std::string WriteVersion(VXAssetVersion& v)
{
    std::string out;
    JsonWriter w(out);
    w.StartObject();
    WriteObjectIdentity(v, w);
    v.WriteJson(w);
    w.EndObject();
    return out;
}
}

TEST_F(AssetTest, VersionWithoutMarkersHasOneSourceFile)
{
    VXAssetVersion* v = CreateAssetVersionWithNewId("/media/intro.mov");
    EXPECT_EQ(v->Version.Value(), "No version");
    ASSERT_EQ(v->ProxyList.Size(), 1u);
    EXPECT_EQ(v->ProxyList.Items()[0]->Scale.Value(), 1);
    EXPECT_EQ(v->ProxyList.Items()[0]->Path.Value(), "/media/intro.mov");
}

TEST_F(AssetTest, ProxyScaleFromTheName)
{
    EXPECT_EQ(CreateProxyFileWithNewId("/m/a_prx4.mov")->Scale.Value(), 4);
    EXPECT_EQ(CreateProxyFileWithNewId("/m/a_proxy2.mov")->Scale.Value(), 2);
}

TEST_F(AssetTest, AProxyNumberTooLargeForAnIntIsHeldAtTheLargestScaleAndNeverPassesForTheSource)
{
    struct Case
    {
        const char* path;
        int scale;
    } cases[] = {
        {"/m/a_prx007.mov", 7},
        {"/m/a_prx2147483647.mov", 2147483647},
        {"/m/a_prx2147483648.mov", 2147483647},
        {"/m/a_prx4294967296.mov", 2147483647},             // wrapped to 0 when cut to 32 bits
        {"/m/a_prx4294967297.mov", 2147483647},             // wrapped to 1, the source's scale
        {"/m/a_proxy99999999999999999999999.mov", 2147483647},  // past a 64-bit long: -1 when cut
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CreateProxyFileWithNewId(c.path)->Scale.Value(), c.scale);
    }
    // Added beside the source, such a file is a proxy of its own, not a second source.
    VXAssetVersion* v = CreateAssetVersionWithNewId("/m/a.mov");
    EXPECT_TRUE(v->AddProxyFromPath("/m/a_prx4294967297.mov"));
    ASSERT_EQ(v->ProxyList.Size(), 2u);
    EXPECT_EQ(v->ProxyList.Items()[0]->Scale.Value(), 1);
    EXPECT_EQ(v->ProxyList.Items()[1]->Scale.Value(), 2147483647);
}

TEST_F(AssetTest, AddingASecondFileOfTheSameScaleAddsNothing)
{
    VXAssetVersion* v = CreateAssetVersionWithNewId("/m/a_v1.mov");
    size_t before = MasterObjectCount();
    EXPECT_FALSE(v->AddProxyFromPath("/other/a_v1.mov"));
    EXPECT_EQ(MasterObjectCount(), before);
    EXPECT_TRUE(v->AddProxyFromPath("/m/a_v1_prx2.mov"));
    EXPECT_EQ(v->ProxyList.Size(), 2u);
}

TEST_F(AssetTest, VersionJsonKeepsProxyOrder)
{
    VXAssetVersion* v = CreateAssetVersionWithNewId("/m/a_v1.mov");
    v->AddProxyFromPath("/m/a_v1_prx4.mov");
    v->AddProxyFromPath("/m/a_v1_prx2.mov");
    const std::string text = WriteVersion(*v);
    ReleaseAllObjects();

    rapidjson::Document doc;
    doc.Parse(text.c_str());
    VXAssetVersion* read = CreateAssetVersionFromJson(doc);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Version.Value(), "v1");
    ASSERT_EQ(read->ProxyList.Size(), 3u);
    EXPECT_EQ(read->ProxyList.Items()[0]->Scale.Value(), 1);
    EXPECT_EQ(read->ProxyList.Items()[1]->Scale.Value(), 4);
    EXPECT_EQ(read->ProxyList.Items()[2]->Scale.Value(), 2);
    EXPECT_EQ(WriteVersion(*read), text);
}

TEST_F(AssetTest, ProxyElementWithOnlyAKeyGetsThePendingId)
{
    rapidjson::Document doc;
    doc.Parse(R"({"VXId":50,"VXType":46,"Path":"/m/a.mov","Version":"No version",
                 "ProxyList":[{"ID":"ABCDEFGHIJKLMNOP","Path":"/m/a.mov","Scale":1},{"Path":"/m/b.mov"},"junk"]})");
    VXAssetVersion* v = CreateAssetVersionFromJson(doc);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->VXId(), 50u);
    ASSERT_EQ(v->ProxyList.Size(), 1u);
    EXPECT_EQ(v->ProxyList.Items()[0]->VXId(), kPendingObjectId);
    EXPECT_STREQ(v->ProxyList.Items()[0]->Key(), "ABCDEFGHIJKLMNOP");
}

// A proxy added while an undo step is open is one step: undone, the version holds only its
// source and the proxy is gone; redone, the proxy is back in its place with its path and scale.
TEST_F(AssetTest, AProxyAddedInAnUndoStepGoesAndComesBackWithIt)
{
    UndoController undo;
    SetUndoController(&undo);
    VXAssetVersion* v = CreateAssetVersionWithNewId("/m/a_v1.mov");
    undo.BeginTransaction("");
    ASSERT_TRUE(v->AddProxyFromPath("/m/a_v1_prx2.mov"));
    undo.EndTransaction(true);
    ASSERT_EQ(v->ProxyList.Size(), 2u);
    const uint32_t proxyId = v->ProxyList.Items()[1]->VXId();
    ASSERT_EQ(undo.History().size(), 1u);

    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(v->ProxyList.Size(), 1u);
    EXPECT_EQ(v->ProxyList.Items()[0]->Scale.Value(), 1);
    EXPECT_EQ(FindObjectById(proxyId), nullptr);

    ASSERT_TRUE(undo.Redo());
    ASSERT_EQ(v->ProxyList.Size(), 2u);
    const VXProxyFile* back = v->ProxyList.Items()[1];
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->VXId(), proxyId);
    EXPECT_EQ(back->Path.Value(), "/m/a_v1_prx2.mov");
    EXPECT_EQ(back->Scale.Value(), 2);
    ReleaseAllObjects();
    SetUndoController(nullptr);
}
