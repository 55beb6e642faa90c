#include "engine/collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/error.h"

namespace vestrel {

namespace {

std::string environmentLocale() {
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

}  // namespace

Collation::Collation(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
    }
    if (U_FAILURE(status)) throw Error("Unable to open the collation for \"" + locale + "\"");
    ucol_setStrength(collator_, UCOL_SECONDARY);
}

Collation::~Collation() {
    ucol_close(collator_);
}

const Collation& Collation::forUser() {
    static const Collation user(userLocale());
    return user;
}

// POSIX names such as "de_DE.UTF-8@euro" lose their codeset and modifier.
// C and POSIX get the root collation: ICU's en_US_POSIX would tell cases apart.
std::string Collation::userLocale() {
    std::string name = environmentLocale();
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return {};
    return name;
}

void Collation::sortKey(std::string_view utf8, std::string& key) const {
    UChar stackBuffer[512];
    std::vector<UChar> heapBuffer;
    UChar* text = stackBuffer;
    int32_t capacity = static_cast<int32_t>(std::size(stackBuffer));
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(text, capacity, &length, utf8.data(), static_cast<int32_t>(utf8.size()),
                         0xFFFD, nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        heapBuffer.resize(static_cast<std::size_t>(length) + 1);
        text = heapBuffer.data();
        status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(text, length + 1, &length, utf8.data(),
                             static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    }
    if (U_FAILURE(status)) length = 0;

    key.resize(static_cast<std::size_t>(length) * 2 + 16);
    auto* bytes = reinterpret_cast<uint8_t*>(key.data());
    int32_t needed =
        ucol_getSortKey(collator_, text, length, bytes, static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        bytes = reinterpret_cast<uint8_t*>(key.data());
        needed = ucol_getSortKey(collator_, text, length, bytes, needed);
    }
    // The terminating zero adds nothing to the order.
    key.resize(needed > 0 ? static_cast<std::size_t>(needed) - 1 : 0);
}

int Collation::compare(std::string_view a, std::string_view b) const {
    std::string keyA, keyB;
    sortKey(a, keyA);
    sortKey(b, keyB);
    return keyA.compare(keyB);
}

SortKeyTable::SortKeyTable(const Collation& collation, std::size_t expectedTextBytes)
    : collation_(collation) {
    // Pages reserved but never written cost no memory.
    rests_.reserve(expectedTextBytes * 2);
}

void SortKeyTable::add(std::string_view utf8) {
    collation_.sortKey(utf8, key_);
    if (restStart_.size() == 1) first_ = key_;
    auto [mine, firsts] = std::mismatch(key_.begin(), key_.end(), first_.begin(), first_.end());
    std::size_t shared = static_cast<std::size_t>(mine - key_.begin());
    shared_.push_back(static_cast<std::uint32_t>(shared));
    rests_.append(key_, shared);
    restStart_.push_back(rests_.size());
}

// Both keys begin with the first key's opening bytes up to their shared
// length. At the shorter shared length s the key with more in common holds the
// first key's byte s, and the other one holds a different byte or has ended.
int SortKeyTable::compare(std::size_t a, std::size_t b) const {
    std::uint32_t sharedA = shared_[a], sharedB = shared_[b];
    if (sharedA == sharedB) return rest(a).compare(rest(b));
    if (sharedA < sharedB) {
        std::string_view restA = rest(a);
        if (restA.empty()) return -1;
        return static_cast<unsigned char>(restA[0]) < static_cast<unsigned char>(first_[sharedA])
                   ? -1
                   : 1;
    }
    return -compare(b, a);
}

}  // namespace vestrel
