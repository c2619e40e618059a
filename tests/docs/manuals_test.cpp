// The PDF manuals the build makes from docs/: each is a readable PDF titled
// after its source, and the Volmar Manual takes in the language guide.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The output of a command (poppler's pdftotext and pdfinfo read the PDFs).
std::string Output(const std::string& command) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::string Manual(const char* name) { return std::string(KIT_MANUALS_DIR) + "/" + name; }

TEST(Manuals, AreReadablePdfsOfTheirSources) {
  const struct {
    const char* file;
    const char* title;
    const char* texts[3];  // found in the PDF's text
    int minPages;
  } manuals[] = {
      {"voldevw.pdf",
       "Volmar Manual",
       {"The IDE's main window", "The Kestrel language", "Kestrel is the language of the Volmar"},
       20},
      {"voldevd.pdf", "DOS Tools Manual", {"kestrelx", "wav2kestrel", "volrun"}, 2},
      {"readme.pdf", "Release Notes", {"Release F.6", "Kestrel compiler", "wav2kestrel"}, 1},
  };
  for (const auto& m : manuals) {
    SCOPED_TRACE(m.file);
    const std::string path = Manual(m.file);
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    const std::string info = Output("pdfinfo '" + path + "' 2>&1");
    EXPECT_NE(info.find(std::string("Title:") + std::string(11, ' ') + m.title), std::string::npos) << info;
    const std::size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_GE(std::stoi(info.substr(pages + 6)), m.minPages);
    const std::string text = Output("pdftotext -layout '" + path + "' - 2>&1");
    for (const char* t : m.texts) EXPECT_NE(text.find(t), std::string::npos) << t;
    EXPECT_EQ(text.find("include language.md"), std::string::npos);
  }
}

}  // namespace
