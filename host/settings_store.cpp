/*
 * Keeps an INI file as a list of its lines, so that a write changes one line and leaves comments,
 * blanks and order as they were. The constructor calls Load, which reads the whole file once;
 * Parse turns it into Line records, each tagged with the section above it. Find, and through it
 * every Read call, scans that list for the first key line whose section and key match without
 * regard to case. Write calls edit the list in memory and set dirty_, and Save then rewrites the
 * whole file through a temporary file and a rename, after moving a corrupt file aside. The free
 * functions below map the kit's typed settings onto fixed section and key names.
 */
#include "settings_store.h"

#include <algorithm>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "write_all.h"

namespace volide {

namespace {

constexpr const char* kFileName = "Volmar.INI";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Strips only spaces and tabs from both ends, so other white space stays. An all-blank string
// gives an empty one.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// ASCII-only case folding: A to Z map to a to z by adding 32, and every other byte, including
// UTF-8 bytes, must match exactly. Lengths are compared first, so "Port" and "Ports" differ.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
  }
  return true;
}

// Bytes 0x00 to 0x1F and DEL count as control; bytes from 0x80 up do not, so UTF-8 text is not
// quoted for them.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A text value as it goes into the file: as it is, or quoted with escapes
// when it would not read back the same.
std::string EncodeValue(const std::string& value) {
  // Quotes are needed when DecodeValue's Trim would drop a leading or trailing blank, or when a
  // leading quote would be taken as an opening quote. An empty value is written as nothing after
  // '=' and reads back empty.
  bool quote = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"');
  // A control character anywhere forces quotes, so a newline in a path cannot split the line.
  for (unsigned char c : value) quote = quote || IsControl(c);
  if (!quote) return value;
  std::string out = "\"";
  for (unsigned char c : value) {
    // Each escape written here has a matching case in DecodeValue, so a value passed through
    // EncodeValue and then DecodeValue comes back unchanged.
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (IsControl(c)) {
          // Four characters plus the terminator: byte 0x01, for example, becomes \x01.
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// The value of one hex digit in either letter case, or -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the text after "=": unquoted when it is quoted.  A quoted
// text with a broken escape is taken as written.
std::string DecodeValue(const std::string& raw) {
  const std::string v = Trim(raw);
  // Only text that both starts and ends with a quote is unquoted; a lone '"' of size 1 is returned
  // as it is.
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return v;
  std::string out;
  // Walks the characters between the quotes; i + 1 < size stops before the closing one.
  for (size_t i = 1; i + 1 < v.size(); ++i) {
    if (v[i] != '\\') {
      out += v[i];
      continue;
    }
    // An escape needs a character before the closing quote. For "ab\" (size 5) the backslash is at
    // index 3 and i + 2 == 5, so the raw text is kept.
    if (i + 2 >= v.size()) return v;  // a backslash in front of the closing quote
    const char e = v[++i];
    switch (e) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // With the 'x' at index i, both digits must sit at i + 1 and i + 2, before the closing
        // quote at i + 3 or later.
        if (i + 3 >= v.size()) return v;
        const int hi = HexDigit(v[i + 1]), lo = HexDigit(v[i + 2]);
        if (hi < 0 || lo < 0) return v;
        out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's ++i then moves past the last of them.
        i += 2;
        break;
      }
      // An unknown escape such as \q makes the whole quoted text read as written, quotes included.
      default: return v;
    }
  }
  return out;
}

// A decimal integer within 32 bits, blanks around it allowed.
bool ParseDecimal(const std::string& text, int& value) {
  const std::string t = Trim(text);
  size_t i = 0;
  bool negative = false;
  // At most one sign; negative records whether it was '-'.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // Empty text or a lone sign is not a number.
  if (i == t.size()) return false;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
    // Accumulation stops once the value passes INT_MAX + 1, so a long digit string cannot overflow
    // long long. INT_MAX + 1 itself is let through so that -2147483648 parses.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  // The positive side is checked here: 2147483648 without a '-' fails.
  if (v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

std::string ErrnoText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Creates the folders of `dir` that do not exist yet (private to the user).
bool MakeFolders(const std::string& dir, std::string& error) {
  // An empty folder (a path with no slash, or a file directly under '/') needs nothing created.
  if (dir.empty()) return true;
  struct stat st {};
  // An existing path must be a folder; a plain file of that name fails with ENOTDIR's text.
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    error = ErrnoText(dir, ENOTDIR);
    return false;
  }
  const size_t slash = dir.find_last_of('/');
  // Parents are made first, by recursion; slash > 0 stops at the root, so "/a" does not recurse on
  // an empty name.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(dir.substr(0, slash), error)) return false;
  // EEXIST is accepted because the folder may appear between stat and mkdir. New folders get mode
  // 0700, narrowed further by the umask.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = ErrnoText("cannot create " + dir, errno);
    return false;
  }
  return true;
}

}  // namespace

