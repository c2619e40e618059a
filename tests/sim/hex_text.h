// Bytes as the protocol tests show them: two upper-case hex digits each,
// separated by spaces ("70 90 0A").
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  for (std::uint8_t b : bytes) {
    char t[4];
    std::snprintf(t, sizeof t, "%02X ", b);
    s += t;
  }
  if (!s.empty()) s.pop_back();
  return s;
}
