// The in-process test ports: a delivery thread per opened input, a time-stamped record per
// output.
#include "platform_midi/TestMidiPorts.h"

#include <algorithm>
#include <deque>
#include <thread>

namespace vxplatform
{
class TestMidiInputPort final : public MidiInputPort
{
public:
    TestMidiInputPort(TestMidiPortLayer& layer, std::vector<std::string> names)
        : mLayer(layer), mNames(std::move(names))
    {
    }
    ~TestMidiInputPort() override { ClosePort(); }

    std::vector<std::string> PortNames() const override { return mNames; }

    bool OpenPort(size_t index, const std::string& portName, MidiMessageCallback callback,
                  std::string& error) override
    {
        if (index >= mNames.size())
        {
            error = "no MIDI input port " + std::to_string(index);
            return false;
        }
        ClosePort();
        const std::string& name = mNames[index];
        {
            std::lock_guard lock(mLayer.mMutex);
            if (std::find(mLayer.mInputs.begin(), mLayer.mInputs.end(), name) == mLayer.mInputs.end())
            {
                error = "MIDI input port \"" + name + "\" is gone";
                return false;
            }
            if (mLayer.mOpenInputs.count(name))
            {
                error = "MIDI input port \"" + name + "\" is open elsewhere";
                return false;
            }
            mLayer.mOpenInputs[name] = this;
            mLayer.mInputOpenNames[name] = portName;
        }
        mPort = name;
        mCallback = std::move(callback);
        mStop = false;
        mThread = std::thread([this] { Run(); });
        return true;
    }

    void ClosePort() override
    {
        if (!mThread.joinable()) return;
        {
            std::lock_guard lock(mLayer.mMutex);
            mLayer.mOpenInputs.erase(mPort);
        }
        {
            std::lock_guard lock(mQueueMutex);
            mStop = true;
            mQueue.clear();
            mPending = 0;
        }
        mQueueChanged.notify_all();
        mThread.join();
        mCallback = nullptr;
        mPort.clear();
    }

    bool IsOpen() const override { return mThread.joinable(); }

    void Push(std::vector<uint8_t> bytes)
    {
        {
            std::lock_guard lock(mQueueMutex);
            mQueue.push_back(std::move(bytes));
            ++mPending;
        }
        mQueueChanged.notify_all();
    }

    bool WaitUntilDelivered(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mQueueMutex);
        return mQueueChanged.wait_for(lock, timeout, [this] { return mPending == 0; });
    }

private:
    void Run()
    {
        std::unique_lock lock(mQueueMutex);
        while (true)
        {
            mQueueChanged.wait(lock, [this] { return mStop || !mQueue.empty(); });
            if (mStop) return;
            std::vector<uint8_t> bytes = std::move(mQueue.front());
            mQueue.pop_front();
            lock.unlock();
            MidiMessage message;
            if (DecodeMidiMessage(bytes.data(), bytes.size(), message) && mCallback) mCallback(message);
            lock.lock();
            if (mPending > 0) --mPending;
            mQueueChanged.notify_all();
        }
    }

    TestMidiPortLayer& mLayer;
    std::vector<std::string> mNames;
    std::string mPort;
    MidiMessageCallback mCallback;
    std::thread mThread;
    std::mutex mQueueMutex;
    std::condition_variable mQueueChanged;
    std::deque<std::vector<uint8_t>> mQueue;
    size_t mPending = 0;
    bool mStop = false;
};

class TestMidiOutputPort final : public MidiOutputPort
{
public:
    TestMidiOutputPort(TestMidiPortLayer& layer, std::vector<std::string> names)
        : mLayer(layer), mNames(std::move(names))
    {
    }
    ~TestMidiOutputPort() override { ClosePort(); }

    std::vector<std::string> PortNames() const override { return mNames; }
    std::string PortName(size_t index) const override { return index < mNames.size() ? mNames[index] : std::string(); }

    bool OpenPort(size_t index, const std::string& portName, std::string& error) override
    {
        if (index >= mNames.size())
        {
            error = "no MIDI output port " + std::to_string(index);
            return false;
        }
        ClosePort();
        std::lock_guard lock(mLayer.mMutex);
        const std::string& name = mNames[index];
        if (std::find(mLayer.mOutputs.begin(), mLayer.mOutputs.end(), name) == mLayer.mOutputs.end())
        {
            error = "MIDI output port \"" + name + "\" is gone";
            return false;
        }
        if (std::find(mLayer.mRefusedOutputs.begin(), mLayer.mRefusedOutputs.end(), name) != mLayer.mRefusedOutputs.end())
        {
            error = "MIDI output port \"" + name + "\" refuses to open";
            return false;
        }
        mPort = name;
        ++mLayer.mOpenOutputs[name];
        mLayer.mOutputOpenNames[name] = portName;
        return true;
    }

    void ClosePort() override
    {
        if (mPort.empty()) return;
        std::lock_guard lock(mLayer.mMutex);
        if (--mLayer.mOpenOutputs[mPort] <= 0) mLayer.mOpenOutputs.erase(mPort);
        mPort.clear();
    }

    bool IsOpen() const override { return !mPort.empty(); }

