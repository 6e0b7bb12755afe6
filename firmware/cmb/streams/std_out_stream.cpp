#include "cmb/streams/std_out_stream.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

namespace cmb::streams {
namespace {

constexpr int kRetryDelayMs = 100;

// Hands the C library a whole line at once, which it then writes in one piece under its lock. Characters handed over
// one by one, with a flush at the end of each chunk, would let another task's line in between a line's parts, and send
// a line that crosses a chunk in two writes.
class StandardOutput final : public ICharacterOutput {
public:
    bool put(char character) override {
        if (mLineEnded && !writeLine()) {
            return false;
        }
        mLine.at(mSize++) = character;
        mLineEnded = character == '\n' || mSize == mLine.size();
        if (mLineEnded) {
            static_cast<void>(
                writeLine());  // What fails is written before the next character is taken, or at the flush.
        }
        return true;
    }

    void flush() override {
        if (mLineEnded) {
            static_cast<void>(writeLine());
        }
        std::fflush(stdout);
    }

private:
    // Longer than any log line; one longer still goes out in pieces of this size.
    static constexpr std::size_t kLineCapacity = 512;

    [[nodiscard]] bool writeLine() {
        const std::size_t written = std::fwrite(mLine.data(), 1, mSize, stdout);
        std::copy(mLine.begin() + static_cast<std::ptrdiff_t>(written),
                  mLine.begin() + static_cast<std::ptrdiff_t>(mSize), mLine.begin());
        mSize -= written;
        mLineEnded = mSize != 0;
        return mSize == 0;
    }

    std::array<char, kLineCapacity> mLine{};
    std::size_t mSize = 0;
    bool mLineEnded = false;
};

}  // namespace

ICharacterOutput& standardOutput() {
    static StandardOutput output;
    return output;
}

StdOutStream::StdOutStream(mim::IMim& mim, std::shared_ptr<cc::syslog::ILogger> logger, const std::string& name,
                           ICharacterOutput& output)
    : mLogger(std::move(logger)),
      mWriteNotifier(mim, name + ":Write"),
      mOutput(output),
      mStateMutex(name + "iostate"),
      mWakeUp(0, name + "wrt"),
      mWorker(mLogger, {name, hostinfra::kPriorityLowest}, [this] { run(); }) {}

StdOutStream::~StdOutStream() {
    mLogger->makeLine1() << "StdOutStream::stop";
    mStop = true;
    mWakeUp.signal();
    mWorker.join();
}

void StdOutStream::write(ByteRing& buffer) {
    if (!mReady.exchange(false)) {
        return;
    }
    mChunkSize = std::min(buffer.size(), kChunkSize);
    std::copy_n(buffer.begin(), mChunkSize, mChunk.begin());
    buffer.erase_begin(mChunkSize);
    mWakeUp.signal();
}

void StdOutStream::setstate(std::ios_base::iostate state) {
    const std::lock_guard lock(mStateMutex);
    mState = state;
    if (state != std::ios_base::goodbit) {
        mOutputFailed = true;
    }
}

std::ios_base::iostate StdOutStream::rdstate() const {
    const std::lock_guard lock(mStateMutex);
    return mState;
}

void StdOutStream::run() {
    for (mWakeUp.wait(); !mStop; mWakeUp.wait()) {
        for (const char character : std::span(mChunk).first(mChunkSize)) {
            put(character);
        }
        mReady = true;
        mWriteNotifier.ready();
        mOutput.flush();
    }
}

void StdOutStream::put(char character) {
    while (!mStop && (mOutputFailed.exchange(false) || !mOutput.put(character))) {
        threadSleep(kRetryDelayMs);
    }
}

}  // namespace cmb::streams