std::string SettingsStore::DefaultPath() {
  if (const char* env = std::getenv("VOLMAR_SETTINGS"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/" + kFileName;
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else {
    struct passwd pw {};
    struct passwd* found = nullptr;
    // Any failure, including an entry too large for this buffer, leaves home empty, and the path
    // becomes "/.config/Volmar.INI".
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  return home + "/.config/" + kFileName;
}

// The store can be used at once: Load sets state_, error_ and lines_ before the constructor
// returns.
SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) { Load(); }

void SettingsStore::Load() {
  // O_CLOEXEC keeps the descriptor out of any child process started while it is open.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // Only a missing file is a normal start with no error text; any other open failure makes Save
    // refuse to write.
    state_ = err == ENOENT ? FileState::Missing : FileState::Unreadable;
    if (state_ == FileState::Unreadable) error_ = ErrnoText(path_, err);
    return;
  }
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = ErrnoText(path_, errno);
      state_ = FileState::Unreadable;
      ::close(fd);
      return;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
    // The size is checked after each chunk, so reading stops at most one 8192-byte buffer past
    // kMaxFileSize.
    if (static_cast<long>(content.size()) > kMaxFileSize) {
      error_ = path_ + ": larger than a settings file can be";
      state_ = FileState::Corrupt;
      ::close(fd);
      return;
    }
  }
  ::close(fd);
  // A parse failure drops the lines read so far, so every Read gives defaults and a later Save
  // writes only what was written after opening.
  if (!Parse(content)) {
    lines_.clear();
    state_ = FileState::Corrupt;
    return;
  }
  state_ = FileState::Read;
}

bool SettingsStore::Parse(const std::string& content) {
  // A NUL byte anywhere rejects the whole file before any line is read.
  if (content.find('\0') != std::string::npos) {
    error_ = path_ + ": not a settings file (NUL byte)";
    return false;
  }
  std::string section;
  size_t start = 0;
  int number = 0;
  while (start < content.size()) {
    // The last line needs no '\n'; a file that ends in '\n' gives no extra empty line, since start
    // then equals the size.
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string text = content.substr(start, end - start);
    start = end + 1;
    // Lines are numbered from 1 for the error text.
    ++number;
    // A CRLF line end loses its '\r' here, so Save writes the file back with '\n' only.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    Line line;
    line.text = text;
    const std::string t = Trim(text);
    // Blank and comment lines carry the current section, so WriteString can tell which section
    // they stand in.
    if (t.empty() || t[0] == ';' || t[0] == '#') {
      line.section = section;
    } else if (t[0] == '[') {
      // A '[' line must end with ']' once trimmed, so "[Ports" is an error. The name inside is
      // trimmed too: "[ Ports ]" is section "Ports".
      if (t.back() != ']') {
        error_ = path_ + ": line " + std::to_string(number) + " is not a settings line";
        return false;
      }
      section = Trim(t.substr(1, t.size() - 2));
      line.section = section;
      line.isSection = true;
    } else {
      const size_t eq = t.find('=');
      // A key line needs an '=' with a non-blank name before it; "=5" or a bare "Port" fails the
      // whole file. The value may be empty.
      if (eq == std::string::npos || Trim(t.substr(0, eq)).empty()) {
        error_ = path_ + ": line " + std::to_string(number) + " is not a settings line";
        return false;
      }
      line.section = section;
      line.key = Trim(t.substr(0, eq));
      // Only the first '=' splits, so a value may hold '='. The value is decoded, while text keeps
      // the raw line to be written back.
      line.value = DecodeValue(t.substr(eq + 1));
    }
    lines_.push_back(std::move(line));
  }
  return true;
}

// Section and comment lines have empty keys and are skipped. Of duplicate keys the first in the
// file wins, and WriteString also changes the first.
const SettingsStore::Line* SettingsStore::Find(const std::string& section, const std::string& key) const {
  for (const Line& l : lines_)
    if (!l.key.empty() && SameName(l.section, section) && SameName(l.key, key)) return &l;
  return nullptr;
}

int SettingsStore::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
  const Line* l = Find(section, key);
  int value = defaultValue;
  // Text that is not a decimal integer, such as "yes" or "1.5", gives the default.
  if (l && ParseDecimal(l->value, value)) return value;
  return defaultValue;
}

bool SettingsStore::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  // Any nonzero integer is true: "2" and "-1" read as true, while "yes" gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::string SettingsStore::ReadString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) const {
  const Line* l = Find(section, key);
  return l ? l->value : defaultValue;
}

void SettingsStore::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void SettingsStore::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteInteger(section, key, value ? 1 : 0);
}

