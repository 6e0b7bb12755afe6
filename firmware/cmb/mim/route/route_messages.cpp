#include "cmb/mim/route/route_messages.h"

#include <algorithm>

#include "cc/text.h"

namespace cmb::mim {
namespace {

template <typename T>
void sortUnique(std::vector<T>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

void appendItem(std::string& list, const std::string& item) {
    list += list.empty() ? item : ", " + item;
}

// "3-5, 9"
std::string packRuns(std::vector<std::uint32_t> ids) {
    sortUnique(ids);
    std::string list;
    for (auto first = ids.begin(); first != ids.end();) {
        auto last = first;
        while (last + 1 != ids.end() && *(last + 1) == *last + 1) {
            ++last;
        }
        appendItem(list, first == last ? cc::concat(*first) : cc::concat(*first, "-", *last));
        first = last + 1;
    }
    return list;
}

}  // namespace

void Subscriptions::normalise() {
    sortUnique(singles);
    sortUnique(ranges);
    std::erase_if(singles, [this](std::uint32_t id) { return kLocalChannels.contains(id) || anyContains(ranges, id); });
}

std::string Subscriptions::packStr() const {
    std::string rangeList;
    for (const MimChannelRange& range : ranges) {
        appendItem(rangeList, cc::concat("[", range.first, "-", range.last, "["));
    }
    return "Subscriptions(single={" + packRuns(singles) + "}, range={" + rangeList + "})";
}

const char* nameOf(MsgSetupMim::ErrorCode code) {
    switch (code) {
        case MsgSetupMim::ErrorCode::Ok: return "PRIVATE_POOL_SIZE_OK";
        case MsgSetupMim::ErrorCode::PoolSizeInvalid: return "PRIVATE_POOL_SIZE_INVALID";
        default: return "PRIVATE_POOL_SIZE_BAD_ALLOC";
    }
}

}  // namespace cmb::mim
