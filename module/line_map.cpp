/*
 * Holds, writes and reads the line map that ties code addresses to source files, lines, procedures
 * and variables. LineMapText and ParseLineMap turn a map into tab-separated records and back.
 * ReadLineMap feeds a file to ParseLineMap, and FaultAtSourceLine chains LineMapOf, ReadLineMap
 * and LineAt to name a fault's source line. LineAt depends on lines being sorted by start, which
 * ParseLineMap enforces while reading. ProcedureAt and LinesOf scan in stored order.
 */
#include "line_map.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace volmar {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // A field is pushed before any return, so an empty line or a trailing tab still yields a
    // field; the result is never empty, and f[0] in ParseLineMap exists.
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

bool Number(const std::string& s, int base, int& out) {
  // Refuses empty text, text over nine characters (so the value fits an int), characters strtol
  // leaves unread, and negative values.
  if (s.empty() || s.size() > 9) return false;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, base);
  if (*end != '\0' || v < 0) return false;
  out = static_cast<int>(v);
  return true;
}

std::string Hex(int v) {
  char text[16];
  // Gives four upper-case hex digits of the low 16 bits: 17 gives "0011".
  std::snprintf(text, sizeof text, "%4.4X", static_cast<unsigned>(v) & 0xFFFFu);
  return text;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A path made comparable: absolute from `folder` when relative, with "."
// and ".." taken out, lower case.
std::string Comparable(const std::string& path, const std::string& folder) {
  fs::path p(path);
  // A relative path is joined to `folder`, or to "." when `folder` is empty.
  if (p.is_relative()) p = fs::path(folder.empty() ? "." : folder) / p;
  std::error_code ignored;
  const fs::path absolute = fs::absolute(p, ignored);
  // If absolute fails, the joined path is used. Lower case makes the comparison case-insensitive.
  return Lower((absolute.empty() ? p : absolute).lexically_normal().string());
}

}  // namespace

const MapLine* LineMap::LineAt(int address) const {
  auto it = std::upper_bound(lines.begin(), lines.end(), address,
                             [](int a, const MapLine& l) { return a < l.start; });
  if (it == lines.begin()) return nullptr;
  --it;
  return address < it->end ? &*it : nullptr;
}

const MapProcedure* LineMap::ProcedureAt(int address) const {
  for (const MapProcedure& p : procedures)
    if (address >= p.start && address < p.end) return &p;
  return nullptr;
}

std::vector<const MapLine*> LineMap::LinesOf(int file, int line) const {
  std::vector<const MapLine*> found;
  for (const MapLine& l : lines)
    if (l.file == file && l.line == line) found.push_back(&l);
  return found;
}

int LineMap::FileIndex(const std::string& path, const std::string& mapFolder) const {
  // The given path counts from the current folder; the map's names count from the map's folder.
  const std::string wanted = Comparable(path, ".");
  for (size_t i = 0; i < files.size(); ++i)
    if (Comparable(files[i], mapFolder) == wanted) return static_cast<int>(i);
  // Only the name given: a file of the map with that name, when one alone has it.
  int byName = -1;
  for (size_t i = 0; i < files.size(); ++i)
    if (Lower(fs::path(files[i]).filename().string()) == Lower(fs::path(path).filename().string())) {
      if (byName >= 0) return -1;
      byName = static_cast<int>(i);
    }
  // The match by name counts only for a bare name. A name shared by two map files has already
  // given -1 above.
  return fs::path(path).has_parent_path() ? -1 : byName;
}

std::string LineMapText(const LineMap& map) {
  std::string text = std::string(kLineMapHeader) + "\n";
  text += "PROFILE\t" + map.profile + "\n";
  // FILE records carry their index so that the reader can check their order.
  for (size_t i = 0; i < map.files.size(); ++i) text += "FILE\t" + std::to_string(i) + "\t" + map.files[i] + "\n";
  for (const MapLine& l : map.lines)
    text += "LINE\t" + Hex(l.start) + "\t" + Hex(l.end) + "\t" + std::to_string(l.file) + "\t" + std::to_string(l.line) +
            "\n";
  auto variable = [&](const char* kind, const MapVariable& v, bool address) {
    text += std::string(kind) + "\t" + (address ? Hex(v.location) : std::to_string(v.location)) + "\t" + v.type + "\t" +
            std::to_string(v.elements) + "\t" + v.name + "\n";
  };
  // PARAM and LOCAL records follow their PROC, because the reader attaches them to the last PROC
  // read.
  for (const MapProcedure& p : map.procedures) {
    text += "PROC\t" + Hex(p.start) + "\t" + Hex(p.end) + "\t" + std::to_string(p.file) + "\t" + std::to_string(p.line) +
            "\t" + p.type + "\t" + p.name + "\n";
    for (const MapVariable& v : p.parameters) variable("PARAM", v, false);
    for (const MapVariable& v : p.locals) variable("LOCAL", v, false);
  }
  // Globals' locations are written in hex as addresses, while parameters and locals are written as
  // decimal slots.
  for (const MapVariable& v : map.globals) variable("GLOBAL", v, true);
  return text;
}

