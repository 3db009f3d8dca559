#pragma once

#include <string>
#include <vector>

namespace bench {

/// Numbers of exchanges other than 44 (and none ending in 44, whose numbers would hold
/// exchange 44's), as the blacklist of a busy office grows.
std::vector<std::string> otherExchangesLines(int count);

}  // namespace bench
