/*
 * Moves log lines from the buffer's reader through one staging ring into the byte stream. New
 * lines start the transfer while the ring is empty. What the stream leaves in the ring, or the
 * reader still holds, is carried on by the write notification, so the text stays in order.
 */
#include "cmb/syslog/syslog_streamer.h"

#include <algorithm>
#include <iterator>

#include "cc/text.h"

namespace cmb {
namespace {

// So that other work goes on during a flood.
constexpr int kLinesInARow = 20;

}  // namespace

SyslogStreamer::SyslogStreamer(streams::IOutAsyncByteStream& out, SyslogBuffer& buffer, cc::syslog::Level minimumLevel)
    : mOut(out),
      mMinimumLevel(minimumLevel),
      mReader(buffer,
              [this] {
                  if (mStaging.empty()) {
                      fetchAndWrite();
                  }
              }),
      mWriteListener(out.writeNotifier().setListener([this] { onWritable(); })) {}

void SyslogStreamer::onWritable() {
    if (!mStaging.empty()) {
        mOut.write(mStaging);
    }
    fetchAndWrite();
}

void SyslogStreamer::fetchAndWrite() {
    for (int lines = 0; lines < kLinesInARow && mStaging.empty() && mReader.hasLine(); ++lines) {
        if (mReader.takeLostCount() != 0) {
            // If the next line is below the minimum level, this mark stays staged, ends the loop
            // and goes out in onWritable.
            mStaging.push_back('\n');
        }
        if (const SyslogEntry& entry = mReader.takeLine(); entry.line.level >= mMinimumLevel) {
            stage(entry);
            mOut.write(mStaging);
        }
    }
    // Lines left over after a full row need the request too, since no new batch may come to
    // continue.
    if (!mStaging.empty() || mReader.hasLine()) {
        mOut.writeNotifier().request();
    }
}

void SyslogStreamer::stage(const SyslogEntry& entry) {
    const auto& [source, line] = entry;
    const std::string text =
        cc::concat("[", line.time.count(), "] [", line.level, "] ", source == UID_ZERO ? "" : "<" + source.str() + "> ",
                   line.name, ": ", line.text, "\r\n");
    std::copy(text.begin(), text.end(), std::back_inserter(mStaging));
}

}  // namespace cmb
