// The settings store "Volmar.INI": where it lives, the value rules, what
// a corrupt or unreadable file does, and the values the kit keeps in it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>
#include <sstream>

#include "scratch_folder.h"
#include "settings_store.h"

namespace volide {
namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The member initializers have already run when SetUp is called, so dir_ holds the scratch
    // folder. SetUp only builds the path and creates no file, so a store opened without a Write
    // sees no settings file.
    path_ = (dir_ / "Volmar.INI").string();
  }

  // An empty path means the fixture's own file. Binary mode lets "\r\n" and NUL bytes reach the
  // file unchanged. The temporary stream is closed at the end of the statement, so the file is
  // complete before the next line opens it.
  void Write(const std::string& text, const std::string& path = "") {
    std::ofstream(path.empty() ? path_ : path, std::ios::binary) << text;
  }
  // Returns the whole file as bytes. If the file cannot be opened, nothing is copied and the
  // result is an empty string.
  std::string Read(const std::string& path = "") {
    std::ifstream in(path.empty() ? path_ : path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // scratch_ is declared before dir_, so it is built first. The initializer of dir_ depends on
  // that order.
  const kit::test::ScratchFolder scratch_;
  const std::filesystem::path dir_ = scratch_.path();
  std::string path_;
};

// Sets environment variables for one scope and restores them.
class Env {
 public:
  // Saves the variable's previous value, or nullopt if it was unset, before changing it. A null
  // value unsets the variable.
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Restores in reverse order so the first saved value wins. For example, Set("HOME","a") then
  // Set("HOME","b") saves the original and then "a". Restoring "a" first and the original last
  // leaves the original value.
  ~Env() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The cases show the order in which the path is chosen. A non-empty VOLMAR_SETTINGS comes first,
// then an absolute XDG_CONFIG_HOME plus "Volmar.INI", then HOME plus "/.config/Volmar.INI".
TEST(SettingsStorePath, FollowsTheEnvironment) {
  struct Case {
    const char* settings;
    const char* xdg;
    const char* home;
    const char* want;
  };
  const Case cases[] = {
      {"/x/other.ini", "/cfg", "/home/u", "/x/other.ini"},
      {nullptr, "/cfg", "/home/u", "/cfg/Volmar.INI"},
      {"", "/cfg", "/home/u", "/cfg/Volmar.INI"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/Volmar.INI"},
      {nullptr, "relative/cfg", "/home/u", "/home/u/.config/Volmar.INI"},  // not absolute: ignored
  };
  for (const Case& c : cases) {
    // Env is declared inside the loop, so each case's variables are restored before the next case
    // sets its own.
    Env env;
    env.Set("VOLMAR_SETTINGS", c.settings);
    env.Set("XDG_CONFIG_HOME", c.xdg);
    env.Set("HOME", c.home);
    EXPECT_EQ(SettingsStore::DefaultPath(), c.want);
  }
}

// Section and key names match without regard to case: "comport", "[settings]" and "OTHER"/"a" are
// all found. A second [settings] block adds to the first, and the last line may end in "\r\n".
TEST_F(SettingsStoreTest, ValuesReadByTheRules) {
  Write("; a note\n[Settings]\nA=12\nB = 7 \nC=+3\nD=-4\nE=abc\nF=\nG=12abc\nH=99999999999\nI=0x10\n"
        "T1=0\nT2=1\nT3=5\nT4=true\ncomport=9\nS1= some text \nS2=\"  padded \\\"q\\\" \\\\ \\x01\"\n"
        "Dup=first\nDup=second\n\n[settings]\nLate=1\n[Other]\nA=55\r\n");
  const SettingsStore s(path_);
  EXPECT_EQ(s.State(), SettingsStore::FileState::Read);
  struct Case {
    const char* key;
    int want;
  };
  // Only a whole decimal number with an optional sign and surrounding spaces is read. "abc", an
  // empty value, "12abc", "0x10" and 99999999999 (past int range) all give the default 42.
  const Case ints[] = {{"A", 12}, {"B", 7},  {"C", 3},  {"D", -4}, {"E", 42}, {"F", 42},
                       {"G", 42}, {"H", 42}, {"I", 42}, {"Missing", 42}, {"COMPORT", 9}, {"Late", 1}};
  for (const Case& c : ints) EXPECT_EQ(s.ReadInteger("Settings", c.key, 42), c.want) << c.key;
  EXPECT_EQ(s.ReadInteger("OTHER", "a", 0), 55);
  EXPECT_EQ(s.ReadInteger("Nowhere", "A", 8), 8);
  // Any number other than 0 reads as true; for example, T3=5 is true.
  EXPECT_FALSE(s.ReadBool("Settings", "T1", true));
  EXPECT_TRUE(s.ReadBool("Settings", "T2", false));
  EXPECT_TRUE(s.ReadBool("Settings", "T3", false));
  EXPECT_TRUE(s.ReadBool("Settings", "T4", true));  // no number: the default
  EXPECT_EQ(s.ReadString("Settings", "S1", ""), "some text");
  EXPECT_EQ(s.ReadString("Settings", "S2", ""), "  padded \"q\" \\ \x01");
  // With a duplicate key, the first occurrence is the one read.
  EXPECT_EQ(s.ReadString("Settings", "Dup", ""), "first");
  EXPECT_EQ(s.ReadString("Settings", "None", "dflt"), "dflt");
}

// A changed key is rewritten in place. A new key goes at the end of its section, ahead of the
// blank line. A new section is added at the end after a blank line. The comment and the unknown
// key survive, and "=" and ";" inside a value are kept as text.
TEST_F(SettingsStoreTest, WritesKeepTheRestOfTheFile) {
  Write("; kept note\n[Settings]\nComPort=3\nUnknown=x\n\n[Other]\nK=v\n");
  SettingsStore s(path_);
  s.WriteInteger("Settings", "ComPort", 4);
  s.WriteBool("Settings", "VerSave", true);
  s.WriteString("New", "Path", "/a b/c=d;e");
  ASSERT_TRUE(s.Save()) << s.LastError();
  EXPECT_EQ(Read(), "; kept note\n[Settings]\nComPort=4\nUnknown=x\nVerSave=1\n\n[Other]\nK=v\n\n[New]\nPath=/a b/c=d;e\n");
}

// Round trip: line breaks, quotes, tabs, backslashes, edge spaces and non-ASCII letters all come
// back exactly.
TEST_F(SettingsStoreTest, TextsComeBackWhateverTheyHold) {
  const std::string texts[] = {"", " lead", "trail ", "\"quoted\"", "line\nbreak\n[Settings]\nComPort=9",
                               "tab\there", "back\\slash", "ünï€ode"};
  {
    // The writing store lives in its own scope, so the reading store below sees only what Save put
    // on disk.
    SettingsStore s(path_);
    for (size_t i = 0; i < std::size(texts); ++i) s.WriteString("T", "K" + std::to_string(i), texts[i]);
    ASSERT_TRUE(s.Save());
  }
  const SettingsStore s(path_);
  for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(s.ReadString("T", "K" + std::to_string(i), "?"), texts[i]);
  // A text cannot make a key of its own.
  EXPECT_EQ(s.ReadInteger("Settings", "ComPort", 1), 1);
}

// A NUL byte, a line without "=", an unclosed section name and an empty key each make the whole
// file Corrupt.
TEST_F(SettingsStoreTest, ACorruptFileReadsAsDefaultsAndIsMovedAside) {
  const std::string corrupt[] = {std::string("[Settings]\nComPort=5\n\0\n", 22), "[Settings]\nComPort=5\njunk line\n",
                                 "[Settings\nComPort=5\n", "=5\n"};
  for (const std::string& text : corrupt) {
    Write(text);
    // Removes the copy left by the previous case, so the check below sees this case's copy.
    std::filesystem::remove(path_ + ".bad");
    SettingsStore s(path_);
    EXPECT_EQ(s.State(), SettingsStore::FileState::Corrupt) << text;
    EXPECT_FALSE(s.LastError().empty());
    EXPECT_EQ(s.ReadInteger("Settings", "ComPort", 1), 1);
    s.WriteInteger("Settings", "ComSpeed", 2);
    // Saving a corrupt store first moves the old bytes unchanged to ".bad" and then writes only
    // the values set since opening.
    ASSERT_TRUE(s.Save()) << s.LastError();
    EXPECT_EQ(Read(path_ + ".bad"), text);
    EXPECT_EQ(Read(), "[Settings]\nComSpeed=2\n");
  }
}

// A folder in place of the file makes the store Unreadable. Reads give defaults, and Save refuses,
// so the folder is left untouched.
TEST_F(SettingsStoreTest, AnUnreadableFileIsNeverWritten) {
  std::filesystem::create_directory(path_);  // reading a folder fails, also for root
  SettingsStore s(path_);
  EXPECT_EQ(s.State(), SettingsStore::FileState::Unreadable);
  EXPECT_EQ(ReadShellSettings(s), ShellSettings{});
  s.WriteInteger("Settings", "ComPort", 2);
  EXPECT_FALSE(s.Save());
  EXPECT_NE(s.LastError().find("left as it is"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(path_));
}

// Save creates missing parent folders. Through a link, it rewrites the link's target and leaves
// the link in place.
TEST_F(SettingsStoreTest, SaveMakesTheFolderAndKeepsALinkALink) {
  const std::string deep = (dir_ / "a" / "b" / "Volmar.INI").string();
  SettingsStore s(deep);
  EXPECT_EQ(s.State(), SettingsStore::FileState::Missing);
  s.WriteInteger("Settings", "ComPort", 2);
  ASSERT_TRUE(s.Save()) << s.LastError();
  EXPECT_EQ(Read(deep), "[Settings]\nComPort=2\n");

  const std::string link = (dir_ / "link.ini").string();
  std::filesystem::create_symlink(deep, link);
  SettingsStore viaLink(link);
  viaLink.WriteInteger("Settings", "ComPort", 3);
  ASSERT_TRUE(viaLink.Save());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Read(deep), "[Settings]\nComPort=3\n");
  // Nothing left behind in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "a" / "b"), {}), 1);
}

TEST_F(SettingsStoreTest, ShellSettingsDefaultsAndAllSixKeys) {
  EXPECT_EQ(ReadShellSettings(SettingsStore(path_)), ShellSettings{});
  ShellSettings s;
  s.comPort = 13, s.comSpeed = 3, s.consIn = 1, s.volmarRegFormat = 4, s.revPrompt = 1, s.verSave = 0;
  SettingsStore store(path_);
  WriteShellSettings(store, s);
  ASSERT_TRUE(store.Save());
  // The expected text fixes the order in which the six keys are written, which differs from the
  // order they are assigned above.
  EXPECT_EQ(Read(), "[Settings]\nComPort=13\nRevPrompt=1\nVerSave=0\nComSpeed=3\nVolmarRegFormat=4\nConsIn=1\n");
  EXPECT_EQ(ReadShellSettings(SettingsStore(path_)), s);
}

// The editor's five switches: on by default, each stored on its own.
TEST_F(SettingsStoreTest, EditorSettingsDefaultOnAndEachKeyStands) {
  EXPECT_EQ(ReadEditorSettings(SettingsStore(path_)), EditorSettings{});
  EXPECT_TRUE(EditorSettings{}.liveCheck && EditorSettings{}.outline);
  EditorSettings e;
  e.completion = false, e.hover = false;
  SettingsStore store(path_);
  WriteEditorSettings(store, e);
  ASSERT_TRUE(store.Save());
  EXPECT_EQ(Read(), "[Editor]\nLiveCheck=1\nCompletion=0\nGoToDefinition=1\nHover=0\nOutline=1\n");
  EXPECT_EQ(ReadEditorSettings(SettingsStore(path_)), e);
  // A lower-case section and key are still found. The other four switches, being absent, keep
  // their default of on.
  Write("[editor]\noutline=0\n");
  EditorSettings outlineOff;
  outlineOff.outline = false;
  EXPECT_EQ(ReadEditorSettings(SettingsStore(path_)), outlineOff);
  EXPECT_FALSE(EditorSettings({false, false, false, false, false}).AnyOn());
}

TEST_F(SettingsStoreTest, RecentListAndPorts) {
  // An empty entry in the middle of the list is kept on the round trip.
  RecentPrimaries recent{"/a.bas", "", "/c d.bas"};
  PortSettings ports;
  ports.devices[3] = "/dev/ttyUSB0";
  ports.useVirtual = true;
  ports.virtualPace = 9600;
  ports.virtualHistoryMB = 256;
  {
    SettingsStore store(path_);
    WriteRecentPrimaries(store, recent);
    WritePortSettings(store, ports);
    ASSERT_TRUE(store.Save());
  }
  const SettingsStore store(path_);
  EXPECT_EQ(ReadRecentPrimaries(store), recent);
  // devices[3] holds port 4, so the index is the port number minus one. A port with no entry falls
  // back to "/dev/ttyS" plus that index: port 1 gives ttyS0 and port 12 gives ttyS11. Ports 0 and
  // 13 give an empty path.
  EXPECT_EQ(PortDevicePath(store, 4), "/dev/ttyUSB0");
  EXPECT_EQ(PortDevicePath(store, 1), "/dev/ttyS0");
  EXPECT_EQ(PortDevicePath(store, 12), "/dev/ttyS11");
  EXPECT_EQ(PortDevicePath(store, 0), "");
  EXPECT_EQ(PortDevicePath(store, 13), "");
  EXPECT_TRUE(UseVirtualModule(store));
  EXPECT_FALSE(UseVirtualModule(SettingsStore((dir_ / "none.ini").string())));
  EXPECT_EQ(ReadPortSettings(store).virtualPace, 9600);
  EXPECT_EQ(ReadPortSettings(store).virtualHistoryMB, 256);
  // Defaults, and what is no pace or no size.
  const PortSettings none = ReadPortSettings(SettingsStore((dir_ / "none.ini").string()));
  EXPECT_EQ(none.virtualPace, 0);
  EXPECT_EQ(none.virtualHistoryMB, 64);
  // The stored VirtualPace of 1234 reads as 0, and a history size of 0 MB reads as 1.
  Write("[Ports]\nVirtualPace=1234\nVirtualHistoryMB=0\n");
  EXPECT_EQ(ReadPortSettings(SettingsStore(path_)).virtualPace, 0);
  EXPECT_EQ(ReadPortSettings(SettingsStore(path_)).virtualHistoryMB, 1);
}

}  // namespace
}  // namespace volide
