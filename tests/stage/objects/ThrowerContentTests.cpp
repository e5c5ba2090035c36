// The thrower's content target in a real headless GL context.
#include "stage/StageTestKit.h"

#include "core/util/NodeTexture.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"
#include "stage/outputs/OutputsRegistration.h"
#include "platform_app/EglHeadlessContext.h"
#include "stage/objects/VThrower.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_precision.hpp>

using namespace stagetest;

namespace
{
class ThrowerContentTest : public StageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        StageTest::SetUp();
        RegisterThrowerKind();
        // The content override reads its owner's settings through the outputs' readers.
        RegisterOutputClasses();
    }
    void TearDown() override
    {
        StageTest::TearDown();
        UnregisterOutputClasses();
    }

    VThrower* AddThrower()
    {
        VThrower* t = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 3);
        t->Color.SetSilently({1.0f, 0.0f, 0.0f});
        root->AddActor(t);
        return t;
    }

    // The middle pixel of the thrower's content.
    static glm::u8vec4 MiddlePixel(VThrower& t)
    {
        GlFboRef fbo = t.CurrentFramebuffer();
        glm::u8vec4 px(0);
        if (!fbo) return px;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
        glReadPixels(fbo->GetWidth() / 2, fbo->GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    }

    // A framebuffer filled with one colour, as a node's texture.
    static std::shared_ptr<NodeTexture> FilledTexture(glm::vec4 colour)
    {
        GlFbo::Format format;
        GlFboRef fbo = GlFbo::Create(64, 36, format);
        fbo->Bind();
        glClearColor(colour.r, colour.g, colour.b, colour.a);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return NodeTexture::OfFramebuffer(fbo);
    }

    vxapp::EglHeadlessContext context;
};
}  // namespace

TEST_F(ThrowerContentTest, TheContentTargetFollowsTheResolutionAndSettlesTheState)
{
    VThrower* t = AddThrower();
    EXPECT_FALSE(t->HasContentTarget());
    t->ResetFrameContent();
    t->UpdateFrame();
    ASSERT_TRUE(t->HasContentTarget());
    EXPECT_EQ(t->CurrentFramebuffer()->GetWidth(), 1280);
    EXPECT_EQ(t->CurrentFramebuffer()->GetHeight(), 720);
    EXPECT_EQ(t->ContentState, ContentState_None);
    EXPECT_EQ(MiddlePixel(*t), glm::u8vec4(0, 0, 0, 0));

    // A texture from a node fills the content; the state says nodes control it.
    t->ResetFrameContent();
    t->RenderTextureToContent(FilledTexture({0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(t->FrameRenderCount, 1);
    t->UpdateFrame();
    EXPECT_EQ(t->ContentState, ContentState_Nodes);
    EXPECT_EQ(MiddlePixel(*t), glm::u8vec4(0, 255, 0, 255));
    auto texture = t->GetContentTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), 1280);

    // A new resolution resizes the target on the next frame.
    t->Resolution.Set({640, 480});
    t->OnOwnPropertyChanged(PropId_Resolution);
    t->ResetFrameContent();
    t->UpdateFrame();
    EXPECT_EQ(t->CurrentFramebuffer()->GetWidth(), 640);
    EXPECT_EQ(t->CurrentFramebuffer()->GetHeight(), 480);
}

// A second picture handed to the thrower in the same frame is drawn over the first, as into
// any content object: where it is transparent the first one shows.
TEST_F(ThrowerContentTest, ASecondTextureInAFrameGoesOverTheFirst)
{
    VThrower* t = AddThrower();
    t->ResetFrameContent();
    t->UpdateFrame();
    ASSERT_TRUE(t->HasContentTarget());
    // Transparent on its left half, opaque green on its right half.
    GlFbo::Format format;
    GlFboRef half = GlFbo::Create(64, 36, format);
    half->Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(32, 0, 32, 36);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    t->ResetFrameContent();
    t->RenderTextureToContent(FilledTexture({1.0f, 0.0f, 0.0f, 1.0f}));
    t->RenderTextureToContent(NodeTexture::OfFramebuffer(half));
    EXPECT_EQ(t->FrameRenderCount, 2);
    t->UpdateFrame();
    GlFboRef fbo = t->CurrentFramebuffer();
    ASSERT_TRUE(fbo);
    auto at = [&](int x) {
        glm::u8vec4 px(0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
        glReadPixels(x, fbo->GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    };
    EXPECT_EQ(at(fbo->GetWidth() / 4), glm::u8vec4(255, 0, 0, 255)) << "the first picture under the clear half";
    EXPECT_EQ(at(fbo->GetWidth() * 3 / 4), glm::u8vec4(0, 255, 0, 255)) << "the second picture over it";
}

TEST_F(ThrowerContentTest, WhileTheOverrideIsOnNodesAreIgnoredAndEditColourFillsTheContent)
{
    VThrower* t = AddThrower();
    t->SetContentOverrideMode(ContentOverride_EditColor);
    t->ResetFrameContent();
    t->RenderTextureToContent(FilledTexture({0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(t->FrameRenderCount, 0);
    t->UpdateFrame();
    EXPECT_EQ(t->ContentState, ContentState_Override);
    EXPECT_EQ(MiddlePixel(*t), glm::u8vec4(255, 0, 0, 255));

    // White is drawn by the content override itself.
    t->SetContentOverrideMode(ContentOverride_White);
    t->ResetFrameContent();
    t->UpdateFrame();
    EXPECT_EQ(t->ContentState, ContentState_Override);
    EXPECT_EQ(MiddlePixel(*t), glm::u8vec4(255, 255, 255, 255));
}

TEST_F(ThrowerContentTest, ExportWritesTheContentUnderASafeNameInsideTheExports)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vxp");
    const std::filesystem::path before = std::filesystem::current_path();
    VThrower* t = AddThrower();
    t->Name.SetText("../../wall/left");
    EXPECT_FALSE(t->ExportContent(false));  // no content target yet
    t->SetContentOverrideMode(ContentOverride_EditColor);
    t->UpdateFrame();
    std::filesystem::path written;
    ASSERT_TRUE(t->ExportContent(false, &written));
    EXPECT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(written.parent_path(), folder / "Exports");
    EXPECT_EQ(written.filename().string().rfind(".._.._wall_left-", 0), 0u) << written;
    EXPECT_EQ(std::filesystem::current_path(), before);
    SetCurrentProjectPath({});
}
