#pragma once

#include <string>
#include <string_view>

namespace vestrel {

// One spelling for every way of writing the same path, found from the text
// alone: repeated slashes, a trailing slash and "." components go ("/x//y/./"
// is "/x/y"). ".." stays as written: behind a symbolic link, "a/b/.." need not
// be "a", and telling would mean asking the file system. "" stays "", a
// relative path with nothing left is ".".
std::string lexicallyNormal(std::string_view path);

}  // namespace vestrel