    bool Send(const uint8_t* bytes, size_t size, std::string& error) override
    {
        if (mPort.empty())
        {
            error = "no MIDI output port is open";
            return false;
        }
        const double time = mLayer.mClock();
        {
            std::lock_guard lock(mLayer.mMutex);
            auto& record = mLayer.mSent[mPort];
            if (record.size() < mLayer.sentCapacity)
                record.push_back({std::vector<uint8_t>(bytes, bytes + size), time});
            // A loopback port hands the message on; an input that is not open drops it, as a
            // port with no listener does.
            if (std::find(mLayer.mLoopbacks.begin(), mLayer.mLoopbacks.end(), mPort) != mLayer.mLoopbacks.end())
                if (auto input = mLayer.mOpenInputs.find(mPort); input != mLayer.mOpenInputs.end())
                    input->second->Push(std::vector<uint8_t>(bytes, bytes + size));
        }
        mLayer.mSentChanged.notify_all();
        return true;
    }

private:
    TestMidiPortLayer& mLayer;
    std::vector<std::string> mNames;
    std::string mPort;
};

TestMidiPortLayer::TestMidiPortLayer(std::function<double()> clock) : mClock(std::move(clock))
{
    if (!mClock)
        mClock = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
}

TestMidiPortLayer::~TestMidiPortLayer() = default;

std::unique_ptr<MidiInputPort> TestMidiPortLayer::MakeInput(const std::string&)
{
    std::lock_guard lock(mMutex);
    return std::make_unique<TestMidiInputPort>(*this, mInputs);
}

std::unique_ptr<MidiOutputPort> TestMidiPortLayer::MakeOutput(const std::string&)
{
    std::lock_guard lock(mMutex);
    return std::make_unique<TestMidiOutputPort>(*this, mOutputs);
}

void TestMidiPortLayer::AddInputPort(const std::string& name)
{
    std::lock_guard lock(mMutex);
    mInputs.push_back(name);
}

void TestMidiPortLayer::AddOutputPort(const std::string& name)
{
    std::lock_guard lock(mMutex);
    mOutputs.push_back(name);
}

void TestMidiPortLayer::AddLoopbackPort(const std::string& name)
{
    std::lock_guard lock(mMutex);
    mInputs.push_back(name);
    mOutputs.push_back(name);
    mLoopbacks.push_back(name);
}

void TestMidiPortLayer::RemoveInputPort(const std::string& name)
{
    std::lock_guard lock(mMutex);
    mInputs.erase(std::remove(mInputs.begin(), mInputs.end(), name), mInputs.end());
}

void TestMidiPortLayer::RemoveOutputPort(const std::string& name)
{
    std::lock_guard lock(mMutex);
    mOutputs.erase(std::remove(mOutputs.begin(), mOutputs.end(), name), mOutputs.end());
}

void TestMidiPortLayer::RefuseOpeningOutput(const std::string& name, bool refused)
{
    std::lock_guard lock(mMutex);
    mRefusedOutputs.erase(std::remove(mRefusedOutputs.begin(), mRefusedOutputs.end(), name), mRefusedOutputs.end());
    if (refused) mRefusedOutputs.push_back(name);
}

bool TestMidiPortLayer::Deliver(const std::string& portName, std::vector<uint8_t> bytes)
{
    std::lock_guard lock(mMutex);
    auto it = mOpenInputs.find(portName);
    if (it == mOpenInputs.end()) return false;
    it->second->Push(std::move(bytes));
    return true;
}

bool TestMidiPortLayer::WaitUntilDelivered(const std::string& portName, std::chrono::milliseconds timeout)
{
    // The input stays open while a test waits on it: closing it is the test's own step.
    TestMidiInputPort* input = nullptr;
    {
        std::lock_guard lock(mMutex);
        auto it = mOpenInputs.find(portName);
        if (it == mOpenInputs.end()) return false;
        input = it->second;
    }
    return input->WaitUntilDelivered(timeout);
}

bool TestMidiPortLayer::InputIsOpen(const std::string& portName) const
{
    std::lock_guard lock(mMutex);
    return mOpenInputs.count(portName) != 0;
}

std::string TestMidiPortLayer::OpenedInputName(const std::string& portName) const
{
    std::lock_guard lock(mMutex);
    auto it = mInputOpenNames.find(portName);
    return it == mInputOpenNames.end() ? std::string() : it->second;
}

std::string TestMidiPortLayer::OpenedOutputName(const std::string& portName) const
{
    std::lock_guard lock(mMutex);
    auto it = mOutputOpenNames.find(portName);
    return it == mOutputOpenNames.end() ? std::string() : it->second;
}

bool TestMidiPortLayer::OutputIsOpen(const std::string& portName) const
{
    std::lock_guard lock(mMutex);
    return mOpenOutputs.count(portName) != 0;
}

std::vector<TestMidiPortLayer::SentMessage> TestMidiPortLayer::Sent(const std::string& portName) const
{
    std::lock_guard lock(mMutex);
    auto it = mSent.find(portName);
    return it == mSent.end() ? std::vector<SentMessage>() : it->second;
}

bool TestMidiPortLayer::WaitForSent(const std::string& portName, size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mMutex);
    return mSentChanged.wait_for(lock, timeout, [&] {
        auto it = mSent.find(portName);
        return it != mSent.end() && it->second.size() >= count;
    });
}

void TestMidiPortLayer::ClearSent(const std::string& portName)
{
    std::lock_guard lock(mMutex);
    mSent.erase(portName);
}
}
