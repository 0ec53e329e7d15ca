#include "os/os.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/test_util.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file gets exactly the bytes written, a two-byte character split across writes included.
TEST(TextStreamTest, FileGetsTheBytes) {
  test_util::TempDir dir("os");
  const std::filesystem::path path = dir.path() / "out.txt";
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(file, nullptr);
  {
    TextStream stream(file);
    EXPECT_TRUE(stream.Write("\x95\x5C"));  // 表, whose second byte is 0x5C
    EXPECT_TRUE(stream.Write("\x82"));
    EXPECT_TRUE(stream.Print("\x60\t%zu\t%s\n", size_t{42}, std::string(600, 'x').c_str()));
    EXPECT_TRUE(stream.Flush());
    EXPECT_EQ(stream.ErrorNumber(), 0);
  }
  std::fclose(file);
  EXPECT_EQ(ReadAll(path), "\x95\x5C\x82\x60\t42\t" + std::string(600, 'x') + "\n");
}

// A stream that cannot be written reports it, and every later write is skipped.
TEST(TextStreamTest, WriteErrorIsReportedAndSticks) {
  test_util::TempDir dir("os");
  const std::filesystem::path path = dir.path() / "in.txt";
  std::ofstream(path) << "x";
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  TextStream stream(file);
  stream.Write("a line\n");
  EXPECT_FALSE(stream.Flush());
  EXPECT_NE(stream.ErrorNumber(), 0);
  EXPECT_FALSE(stream.Write("more"));
  EXPECT_FALSE(stream.Flush());
  std::fclose(file);
}

// The program's path, and a file beside it opened by the directory's own name.
TEST(ProgramPathTest, FindsTheProgramAndFilesBesideIt) {
  char path[4096];
  ASSERT_GT(ProgramPath(path, sizeof path), 0);
  EXPECT_EQ(std::filesystem::path(path).filename(), test_util::ExecutablePath().filename());
  EXPECT_EQ(ProgramPath(path, 4), 0);  // does not fit
  EXPECT_FALSE(ProgramPathHasNoCp932Form());

  const std::string name = "os_test_beside_" + std::to_string(test_util::ProcessId());
  const std::filesystem::path beside = test_util::ExecutablePath().parent_path() / name;
  std::ofstream(beside) << "beside";
  std::string shown;
  std::FILE* file = OpenFileBesideProgram(name.c_str(), &shown);
  ASSERT_NE(file, nullptr);
  char text[16] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, file), 6u);
  std::fclose(file);
  EXPECT_EQ(std::string(text), "beside");
  EXPECT_NE(shown.find(name), std::string::npos);
  std::filesystem::remove(beside);
  EXPECT_EQ(OpenFileBesideProgram(name.c_str(), &shown), nullptr);
}

}  // namespace
