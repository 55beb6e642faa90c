#pragma once

#include <string>
#include <string_view>

namespace vestrel {

// Why a push cannot go to the address; empty when it can: http:// or
// https:// (letter case aside) followed by a host.
std::string pushUrlProblem(std::string_view url);

// The address as messages show it: without the user-info before the host,
// the query and the fragment, where a token would sit.
std::string shownPushUrl(std::string_view url);

}  // namespace vestrel
