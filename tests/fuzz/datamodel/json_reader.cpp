// Any text goes into an untyped tree and into each typed root, and what was read is copied between them, whether or
// not the text was well formed.
#include "cc/bytes.h"
#include "datamodel/json.h"
#include "datamodel/v1/configuration_project.h"
#include "datamodel/v1/node.h"
#include "datamodel/v1/unit.h"

namespace {

using namespace dataModel;

template <typename Root>
void readTyped(const std::string& text, const Property& untyped) {
    Root object;
    Property root("", Property::Object(object));
    static_cast<void>(Json::parse(text, root));
    Property::deepCopy(untyped, root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(cc::asText({data, size}));
    Property untyped("", PropertyType::Undefined, true);
    static_cast<void>(Json::parse(text, untyped));
    readTyped<v1::ConfigurationProject>(text, untyped);
    readTyped<v1::ManifestProject>(text, untyped);
    readTyped<v1::Node>(text, untyped);
    readTyped<v1::Unit>(text, untyped);
    return 0;
}
