#include "ObjectTestKit.h"
#include "core/object/LiveEdits.h"
#include "core/object/UndoApplier.h"
#include "core/util/FileWatcher.h"
#include "core/util/Logger.h"
#include "core/util/Preferences.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"

class GlobalObjectTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        g = CreateGlobalObject();
        num = std::make_unique<VXProperty<int32_t>>(g, 16, 60, RecordPropertyChange);
        den = std::make_unique<VXProperty<int32_t>>(g, 17, 1, RecordPropertyChange);
        limit = std::make_unique<VXProperty<bool>>(g, 20, false, RecordPropertyChange);
        repo = std::make_unique<VXProperty<std::string>>(g, 228, "", RecordPropertyChange);
        transfer = std::make_unique<VXProperty<bool>>(g, 21, true, RecordPropertyChange);
        frequency = std::make_unique<VXProperty<int32_t>>(g, 230, 2, RecordPropertyChange);
        for (VXCallbackPropertyBase* p :
             std::initializer_list<VXCallbackPropertyBase*>{num.get(), den.get(), limit.get(), repo.get(),
                                                            transfer.get(), frequency.get()})
            g->AddProperty(p);
        GetObjectModelHooks().setApplicationFrameRate = [this](float r) { rates.push_back(r); };
        GetObjectModelHooks().setFrameRateLimiting = [this](bool on) { limiting.push_back(on); };
    }
    void TearDown() override
    {
        SetFileWatcher(nullptr);
        SetCurrentProjectPath({});
        ObjectModelTest::TearDown();
        num.reset(); den.reset(); limit.reset(); repo.reset(); transfer.reset(); frequency.reset();
    }
    VXDummyObject* g = nullptr;
    std::unique_ptr<VXProperty<int32_t>> num, den, frequency;
    std::unique_ptr<VXProperty<bool>> limit, transfer;
    std::unique_ptr<VXProperty<std::string>> repo;
    std::vector<float> rates;
    std::vector<bool> limiting;
};

TEST_F(GlobalObjectTest, FrameRateAppliedAndBadRatesIgnored)
{
    num->SetSilently(30000);
    den->SetSilently(1001);
    g->OnPropertyChanged(16);
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_NEAR(rates[0], 29.97f, 0.001f);

    den->SetSilently(0);
    g->OnPropertyChanged(17);
    num->SetSilently(-5);
    den->SetSilently(1);
    g->OnPropertyChanged(16);
    EXPECT_EQ(rates.size(), 1u);  // the last valid rate stays
}

// The log line gives the frame period in whole microseconds, also for a rate so slow that the
// period runs past 32 bits (a project file may hold any positive fraction).
TEST_F(GlobalObjectTest, FrameRateLogShowsTheTruePeriod)
{
    Logger logger;
    SetLogger(&logger);
    struct Case
    {
        int32_t num, den;
        const char* line;
    };
    for (const Case& c : {Case{30000, 1001, "Project framerate set to: 29.97 FPS (33367 pts)"},
                          Case{60, 1, "Project framerate set to: 60.00 FPS (16667 pts)"},
                          Case{1, 32767, "Project framerate set to: 0.00 FPS (32767000000 pts)"},
                          Case{1, 2147483647, "Project framerate set to: 0.00 FPS (2147483647000000 pts)"}})
    {
        num->SetSilently(c.num);
        den->SetSilently(c.den);
        g->OnPropertyChanged(17);
        EXPECT_NE(logger.WindowText().find(c.line), std::string::npos) << c.line << "\n" << logger.WindowText();
    }
    SetLogger(nullptr);
}

TEST_F(GlobalObjectTest, LimitingOnReappliesRateOffDoesNot)
{
    limit->SetSilently(false);
    g->OnPropertyChanged(20);
    EXPECT_TRUE(rates.empty());
    limit->SetSilently(true);
    g->OnPropertyChanged(20);
    EXPECT_EQ(limiting, (std::vector<bool>{false, true}));
    EXPECT_EQ(rates.size(), 1u);
}

TEST_F(GlobalObjectTest, RepositoryPathChangesStopTheWatcherFromRecordsAndPeers)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vx");
    FileWatcher watcher;
    watcher.period = std::chrono::hours(1);
    SetFileWatcher(&watcher);
    // As the application's frames start it: again each frame until it runs, since the thread
    // that a Stop let go may still be ending.
    auto start = [&] {
        watcher.SetRoot(folder.Path(), true);
        for (int frame = 0; frame < 100000; ++frame)
        {
            if (watcher.Start()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };

    ASSERT_TRUE(start());
    repo->Set("/shows/media");
    EXPECT_TRUE(watcher.IsRunning());  // the edit's own callback leaves the watcher to its owner
    ASSERT_TRUE(Undo());
    EXPECT_EQ(repo->current, "");
    EXPECT_FALSE(watcher.IsRunning());
    EXPECT_TRUE(watcher.Root().empty());

    ASSERT_TRUE(start());
    ASSERT_TRUE(Redo());
    EXPECT_FALSE(watcher.IsRunning());

    ASSERT_TRUE(start());
    EXPECT_TRUE(ApplyLiveEditsMessage(
        R"({"Edits": [{"ObjectId": 20000000, "PropId": 228, "Data": {"Current": "/x"}}]})"));
    EXPECT_FALSE(watcher.IsRunning());

    // Without a watcher the change is applied all the same.
    SetFileWatcher(nullptr);
    EXPECT_TRUE(ApplyLiveEditsMessage(
        R"({"Edits": [{"ObjectId": 20000000, "PropId": 228, "Data": {"Current": "/y"}}]})"));
    EXPECT_EQ(repo->current, "/y");
}

TEST_F(GlobalObjectTest, HeartbeatFrequencyIsKeptAsAPreference)
{
    vxtest::ScopedAppFolders folders;
    auto stored = [] {
        PreferencesStore& store = GetPreferencesStore();
        int32_t value = -1;
        store.Open();
        store.ReadInt("RTFrequency", value);
        store.Close();
        return value;
    };
    frequency->Set(3);
    EXPECT_EQ(stored(), -1);  // a local edit: the settings window writes it itself
    ASSERT_TRUE(Undo());
    EXPECT_EQ(stored(), 2);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(stored(), 3);
    EXPECT_TRUE(ApplyLiveEditsMessage(
        R"({"Edits": [{"ObjectId": 20000000, "PropId": 230, "Data": {"Current": 0}}]})"));
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(frequency->current, 0);
}

TEST_F(GlobalObjectTest, TransferSettingAsksPeersOnlyOnPrimary)
{
    TestMachine local;
    local.role = MachineRole_Secondary;
    MachineEntryList() = {&local};
    g->OnPropertyChanged(21);
    EXPECT_EQ(DefaultClusterLink().dataRequests, 0);
    local.role = MachineRole_Primary;
    g->OnPropertyChanged(21);
    EXPECT_EQ(DefaultClusterLink().dataRequests, 1);
}