void SettingsStore::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // The full line is built first, so a key with the same value and the same text writes nothing
  // and leaves dirty_ as it is.
  const std::string text = key + "=" + EncodeValue(value);
  // The key where it stands; else at the end of its section; else a new
  // section at the end of the file.
  int lastOfSection = -1;
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& l = lines_[i];
    if (!SameName(l.section, section)) continue;
    if (!l.key.empty() && SameName(l.key, key)) {
      // Comparing the text too means a line that decodes the same but is written differently, such
      // as "ComPort = 1", is rewritten as "ComPort=1".
      if (l.value == value && l.text == text) return;
      l.text = text;
      l.value = value;
      dirty_ = true;
      return;
    }
    // lastOfSection ends at the section's last header or non-blank line, so a new key goes above
    // any blank lines that close the section. Lines under a later header of the same name also
    // count.
    if (l.isSection || !Trim(l.text).empty()) lastOfSection = static_cast<int>(i);
  }
  Line line;
  line.text = text;
  line.section = section;
  line.key = key;
  line.value = value;
  // When no line of the section exists, a header and the key are appended at the end of the file.
  if (lastOfSection < 0) {
    Line header;
    header.text = "[" + section + "]";
    header.section = section;
    header.isSection = true;
    // A blank line goes before the new header unless the file is empty or already ends blank. It
    // takes the last line's section, so it never counts for the new one.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) {
      Line blank;
      blank.section = lines_.back().section;
      lines_.push_back(std::move(blank));
    }
    lines_.push_back(std::move(header));
    lines_.push_back(std::move(line));
  } else {
    // With lines "[Ports]", "COM1=x" and "", for example, lastOfSection is 1 and the new key goes
    // in at index 2, above the blank line.
    lines_.insert(lines_.begin() + lastOfSection + 1, std::move(line));
  }
  dirty_ = true;
}

