// Takes the input for one request, which a client sends twice: the second time it finds its own open files.
// Whatever it says, the reply must be well-formed, and nothing outside the update's folders may change.
#include <cstdlib>

#include "fs/api/file_api.h"
#include "recovery/request_processor.h"
#include "tests/unit/support/update_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::UpdateBoard board;
    {
        tovra::FlashSession files(board.status);
        tovra::RequestProcessor processor(files);
        for (int round = 0; round < 2; ++round) {
            cc::ByteView reply;
            try {
                reply = processor.processRequest({data, data + size});
            } catch (const std::runtime_error&) {
                // Earlier inputs have filled the volume, which has no room left for a folder. The server would end
                // its round.
                break;
            }
            if (!flatbuffers::Verifier(reply.data(), reply.size())
                     .VerifySizePrefixedBuffer<tovra::ludrin::LudrinReply>(nullptr)) {
                std::abort();
            }
        }
    }
    if (board.volumes.cells(0)[0] != 0xFF) {
        std::abort();
    }
    return 0;
}
