// The main window dragged by its caption, inside the real application run headless: the press
// and the release reach the cluster as Vorsync control frames 7 (busy) and 6 (ready), over a
// real sync link on the loopback to a machine of the Primary's session.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "cluster/MachineList.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VorsyncController.h"
#include "cluster/VorsyncFrame.h"
#include "core/object/MasterObjectList.h"
#include "platform_app/AppWindow.h"
#include "support/RunDataBlockName.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
const std::string kCaptionLoopback = "127.0.0.1";

// The member's end of the sync link: answers the Join, records the type of every frame.
struct RecordingSyncEnd
{
    VornetSyncConnection link;
    int32_t port = -1;
    std::mutex mutex;
    std::vector<int> types;
    RecordingSyncEnd()
    {
        link.SetFrameHandler([this](const vorsync::SyncFrame& frame, VornetSyncConnection& c) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                types.push_back(frame.type);
            }
            if (frame.type != vorsync::SyncFrame_Join) return;
            vorsync::SyncFrame join;
            join.type = vorsync::SyncFrame_Join;
            join.frameNumber = frame.frameNumber;
            std::vector<uint8_t> bytes(join.SerializedSize());
            join.Serialize(bytes.data(), bytes.size());
            c.SendFrame(bytes.data(), bytes.size(), 0);
        });
    }
    std::vector<int> ControlFrames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> out;
        for (int t : types)
            if (t == vorsync::SyncFrame_Ready || t == vorsync::SyncFrame_Busy) out.push_back(t);
        return out;
    }
};

class CaptionDragApp : public Vorexa4App
{
public:
    RecordingSyncEnd far;
    bool linked = false, pressed = false, released = false;
    std::vector<int> received;

    void update() override
    {
        Vorexa4App::update();
        ++mFrames;
        VorsyncController* vorsync = GetVorsyncController();
        if (!vorsync || mFrames < 3) return;
        if (!mPeer)
        {
            // A Secondary of this Primary's group with its sync link up, taken into a session.
            MachineList& list = GetMachineList();
            mPeer = &list.Append();
            mPeer->info.role = MachineRole_Secondary;
            mPeer->info.DataAddr = kCaptionLoopback;
            mPeer->info.SyncAddr = kCaptionLoopback;
            if (!far.link.Listen(kCaptionLoopback, far.port) ||
                !mPeer->syncConnection->Connect(kCaptionLoopback, kCaptionLoopback, far.port))
            {
                quit();
                return;
            }
            return;
        }
        far.link.Update();
        if (!linked)
        {
            if (!far.link.Announced() || !mPeer->syncConnection->Announced()) return;
            linked = true;
            vorsync->Start(true);
            if (VorsyncSession* session = vorsync->Session()) session->AddMember(*mPeer);
            return;
        }
        VorsyncSession* session = vorsync->Session();
        if (!session || session->MemberCount() != 1) return;
        // The window system's press and release on the caption, one frame apart.
        if (!pressed)
        {
            pressed = true;
            getWindow()->DeliverCaptionPress();
            return;
        }
        if (!released)
        {
            released = true;
            getWindow()->DeliverCaptionRelease();
            return;
        }
        received = far.ControlFrames();
        if (received.size() >= 2)
        {
            vorsync->Stop();
            far.link.Cancel();
            quit();
        }
    }

private:
    int mFrames = 0;
    VorexaDeviceNode* mPeer = nullptr;
};

// The run happens in this test program started again inside a user and network namespace of
// its own, where the cluster runs on the loopback only.
TEST(CaptionDrag, PressAndReleaseSendControlFramesSixAndSevenToTheSession)
{
    if (!std::getenv("VX_CAPTION_DRAG_INSIDE"))
    {
        char self[4096] = {};
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
        ASSERT_GT(n, 0);
        vxtest::TempFolder folder;
        const std::string out = (folder.Path() / "run.log").string();
        const std::string command =
            "VX_CAPTION_DRAG_INSIDE=1 /usr/bin/unshare -rn /bin/sh -c '"
            "/usr/sbin/ip link set lo up && /usr/sbin/ip link set lo multicast on && "
            "/usr/sbin/ip route add 224.0.0.0/4 dev lo || exit 77; "
            "exec \"$0\" --gtest_filter=CaptionDrag.PressAndReleaseSendControlFramesSixAndSevenToTheSession' \"" +
            std::string(self) + "\" >\"" + out + "\" 2>&1";
        const int status = std::system(command.c_str());
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user and network namespace here";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << vxtest::ReadFile(out).substr(0, 6000);
        return;
    }
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    vxtest::WriteOwnClusterChannels(folders.ConfigDir());
    CaptionDragApp app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("CaptionTest"), 600,
                                  {"-vornet"}), 0);
    app.far.link.Cancel();
    ASSERT_TRUE(app.linked);
    ASSERT_TRUE(app.released);
    EXPECT_EQ(app.received, (std::vector<int>{7, 6}));  // busy, then ready
}
}  // namespace
