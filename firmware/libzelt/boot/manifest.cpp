#include "libzelt/boot/manifest.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "cc/text.h"
#include "libzelt/core/error.h"
#include "libzelt/crypto/encoding.h"

namespace zelt {
namespace {

using json = rapidjson::Value;

// Each text stands at the position of its code.
constexpr std::array<std::string_view, 7> type_names{"elf", "bin", "bit", "data", "boot", "pol", "key"};
constexpr std::array<std::string_view, 2> compression_names{"none", "lzma"};
constexpr std::array<std::string_view, 2> encryption_names{"none", "aes-cbc"};

template <typename Code>
std::optional<Code> code_of(std::span<const std::string_view> names, std::string_view name) {
    const auto found = std::ranges::find(names, name);
    return found == names.end() ? std::nullopt : std::optional(static_cast<Code>(found - names.begin()));
}

const json* member(const json& object, const char* key) {
    const auto found = object.FindMember(key);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

std::optional<std::string> text_if_any(const json& object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr || !value->IsString()) {
        return std::nullopt;
    }
    return std::string(value->GetString(), value->GetStringLength());
}

std::string text_member(const json& component, const char* key, const char* when_absent = nullptr) {
    if (when_absent != nullptr && member(component, key) == nullptr) {
        return when_absent;
    }
    const std::optional<std::string> text = text_if_any(component, key);
    if (!text) {
        ZELT_RAISE("component needs '%s' as a string", key);
    }
    return *text;
}

std::int64_t integer_member(const json& component, const char* key) {
    const json* value = member(component, key);
    if (value != nullptr && !value->IsInt()) {
        ZELT_RAISE("component needs '%s' as a 32-bit integer", key);
    }
    return value != nullptr ? value->GetInt() : 0;
}

// "/flash0/" and the name make a path that a directory listing returns whole (1023 characters) and that the
// removal of a tree can walk. Nothing of the system lies more than a few folders deep; the depth is bounded so that a
// release cannot lay a tree whose walks cost more than the smallest task's stack can spare.
constexpr std::size_t longest_name = 1023 - std::string_view("/flash0/").size();
constexpr std::size_t deepest_folders = 16;
// A folder's or file's own name fits into a name record of the flash volume on the smallest block that it makes (497
// characters), and into a host's folder, where a release is laid out before it is put or sent (255).
constexpr std::size_t longest_step = 255;

// The characters that the flash volume takes in a name; a step may not begin with '-' or ' '.
bool may_begin_step(char c) {
    const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alphanumeric || c == '.' || c == '_' || c == '#' || c == '$';
}

bool may_continue_step(char c) {
    return may_begin_step(c) || c == '-' || c == ' ';
}

// One spelling for each file: steps joined by single '/', none of them "." or "..", so that two names are one file
// exactly when they are equal, and every name that passes here can be opened and written.
bool is_plain_path(std::string_view name) {
    while (true) {
        const std::size_t end = std::min(name.find('/'), name.size());
        const std::string_view step = name.substr(0, end);
        if (step.empty() || step.size() > longest_step || step == "." || step == ".." ||
            !may_begin_step(step.front()) || !std::ranges::all_of(step, may_continue_step)) {
            return false;
        }
        if (end == name.size()) {
            return true;
        }
        name.remove_prefix(end + 1);
    }
}

// The name becomes part of the paths that are read at boot and written by an update.
std::string read_name(const json& component) {
    std::string name = text_member(component, "name");
    if (!is_plain_path(name)) {
        ZELT_RAISE("invalid component name '%s'", cc::peerText(name).c_str());
    }
    if (name.size() > longest_name) {
        ZELT_RAISE("component name of %u characters, more than %u", length_of(name),
                   static_cast<unsigned>(longest_name));
    }
    if (const auto folders = static_cast<std::size_t>(std::ranges::count(name, '/')); folders > deepest_folders) {
        ZELT_RAISE("component name %u folders deep, more than %u", static_cast<unsigned>(folders),
                   static_cast<unsigned>(deepest_folders));
    }
    return name;
}

component_type read_type(const json& component) {
    const std::string name = text_member(component, "type");
    const auto type = code_of<component_type>(type_names, name);
    if (!type) {
        ZELT_RAISE("Unknown component type '%s'", cc::peerText(name).c_str());
    }
    return *type;
}

comp_alg read_compression(const json& component) {
    const auto algorithm = code_of<comp_alg>(compression_names, text_member(component, "compression", "lzma"));
    if (!algorithm) {
        ZELT_RAISE("invalid compression algorithm");
    }
    return *algorithm;
}

enc_alg read_encryption(const json& component) {
    const std::string name = text_member(component, "encryption", "none");
    const auto algorithm = code_of<enc_alg>(encryption_names, name);
    if (!algorithm) {
        ZELT_RAISE("unsupported encryption algorithm '%s'", cc::peerText(name).c_str());
    }
    return *algorithm;
}

manifest::component read_component(const json& component) {
    if (!component.IsObject()) {
        ZELT_RAISE("component is not an object");
    }
    return {.type = read_type(component),
            .compression = read_compression(component),
            .encryption = read_encryption(component),
            .address = integer_member(component, "address"),
            .size = integer_member(component, "size"),
            .name = read_name(component),
            .phash = text_member(component, "phash"),
            .ehash = text_member(component, "ehash", ""),
            .csize = integer_member(component, "csize")};
}

// A name that stands twice among `names`, if any. Sorted, a manifest of a megabyte costs a sort, not a comparison of
// every pair.
std::optional<std::string_view> twice_among(std::vector<std::string_view>& names) {
    std::ranges::sort(names);
    const auto twice = std::ranges::adjacent_find(names);
    return twice != names.end() ? std::optional(*twice) : std::nullopt;
}

// The parser refuses a lone high surrogate escaped in a string, but stores a lone low one (`\udc00`) as the three
// bytes of its code point, which are no UTF-8. A string of the manifest holds Unicode scalar values alone, so either is
// refused: as a code point, a surrogate is encoded as 0xED and then a byte of 0xA0 or more.
bool holds_surrogate(std::string_view text) {
    constexpr std::uint8_t surrogate_lead = 0xED;
    constexpr std::uint8_t surrogate_second = 0xA0;
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
        if (static_cast<std::uint8_t>(text[at]) == surrogate_lead &&
            static_cast<std::uint8_t>(text[at + 1]) >= surrogate_second) {
            return true;
        }
    }
    return false;
}

void require_scalar_values(const json& value) {
    if (value.IsString() && holds_surrogate({value.GetString(), value.GetStringLength()})) {
        ZELT_RAISE("manifest has a string with a lone surrogate");
    }
}

// Of a member that stands twice, one reader takes the first and another the last: signed bytes would mean two things.
// The walk keeps its own stack, since the document may nest as deep as the parser allows.
void require_sound_members(const json& root) {
    std::vector<const json*> pending{&root};
    std::vector<std::string_view> names;
    while (!pending.empty()) {
        const json& value = *pending.back();
        pending.pop_back();
        require_scalar_values(value);
        if (value.IsArray()) {
            for (const json& element : value.GetArray()) {
                pending.push_back(&element);
            }
            continue;
        }
        if (!value.IsObject()) {
            continue;
        }
        names.clear();
        for (const auto& member : value.GetObject()) {
            require_scalar_values(member.name);
            names.emplace_back(member.name.GetString(), member.name.GetStringLength());
            pending.push_back(&member.value);
        }
        if (const std::optional<std::string_view> twice = twice_among(names)) {
            ZELT_RAISE("manifest has the member '%s' twice", cc::peerText(*twice).c_str());
        }
    }
}

// A component is one file: a name that stood twice would let the order of sending choose between two entries.
void require_unique_names(std::span<const manifest::component> components) {
    std::vector<std::string_view> names;
    for (const manifest::component& component : components) {
        names.emplace_back(component.name);
    }
    if (const std::optional<std::string_view> twice = twice_among(names)) {
        ZELT_RAISE("manifest names the component '%s' twice", cc::peerText(*twice).c_str());
    }
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// A manifest nests three deep (the document, its list of components, a component). The bound is the same for every
// reader: the tools' own would otherwise end at its language's limit on recursion, and the board's parser, which keeps
// its stack on the heap, at none but the memory.
constexpr std::size_t deepest_nesting = 32;

// How deep the arrays and objects of the document nest, counted over its bytes before anything of it is parsed, so
// that a document of a megabyte of '[' costs one pass and no memory. Brackets within strings do not count.
std::size_t nesting_of(std::string_view document) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    for (std::size_t at = 0; at < document.size(); ++at) {
        const char c = document[at];
        if (in_string) {
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// The document is all of the bytes: nothing may follow it, not even after a NUL, and its text is UTF-8.
rapidjson::Document parse_whole(std::string_view document) {
    rapidjson::Document root;
    if (const std::size_t nul = document.find('\0'); nul != std::string_view::npos) {
        ZELT_NOTICE("manifest holds a NUL at byte %u", static_cast<unsigned>(nul));
    } else if (document.starts_with(byte_order_mark)) {
        // The parser's input stream would skip it; a manifest has none, and the signed bytes are the document.
        ZELT_NOTICE("manifest begins with a byte-order mark");
    } else if (const std::size_t nesting = nesting_of(document); nesting > deepest_nesting) {
        ZELT_NOTICE("manifest nests %u levels deep, more than %u", static_cast<unsigned>(nesting),
                    static_cast<unsigned>(deepest_nesting));
    } else if (root.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(document.data(),
                                                                                                  document.size())
                   .HasParseError()) {
        ZELT_NOTICE("manifest: %s (at byte %u)", rapidjson::GetParseError_En(root.GetParseError()),
                    static_cast<unsigned>(root.GetErrorOffset()));
    } else if (root.IsObject()) {
        return root;
    }
    ZELT_RAISE("not a valid manifest: %s", cc::peerText(document).c_str());
}

}  // namespace

manifest::manifest(std::string initial_name) : name(std::move(initial_name)) {
    ZELT_DETAIL("%s", __func__);
}

manifest::~manifest() {
    ZELT_DETAIL("%s %p", __func__, static_cast<void*>(this));
}

void manifest::parse_manifest(std::string_view document) {
    const rapidjson::Document root = parse_whole(document);
    require_sound_members(root);
    if (const std::optional<std::string> stated = text_if_any(root, "version")) {
        version = *stated;
        if (name.empty()) {
            name = version;
        }
    }
    enckey = text_if_any(root, "enckey").value_or(enckey);

    const json* listed = member(root, "components");
    if (listed != nullptr && listed->IsArray()) {
        ZELT_DETAIL("Has components");
        const std::size_t first = components.size();
        for (const json& element : listed->GetArray()) {
            components.push_back(read_component(element));
        }
        require_unique_names(std::span(components).subspan(first));
    }
}

std::string manifest::compute_hash(byte_view data) {
    return crypto::hash_text(data);
}

}  // namespace zelt