bool ParseLineMap(const std::string& text, LineMap& map, std::string& error) {
  // The map is cleared first; on failure it keeps the records read before the bad line.
  map = LineMap();
  std::istringstream in(text);
  std::string line;
  // A header ending in "\r" from a CRLF file is accepted too.
  if (!std::getline(in, line) || (line != kLineMapHeader && line != std::string(kLineMapHeader) + "\r")) {
    error = "not a line map of version 1";
    return false;
  }
  // `number` counts file lines from 1 (the header), so an error names the line in the file.
  int number = 1;
  auto bad = [&](const char* what) {
    error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::vector<std::string> f = Fields(line);
    const std::string& kind = f[0];
    // A known kind with the wrong count of fields matches no branch and is skipped like an unknown
    // record.
    if (kind == "PROFILE" && f.size() == 2) {
      map.profile = f[1];
    } else if (kind == "FILE" && f.size() == 3) {
      int index = 0;
      // FILE indices must run 0, 1, 2, and so on, so a LINE's or PROC's file index below
      // files.size() always names an earlier FILE.
      if (!Number(f[1], 10, index) || index != static_cast<int>(map.files.size())) return bad("a FILE out of order");
      map.files.push_back(f[2]);
    } else if (kind == "LINE" && f.size() == 5) {
      MapLine l;
      if (!Number(f[1], 16, l.start) || !Number(f[2], 16, l.end) || !Number(f[3], 10, l.file) ||
          !Number(f[4], 10, l.line) || l.file >= static_cast<int>(map.files.size()) || l.end < l.start)
        return bad("a LINE that is not one");
      // LineAt's binary search needs this order; equal starts are allowed.
      if (!map.lines.empty() && l.start < map.lines.back().start) return bad("LINEs out of address order");
      map.lines.push_back(l);
    } else if (kind == "PROC" && f.size() == 7) {
      MapProcedure p;
      if (!Number(f[1], 16, p.start) || !Number(f[2], 16, p.end) || !Number(f[3], 10, p.file) ||
          !Number(f[4], 10, p.line) || p.file >= static_cast<int>(map.files.size()))
        return bad("a PROC that is not one");
      p.type = f[5];
      p.name = f[6];
      map.procedures.push_back(p);
    } else if ((kind == "PARAM" || kind == "LOCAL" || kind == "GLOBAL") && f.size() == 5) {
      MapVariable v;
      if (!Number(f[1], kind == "GLOBAL" ? 16 : 10, v.location) || !Number(f[3], 10, v.elements))
        return bad("a variable that is not one");
      v.type = f[2];
      v.name = f[4];
      if (kind == "GLOBAL") {
        map.globals.push_back(v);
      } else {
        if (map.procedures.empty()) return bad("a PARAM or LOCAL before any PROC");
        (kind == "PARAM" ? map.procedures.back().parameters : map.procedures.back().locals).push_back(v);
      }
    }
    // Any other record: a later version's; skipped.
  }
  return true;
}

bool ReadLineMap(const std::string& path, LineMap& map, std::string& error) {
  // Binary mode keeps any "\r" bytes, and ParseLineMap strips them.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseLineMap(text.str(), map, error);
}

std::string LineMapOf(const std::string& tokenPath) {
  fs::path p(tokenPath);
  // "prog.tkn" becomes "prog.map"; a name with no extension gets ".map" added.
  return p.replace_extension(".map").string();
}

std::string FaultAtSourceLine(const std::string& fault, int address, const std::string& tokenPath) {
  if (address < 0) return std::string();
  LineMap map;
  std::string error;
  const std::string mapPath = LineMapOf(tokenPath);
  if (!ReadLineMap(mapPath, map, error)) return std::string();
  const MapLine* line = map.LineAt(address);
  if (line == nullptr || line->file < 0) return std::string();
  fs::path file(map.files[static_cast<size_t>(line->file)]);
  // Relative names resolve from the map's folder, not from the current one.
  if (file.is_relative()) file = fs::path(mapPath).parent_path() / file;
  std::error_code ignored;
  // The path is made relative to the current folder; if that fails and gives an empty path, the
  // full path is shown.
  const fs::path shown = fs::proximate(file, ignored).lexically_normal();
  return (shown.empty() ? file : shown).string() + ":" + std::to_string(line->line) + ": fault: " + fault;
}

}  // namespace volmar
