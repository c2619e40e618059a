// Firmware update images (.msu): the reader behind the "Firmware Image
// Update" window.  An image is a text file of "#" directives (image type,
// manufacturer and product codes, the replaced and the new version with
// their checksums, comment lines) and data lines of hexadecimal DIFF words.
// ReadUpdateImage fills the fields the window shows (a plain struct) and
// the image word table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace voltools {

inline constexpr std::size_t kImagePathMax = 135;    // longest image path read
inline constexpr std::size_t kImageWordMax = 65536;  // words of the image word table
inline constexpr std::size_t kImageLineMax = 127;    // characters read as one line
inline constexpr int kImageCommentLines = 20;        // #COMMENT_L1 .. #COMMENT_L20

// What TImagePropertiesForm shows, field by field, as display text.  Fields
// an image does not name keep what they held, so reading a second image
// mixes its values with those of the first.
struct ImageProperties {
  std::string imageDetail = "8-bit; 200h boot ; 1000h size; 19.2K baud";  // ImageDetailLabel
  std::string manuCode;                         // ManuCodeEdit, decimal
  std::string productCode;                      // ProductCodeEdit, decimal
  std::string curVerMaj, curVerMin, curVerSub;  // CurVerMajEdit . CurVerMinEdit CurVerSubEdit
  std::string curChecksumText = "Check Sum:";   // CurrentVersionChecksumLabel
  std::string newVerMaj, newVerMin, newVerSub;  // NewVerMajEdit . NewVerMinEdit NewVerSubEdit
  std::string newChecksumText = "Check Sum";    // NewVersionChecksumLabel
  std::vector<std::string> information{"", ""};  // InformationMemo: comment line n is line n
  std::string status;                           // DebugLabel: the last status set
  bool statusShown = false;                     // DebugLabel is hidden until a status is set
  // Kept in memory; nothing uses them further.
  std::uint32_t curChecksum = 0;
  std::uint32_t newChecksum = 0;
};

// The DIFF words of an image in file order (256 KB: allocate it once).
struct ImageWordTable {
  std::array<std::uint32_t, kImageWordMax> words{};
  std::size_t count = 0;
};

// Reads the image at `path` into `shown` and `table`.  True when the file
// was opened and held no illegal character (and fitted the table); false
// otherwise.  A file that cannot be opened changes nothing; a path longer
// than kImagePathMax, an illegal DIFF character and words past the table
// set the status.
bool ReadUpdateImage(const std::string& path, ImageProperties& shown, ImageWordTable& table);

// The same on an open file; `path` is only named in messages.
bool ReadUpdateImage(std::FILE* file, const std::string& path, ImageProperties& shown, ImageWordTable& table);

}  // namespace voltools
