#include "cmb/syslog/syslog_buffer.h"

#include <algorithm>

namespace cmb {
namespace {

// So that other work goes on between the batches of a flood.
constexpr int kLinesInABatch = 10;
constexpr int kMaxDumpedLines = 800;

void dump(cal::cpudriver::ExitInfoPrinter& printer, const cc::syslog::LogLine& line, const Uid& source) {
    printer.print("[").print(line.time.count()).print("] [").print(line.level).print("] ");
    if (source != UID_ZERO) {
        printer.print("<").printNumber(source.upper(), 16).printNumber(source.lower(), 16).print("> ");
    }
    printer.print(line.name.c_str()).print(": ").print(line.text.c_str()).newLine();
}

}  // namespace

SyslogBuffer::Reader::Reader(SyslogBuffer& buffer, std::function<void()> onNewLines)
    : mBuffer(buffer), mReadIndex(buffer.mFull ? buffer.mWriteIndex.load() : 0), mNotify(std::move(onNewLines)) {
    mBuffer.mReaders.push_back(this);
}

const SyslogEntry& SyslogBuffer::Reader::takeLine() {
    return mBuffer.mEntries[std::exchange(mReadIndex, mBuffer.after(mReadIndex))];
}

SyslogBuffer::SyslogBuffer(const std::string& name, std::uint32_t capacity,
                           std::shared_ptr<cc::syslog::ISyslogReader> source, mim::IMim& mim,
                           cal::cpudriver::ExitHandler& exitHandler)
    : mEntries(capacity),
      mSource(std::move(source)),
      mInvoker(mim.createInvoker(name, [this] { copyLines(); })),
      mAbortPrinter(exitHandler, [this](auto& printer) { onAbort(printer); }) {
    // Each entry holds as much as a slot of the log from the start, so the ring takes no more of the heap as it fills
    // and wraps, whatever the lengths of the lines that it holds.
    for (SyslogEntry& entry : mEntries) {
        entry.line.name.reserve(cc::syslog::kMaxNameLength);
        entry.line.text.reserve(cc::syslog::kMaxTextLength);
    }
}

SyslogBuffer::~SyslogBuffer() {
    if (mStarted) {
        mSource->getNotifier().disable();
    }
}

void SyslogBuffer::start() {
    mStarted = true;
    // The listener runs inside the destructor of a log line, perhaps the very one that reports a full queue.
    mSource->getNotifier().setListener([this] { mInvoker->wake(); });
    mSource->getNotifier().acknowledge();
}

void SyslogBuffer::copyLines() {
    for (int lines = 0; lines < kLinesInABatch && mSource->hasLine(); ++lines) {
        mSource->getLineRaw([this](const cc::syslog::LogMsg& line) { append(line); });
    }
    for (const Reader* reader : mReaders) {
        reader->mNotify();
    }
    mSource->getNotifier().acknowledge();
}

// A copy into the entry's own strings, cut to what they hold, so that it never allocates.
void SyslogBuffer::append(const cc::syslog::LogLine& line) {
    const auto copy = [](std::string& into, const std::string& text) {
        into.assign(text, 0, std::min(text.size(), into.capacity()));
    };
    SyslogEntry& entry = mEntries[mWriteIndex];
    entry.source = UID_ZERO;
    entry.line.level = line.level;
    entry.line.time = line.time;
    copy(entry.line.name, line.name);
    copy(entry.line.text, line.text);
    const std::uint32_t next = after(mWriteIndex);
    mWriteIndex = next;
    if (next == 0) {
        mFull = true;
    }
    for (Reader* reader : mReaders) {
        if (reader->mReadIndex == next) {
            ++reader->mLost;
            reader->mReadIndex = after(next);
        }
    }
}

void SyslogBuffer::onAbort(cal::cpudriver::ExitInfoPrinter& printer) {
    printer.print("** Syslog:").newLine();
    int room = kMaxDumpedLines;
    // The newest lines first: they say why the system stops.
    for (; room > 0 && mSource->hasLine(); --room) {
        mSource->getLineRaw([&printer](const cc::syslog::LogMsg& line) { dump(printer, line, UID_ZERO); });
    }
    // The entry at the write index may be half overwritten.
    const std::uint32_t end = mWriteIndex;
    for (std::uint32_t index = mFull ? after(end) : 0; room > 0 && index != end; index = after(index), --room) {
        dump(printer, mEntries[index].line, mEntries[index].source);
    }
    printer.print("** Syslog dump end").newLine();
}

}  // namespace cmb
