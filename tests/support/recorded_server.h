// A boot server that plays back bytes and then hangs up.
#pragma once

#include <vector>

#include "libzelt/comm/framed_connection.h"
#include "libzelt/core/error.h"

namespace test {

class RecordedServer final : public zelt::framed_connection {
public:
    explicit RecordedServer(cc::ByteView script) : mScript(script) {}

    void send(cc::ByteView frame) override { received.emplace_back(frame.begin(), frame.end()); }

    std::uint32_t receive_len() override {
        std::array<std::uint8_t, 4> length{};
        receive_data(length, length.size());
        return cc::loadBe<std::uint32_t>(length);
    }

    unsigned receive_data(cc::ByteSpan buffer, std::uint32_t count) override {
        mScript.copyTo(buffer.first(count));
        if (!mScript.ok()) {
            throw zelt::error("hung up");
        }
        return count;
    }

    std::vector<cc::Bytes> received;

private:
    cc::ByteReader mScript;
};

}  // namespace test
