#include "ObjectTestKit.h"
#include "core/object/LiveEdits.h"
#include "core/object/UndoApplier.h"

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
        for (VXCallbackPropertyBase* p :
             std::initializer_list<VXCallbackPropertyBase*>{num.get(), den.get(), limit.get(), repo.get(),
                                                            transfer.get()})
            g->AddProperty(p);
        GetObjectModelHooks().setApplicationFrameRate = [this](float r) { rates.push_back(r); };
        GetObjectModelHooks().setFrameRateLimiting = [this](bool on) { limiting.push_back(on); };
        GetObjectModelHooks().stopFileWatcher = [this] { ++watcherStops; };
    }
    void TearDown() override
    {
        ObjectModelTest::TearDown();
        num.reset(); den.reset(); limit.reset(); repo.reset(); transfer.reset();
    }
    VXDummyObject* g = nullptr;
    std::unique_ptr<VXProperty<int32_t>> num, den;
    std::unique_ptr<VXProperty<bool>> limit, transfer;
    std::unique_ptr<VXProperty<std::string>> repo;
    std::vector<float> rates;
    std::vector<bool> limiting;
    int watcherStops = 0;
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
    repo->Set("/shows/media");
    ASSERT_TRUE(Undo());
    EXPECT_EQ(repo->current, "");
    EXPECT_TRUE(ApplyLiveEditsMessage(
        R"({"Edits": [{"ObjectId": 20000000, "PropId": 228, "Data": {"Current": "/x"}}]})"));
    EXPECT_EQ(watcherStops, 2);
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
