// A console that keeps what it is given.
#pragma once

#include <string>

#include "cmb/streams/std_out_stream.h"

namespace test {

struct ConsoleText final : cmb::streams::ICharacterOutput {
    bool put(char character) override {
        text += character;
        return true;
    }
    void flush() override {}

    std::string text;
};

}  // namespace test
