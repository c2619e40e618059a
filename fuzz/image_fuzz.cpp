// libFuzzer target for the firmware update image reader: the input is an
// image file.  Long lines, directives of every kind and data lines of any
// length must never overrun the line buffer or the image word table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "update_image.h"

namespace {
voltools::ImageWordTable g_table;  // 256 KB, allocated once
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* file = ::fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (file == nullptr) std::abort();
  voltools::ImageProperties shown;
  voltools::ReadUpdateImage(file, "fuzz.msu", shown, g_table);
  std::fclose(file);
  if (g_table.count > g_table.words.size() || shown.information.size() > voltools::kImageCommentLines) std::abort();
  return 0;
}
