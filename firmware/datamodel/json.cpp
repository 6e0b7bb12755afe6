#include "datamodel/json.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "datamodel/json_string.h"
#include "datamodel/text_conversion.h"

namespace dataModel::Json {
namespace {

// Older documents use these bare keys for what the classes call by the second name.
constexpr std::pair<std::string_view, std::string_view> kRenamedKeys[] = {
    {"VersionInfos", "Manifest"},
    {"Order", "Code"},
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool startsBareKey(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isBareKeyCharacter(char c) {
    return startsBareKey(c) || isDigit(c);
}

bool isTokenCharacter(char c) {
    return isBareKeyCharacter(c) || c == '.' || c == '+' || c == '-';
}

bool isOpeningBracket(char c) {
    return c == '[' || c == '{';
}

bool isClosingBracket(char c) {
    return c == ']' || c == '}';
}

bool startsValue(char c) {
    return isTokenCharacter(c) || isOpeningBracket(c) || c == '"';
}

bool hasProperty(IObject& object, const std::string& name) {
    for (const Property& property : object) {
        if (property.getName() == name) {
            return true;
        }
    }
    return false;
}

std::string currentKeyName(std::string key, IObject& object) {
    for (const auto& [older, current] : kRenamedKeys) {
        if (key == older && !hasProperty(object, key)) {
            return std::string(current);
        }
    }
    return key;
}

class Reader {
public:
    explicit Reader(std::string_view text) : mRest(text) {}

    bool parseDocument(Property& root) {
        while (skipTo(startsValue)) {
            parseValue(root);
        }
        return mWellFormed;
    }

private:
    // False at the end of the text.
    bool skipTo(bool (*wanted)(char)) {
        mRest = {std::find_if(mRest.begin(), mRest.end(), wanted), mRest.end()};
        return !mRest.empty();
    }

    std::string takeWhile(bool (*belongs)(char)) {
        std::string run(mRest.begin(), std::find_if_not(mRest.begin(), mRest.end(), belongs));
        mRest.remove_prefix(run.size());
        return run;
    }

    // Moves to the next key or value. False, with the bracket consumed, at the end of the object or array.
    bool nextItem() {
        if (!skipTo([](char c) { return startsValue(c) || isClosingBracket(c); })) {
            mWellFormed = false;
            return false;
        }
        if (isClosingBracket(mRest.front())) {
            mRest.remove_prefix(1);
            return false;
        }
        return true;
    }

    void parseValue(Property& target) {
        if (isOpeningBracket(mRest.front())) {
            parseObject(target);
        } else if (mRest.front() == '"') {
            target.setString(parseString());
        } else {
            parseOther(target);
        }
    }

    void parseObject(Property& target) {
        if (mDepth == kMaxDepth) {
            mWellFormed = false;
            mRest = {};
            return;
        }
        if (!target.isObject()) {
            target.setObject(Property::Object());
        }
        const bool keyed = mRest.front() == '{';
        mRest.remove_prefix(1);
        ++mDepth;
        if (keyed) {
            parseMembers(*target.asObject());
        } else {
            parseElements(*target.asObject());
        }
        --mDepth;
    }

    void parseMembers(IObject& object) {
        std::string key;
        while (nextItem()) {
            parseKey(object, key);
            if (!nextItem()) {
                return;
            }
            if (!parseIdMapElement(object)) {
                Property slot = object[key];
                parseValue(slot);
            }
        }
    }

    // A typed object takes the elements as its rows from the first on; everything else appends them.
    void parseElements(IObject& object) {
        unsigned index = object.isFixed() ? 0 : object.size();
        while (nextItem()) {
            if (!parseIdMapElement(object)) {
                // An id map has no place for a scalar, and would take the index for a key.
                Property slot = object.isIdMap() ? Property::invalid() : object[index++];
                parseValue(slot);
            }
        }
    }

    // False, with nothing consumed, unless the next value is a new element of an id map.
    bool parseIdMapElement(IObject& object) {
        if (!object.isIdMap() || !isOpeningBracket(mRest.front())) {
            return false;
        }
        object.create_new_element([this](Property& element) { parseObject(element); });
        return true;
    }

    // A value where a key is due is a fault; it then goes under the previous key.
    void parseKey(IObject& object, std::string& key) {
        if (startsBareKey(mRest.front())) {
            key = currentKeyName(takeWhile(isBareKeyCharacter), object);
        } else if (mRest.front() == '"') {
            key = parseString();
        } else {
            mWellFormed = false;
        }
    }

    std::string parseString() {
        QuotedString string = takeQuotedString(mRest);
        mWellFormed = mWellFormed && string.closed;
        return std::move(string.value);
    }

    void parseOther(Property& target) {
        const std::string token = takeWhile(isTokenCharacter);
        if (token == "true" || token == "false") {
            target.setBoolean(token == "true");
        } else if (token == "null") {
            target.setUndefined();
        } else if (std::all_of(token.begin(), token.end(), [](char c) { return isDigit(c) || c == '-'; })) {
            target.setInteger(toInteger(token));
        } else {
            target.setNumber(toNumber(token));
        }
    }

    std::string_view mRest;
    unsigned mDepth = 0;
    bool mWellFormed = true;
};

}  // namespace

bool parse(const std::string& text, Property& root) {
    return Reader(text).parseDocument(root);
}

}  // namespace dataModel::Json
