// Writes to the console on a thread of its own, so that the reactor never waits for it.
#pragma once

#include <array>
#include <atomic>
#include <ios>
#include <string>

#include "cmb/async/polled_mim_notifier.h"
#include "cmb/hostinfra/semaphore.h"
#include "cmb/hostinfra/thread.h"
#include "cmb/streams/byte_stream.h"

namespace cmb::streams {

// Where the characters go.
class ICharacterOutput {
public:
    virtual ~ICharacterOutput() = default;
    // False when the character was not taken: it is offered again later.
    [[nodiscard]] virtual bool put(char character) = 0;
    virtual void flush() = 0;
};

// The standard output of the C library, which the board sends to its console.
ICharacterOutput& standardOutput();

class StdOutStream final : public IOutAsyncByteStream {
public:
    StdOutStream(mim::IMim& mim, std::shared_ptr<cc::syslog::ILogger> logger, const std::string& name,
                 ICharacterOutput& output);
    ~StdOutStream() override;

    // Takes one chunk, or nothing while the one before is still being written.
    void write(ByteRing& buffer) override;
    async::INotifier& writeNotifier() override { return mWriteNotifier; }

    [[nodiscard]] bool readAvail() const override { return false; }
    [[nodiscard]] bool writeAvail() const override { return mReady; }
    [[nodiscard]] bool exceptAvail() const override { return false; }

    // Both store the state, and fail the next character, as an output in that state would.
    void setstate(std::ios_base::iostate state) override;
    void clear(std::ios_base::iostate state) override { setstate(state); }
    [[nodiscard]] std::ios_base::iostate rdstate() const override;

private:
    static constexpr std::size_t kChunkSize = 64;

    void run();
    void put(char character);

    std::shared_ptr<cc::syslog::ILogger> mLogger;
    async::PolledMimNotifier mWriteNotifier;
    ICharacterOutput& mOutput;
    std::atomic<bool> mOutputFailed{false};

    // The chunk is the writer's while this is set, and the worker's while it is not.
    std::atomic<bool> mReady{true};
    std::array<char, kChunkSize> mChunk{};
    std::size_t mChunkSize = 0;

    mutable hostinfra::Mutex mStateMutex;
    std::ios_base::iostate mState = std::ios_base::goodbit;

    std::atomic<bool> mStop{false};
    hostinfra::Semaphore mWakeUp;
    hostinfra::Thread mWorker;
};

}  // namespace cmb::streams
