// printf-style formatting into a std::string, for the tools' fixed texts.
#pragma once

#include <string>

namespace voltools {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace voltools
