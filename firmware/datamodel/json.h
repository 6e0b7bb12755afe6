// The reader of the lenient JSON dialect in which manifests and configurations are stored (docs/data-model.md). It
// runs on the caller's task, keeps no state and throws nothing for bad text.
#pragma once

#include <string>

#include "datamodel/object.h"

namespace dataModel::Json {

// Reading stops at a bracket that would open a deeper level, so that no text can overflow a task's stack.
constexpr unsigned kMaxDepth = 16;

// Reads every top-level value of `text` into `root`. False when the text is malformed or nests too deeply; whatever
// could be read stays in `root` either way.
[[nodiscard]] bool parse(const std::string& text, Property& root);

template <typename T>
[[nodiscard]] bool deserialize(const std::string& text, T& object) {
    Property root("", Property::Object(object));
    return parse(text, root);
}

}  // namespace dataModel::Json
