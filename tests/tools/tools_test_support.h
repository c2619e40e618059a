// Helpers shared by the tool tests: a scratch folder, WAV files built byte
// by byte, and the values read back from the INIT lines of a conversion.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace voltools::test {

// A fresh folder, removed with the object.
using ScratchDir = kit::test::ScratchFolder;

// ---- RIFF/WAVE files ----

inline std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
inline std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A chunk with its pad byte when the data size is odd.
inline std::string Chunk(const std::string& id, const std::string& data) {
  return id + Le32(static_cast<std::uint32_t>(data.size())) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}

inline std::string FormatChunk(unsigned bits, unsigned channels = 1, unsigned tag = 1, std::uint32_t rate = 8000) {
  const unsigned block = channels * (bits / 8);
  return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * block) + Le16(block) + Le16(bits));
}

inline std::string Riff(const std::string& chunks) {
  return "RIFF" + Le32(static_cast<std::uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

inline std::string Bytes(const std::vector<int>& values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

inline std::string Words(const std::vector<std::uint16_t>& words) {
  std::string s;
  for (std::uint16_t w : words) s += Le16(w);
  return s;
}

// A mono 8-bit PCM file of the given samples.
inline std::string Wav8(const std::vector<int>& samples) { return Riff(FormatChunk(8) + Chunk("data", Bytes(samples))); }
inline std::string Wav16(const std::vector<std::uint16_t>& words) {
  return Riff(FormatChunk(16) + Chunk("data", Words(words)));
}

// The values of the INIT lines among `lines`, checking that each line's
// index is the count of the values before it.
inline std::vector<std::uint8_t> InitValues(const std::vector<std::string>& lines) {
  std::vector<std::uint8_t> values;
  for (const std::string& line : lines) {
    if (line.rfind("INIT ", 0) != 0) continue;
    const std::size_t open = line.find('[');
    const std::size_t close = line.find(']');
    EXPECT_EQ(std::stoul(line.substr(open + 1, close - open - 1)), values.size()) << line;
    std::istringstream in(line.substr(close + 1));
    int v = 0;
    while (in >> v) {
      EXPECT_TRUE(v >= 0 && v <= 255) << line;
      values.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return values;
}

}  // namespace voltools::test
