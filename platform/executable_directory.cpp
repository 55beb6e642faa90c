/*
 * Finds the running program's folder by resolving the /proc/self/exe link.
 */
#include "platform/executable_directory.h"

#include <cstdlib>
#include <memory>

namespace vestrel {

std::string executableDirectory() {
    // With a null buffer realpath allocates the result, so free must release it.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath("/proc/self/exe", nullptr),
                                                           &std::free);
    if (!real) return {};
    const std::string path(real.get());
    // Keeps the slash: /opt/a/b gives /opt/a/.
    return path.substr(0, path.find_last_of('/') + 1);
}

}  // namespace vestrel
