// The projector tests' stage: the object-kind fixture with the real logic nodes that projector
// programs are made of, the projector kind and the output classes; and a calibration link of
// the tests that records what projectors report and hands out patterns and points.
#pragma once

#include "stage/objects/ObjectsTestKit.h"

#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "logicdata/LogicRegistration.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/objects/ProjectorCalibrationLink.h"
#include "stage/objects/VProjector.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <opencv2/core.hpp>

#include <utility>
#include <vector>

namespace projectortest
{
class RecordingCalibrationLink : public ProjectorCalibrationLink
{
public:
    bool SetProjectorPattern(uint32_t projectorId, int32_t state) override
    {
        reports.emplace_back(projectorId, state);
        return true;
    }
    int32_t EmptyProjectorFrames() override { return emptyFrames; }
    bool MakeDotPatterns(glm::ivec2 size, int, std::vector<cv::Mat>& patterns) override
    {
        for (int i = 0; i < 3; ++i) patterns.emplace_back(size.y, size.x, CV_8UC1, cv::Scalar(40 * (i + 1)));
        return true;
    }
    bool PosePointPositions(PoseEstimationSetup&, std::vector<glm::vec3>& positions) override
    {
        if (points.empty()) return false;
        positions.insert(positions.end(), points.begin(), points.end());
        return true;
    }

    std::vector<std::pair<uint32_t, int32_t>> reports;
    int32_t emptyFrames = 0;
    std::vector<glm::vec3> points;
};

class ProjectorFixture : public objectstest::ObjectsTest
{
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        RegisterProjectorKind();
        RegisterOutputClasses();
        SetLegacySourcesEnabled(false);
        auto recording = std::make_unique<RecordingCalibrationLink>();
        link = recording.get();
        SetProjectorCalibrationLink(std::move(recording));
    }
    void TearDown() override
    {
        SetProjectorCalibrationLink(nullptr);
        link = nullptr;
        ObjectsTest::TearDown();
        UnregisterOutputClasses();
        UnregisterProjectorKind();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
    }

    VProjector* AddProjector(const glm::vec3& position = glm::vec3(0.0f), int32_t preset = 2)
    {
        VProjector* p = CreateObjectWithNewId<VProjector>(position, preset);
        root->AddActor(p);
        return p;
    }
    // The projector's picture with its first row at the top (GL reads rows from the bottom).
    static cv::Mat ReadPicture(VProjector& p) { return ReadFramebuffer(p.CurrentFramebuffer()); }
    // Any framebuffer's picture the same way, RGBA; empty without one.
    static cv::Mat ReadFramebuffer(const GlFboRef& fbo)
    {
        if (!fbo) return {};
        cv::Mat rgba(fbo->GetHeight(), fbo->GetWidth(), CV_8UC4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, fbo->GetWidth(), fbo->GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        cv::Mat flipped;
        cv::flip(rgba, flipped, 0);
        return flipped;
    }

    RecordingCalibrationLink* link = nullptr;
};
}  // namespace projectortest