bool SettingsStore::Save() {
  // With nothing written since opening or the last Save, no file is touched, not even a corrupt
  // one.
  if (!dirty_) return true;
  // An unreadable file may hold settings the store never saw, so writing over it is refused, and
  // dirty_ stays set.
  if (state_ == FileState::Unreadable) {
    error_ = path_ + ": could not be read, so it is left as it is";
    return false;
  }
  std::string error;
  if (state_ == FileState::Corrupt) {
    // Keep the file the user had: it may be mended by hand.
    const std::string aside = path_ + ".bad";
    // ENOENT is accepted because the corrupt file may have been removed since it was read. An
    // existing "<name>.bad" is replaced by the rename.
    if (::rename(path_.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
      error_ = ErrnoText("cannot move " + path_ + " aside", errno);
      return false;
    }
    // Once the file is moved aside, the state becomes Missing, so if WriteFile fails the next Save
    // does not move a file aside again.
    state_ = FileState::Missing;
  }
  if (!WriteFile(error)) {
    error_ = error;
    return false;
  }
  state_ = FileState::Read;
  dirty_ = false;
  return true;
}

bool SettingsStore::WriteFile(std::string& error) const {
  // A link to the settings file stays a link: the file it names is replaced.
  std::string target = path_;
  // realpath fails while the file does not exist yet; the path is then used as given.
  if (char* real = ::realpath(path_.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  const size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash);
  // Folders are made for the resolved target, so the temporary file below lands beside it and the
  // rename stays within one folder.
  if (!MakeFolders(dir, error)) return false;

  std::string content;
  // Every line, comments and blanks included, is written back ending in '\n'.
  for (const Line& l : lines_) content += l.text + "\n";
  std::string temp = target + ".XXXXXX";
  // mkstemp fills in the six X characters in place and creates the file only for this user.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = ErrnoText("cannot write " + target, errno);
    return false;
  }
  bool ok = WriteAll(fd, content);
  // errno is saved at once, so the error text names the step that failed and not a later call.
  int err = errno;
  // fsync comes before the rename, so the new content is on disk before it replaces the old file.
  if (ok && ::fsync(fd) != 0) ok = false, err = errno;
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, err = errno;
  // On any failure the temporary file is removed and the old file is left as it was.
  if (!ok) {
    ::unlink(temp.c_str());
    error = ErrnoText("cannot write " + target, err);
  }
  return ok;
}

ShellSettings ReadShellSettings(const SettingsStore& store) {
  ShellSettings s;
  s.comPort = store.ReadInteger("Settings", "ComPort", 1);
  // ReadBool folds any nonzero stored integer into 1 for these int fields.
  s.revPrompt = store.ReadBool("Settings", "RevPrompt", false) ? 1 : 0;
  s.verSave = store.ReadBool("Settings", "VerSave", false) ? 1 : 0;
  s.comSpeed = store.ReadInteger("Settings", "ComSpeed", 0);
  s.volmarRegFormat = store.ReadInteger("Settings", "VolmarRegFormat", 0);
  s.consIn = store.ReadInteger("Settings", "ConsIn", 0);
  return s;
}

void WriteShellSettings(SettingsStore& store, const ShellSettings& s) {
  store.WriteInteger("Settings", "ComPort", s.comPort);
  store.WriteBool("Settings", "RevPrompt", s.revPrompt != 0);
  store.WriteBool("Settings", "VerSave", s.verSave != 0);
  store.WriteInteger("Settings", "ComSpeed", s.comSpeed);
  store.WriteInteger("Settings", "VolmarRegFormat", s.volmarRegFormat);
  store.WriteInteger("Settings", "ConsIn", s.consIn);
}

RecentPrimaries ReadRecentPrimaries(const SettingsStore& store) {
  RecentPrimaries recent;
  for (int i = 0; i < kRecentCount; ++i)
    recent[static_cast<size_t>(i)] = store.ReadString("RecentFiles", "Primary" + std::to_string(i + 1), "");
  return recent;
}

void WriteRecentPrimaries(SettingsStore& store, const RecentPrimaries& recent) {
  for (int i = 0; i < kRecentCount; ++i)
    store.WriteString("RecentFiles", "Primary" + std::to_string(i + 1), recent[static_cast<size_t>(i)]);
}

std::string DefaultPortDevicePath(int n) {
  // Ports are numbered from 1 and devices from 0: COM1 is /dev/ttyS0 and COM12 is /dev/ttyS11.
  if (n < 1 || n > kPortCount) return std::string();
  return "/dev/ttyS" + std::to_string(n - 1);
}

std::string PortDevicePath(const PortSettings& ports, int n) {
  if (n < 1 || n > kPortCount) return std::string();
  const std::string& stored = ports.devices[static_cast<size_t>(n - 1)];
  // An empty stored device, which also covers a missing key, gives the default.
  return stored.empty() ? DefaultPortDevicePath(n) : stored;
}

// Reads every Ports key just to pick one device.
std::string PortDevicePath(const SettingsStore& store, int n) { return PortDevicePath(ReadPortSettings(store), n); }

bool UseVirtualModule(const SettingsStore& store) { return store.ReadBool("Ports", "Virtual", false); }

bool ReadPlotPaneShown(const SettingsStore& store) { return store.ReadBool("Debugger", "PlotPane", false); }
void WritePlotPaneShown(SettingsStore& store, bool shown) { store.WriteBool("Debugger", "PlotPane", shown); }

EditorSettings ReadEditorSettings(const SettingsStore& store) {
  EditorSettings e;
  e.liveCheck = store.ReadBool("Editor", "LiveCheck", true);
  e.completion = store.ReadBool("Editor", "Completion", true);
  e.goToDefinition = store.ReadBool("Editor", "GoToDefinition", true);
  e.hover = store.ReadBool("Editor", "Hover", true);
  e.outline = store.ReadBool("Editor", "Outline", true);
  return e;
}

void WriteEditorSettings(SettingsStore& store, const EditorSettings& e) {
  store.WriteBool("Editor", "LiveCheck", e.liveCheck);
  store.WriteBool("Editor", "Completion", e.completion);
  store.WriteBool("Editor", "GoToDefinition", e.goToDefinition);
  store.WriteBool("Editor", "Hover", e.hover);
  store.WriteBool("Editor", "Outline", e.outline);
}

PortSettings ReadPortSettings(const SettingsStore& store) {
  PortSettings p;
  for (int n = 1; n <= kPortCount; ++n)
    p.devices[static_cast<size_t>(n - 1)] = store.ReadString("Ports", "COM" + std::to_string(n), "");
  p.useVirtual = UseVirtualModule(store);
  const int pace = store.ReadInteger("Ports", "VirtualPace", 0);
  // Only the two line speeds are kept; any other stored pace, such as 4800, reads as 0.
  p.virtualPace = pace == 9600 || pace == 19200 ? pace : 0;
  // Out-of-range sizes are pulled into 1 to 4096, so 0 reads as 1 and 10000 as 4096; text that is
  // not a number gives 64.
  p.virtualHistoryMB = std::clamp(store.ReadInteger("Ports", "VirtualHistoryMB", 64), 1, 4096);
  return p;
}

void WritePortSettings(SettingsStore& store, const PortSettings& ports) {
  for (int n = 1; n <= kPortCount; ++n)
    store.WriteString("Ports", "COM" + std::to_string(n), ports.devices[static_cast<size_t>(n - 1)]);
  store.WriteBool("Ports", "Virtual", ports.useVirtual);
  // The pace is written as held; a value other than 0, 9600 or 19200 reads back as 0.
  store.WriteInteger("Ports", "VirtualPace", ports.virtualPace);
  store.WriteInteger("Ports", "VirtualHistoryMB", ports.virtualHistoryMB);
}

}  // namespace volide
