/*
 * Checks that a path is tidied from its text alone: repeated slashes, single dots and a trailing
 * slash go, while the root slash, a lone dot and bytes that are not UTF-8 stay.
 */
#include "engine/lexical_path.h"

#include <gtest/gtest.h>

namespace vestrel {
namespace {

TEST(LexicalPathTest, EverySpellingOfOnePathGivesOneText) {
    // Empty text stays empty and does not turn into a dot.
    const struct {
        const char* path;
        const char* normal;
    } cases[] = {
        {"/x", "/x"},
        {"/x/", "/x"},
        {"/x/.", "/x"},
        {"/x/./", "/x"},
        {"//x//y///", "/x/y"},
        {"/./x/./y/.", "/x/y"},
        {"/", "/"},
        {"//", "/"},
        {"/.", "/"},
        {"x/", "x"},
        {"./x", "x"},
        {".", "."},
        {"./", "."},
        // ".." depends on what the links are, which the text cannot tell.
        {"/x/../y", "/x/../y"},
        {"/x/y/..", "/x/y/.."},
        {"../x/", "../x"},
        {"", ""},
        {"/a b/\xff\t/", "/a b/\xff\t"},
    };
    for (const auto& c : cases) EXPECT_EQ(lexicallyNormal(c.path), c.normal) << c.path;
}

}  // namespace
}  // namespace vestrel
