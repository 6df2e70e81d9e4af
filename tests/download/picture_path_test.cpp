/*
 * Tests PictureFilePath, DownloadFolderPath and ComparableBaseName. PictureFilePath joins the
 * program directory, a folder and a base name, both given in ANSI through Utf8ToAnsi, and appends
 * ".jpg". It treats a backslash or a slash as a separator and counts a doubled separator once. It
 * refuses parent segments, absolute paths, drive prefixes, wildcard and quoting characters,
 * control bytes, device names, folders ending in a dot or a blank, and empty base names.
 * ComparableBaseName gives two names an equal key exactly when the file system takes them for one
 * file, and gives nothing for names the path refuses.
 */
#include "download/picture_path.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"
#include "text/page_conversion.h"

namespace vexa {
namespace {

// The path's bytes in UTF-8, with the separator that both systems take.
std::string Bytes(const std::filesystem::path& path) {
  // generic_u8string writes '/' on every system, so each expected path is spelled with '/'.
  const std::u8string bytes = path.generic_u8string();
  return std::string(bytes.begin(), bytes.end());
}

struct PathCase {
  const char* name;
  std::string folder;    // UTF-8
  std::string baseName;  // UTF-8
  // Written as a plain char pointer so that null can mark a refused path.
  const char* expected;  // below "/prog", or null when refused
};

class PicturePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(PicturePathTest, FormsOrRefusesThePath) {
  const PathCase& row = GetParam();
  // Both parts are given in ANSI, as the program holds titles and folder names.
  const auto path = PictureFilePath("/prog", Utf8ToAnsi(row.folder), Utf8ToAnsi(row.baseName));
  if (row.expected == nullptr) {
    EXPECT_FALSE(path) << Bytes(*path);
  } else {
    ASSERT_TRUE(path);
    EXPECT_EQ(Bytes(*path), row.expected);
  }
}

// TrailingDotBeforeExtension is accepted because ".jpg" follows the dot, while a folder ending in
// a dot is refused. CONSOLE is accepted, while CON, lpt1.x and aux are refused as device names in
// any case and with any extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, PicturePathTest,
    testing::Values(
        PathCase{"TitleInFolder", "图集", "秋日山居1", "/prog/图集/秋日山居1.jpg"},
        PathCase{"RowNumber", "图集", "12", "/prog/图集/12.jpg"},
        PathCase{"EmptyFolderIsTheProgramDirectory", "", "abc", "/prog/abc.jpg"},
        PathCase{"BackslashNamesASubFolder", "图集", "sub\\x", "/prog/图集/sub/x.jpg"},
        PathCase{"SlashNamesASubFolder", "a/b", "x", "/prog/a/b/x.jpg"},
        PathCase{"DoubledSeparatorCountsOnce", "a\\\\b", "x", "/prog/a/b/x.jpg"},
        PathCase{"TrailingDotBeforeExtension", "f", "trail.", "/prog/f/trail..jpg"},
        PathCase{"DeviceNameInsideAWord", "f", "CONSOLE", "/prog/f/CONSOLE.jpg"},
        PathCase{"BlanksInside", "山野 摄影", "a b", "/prog/山野 摄影/a b.jpg"},
        // A second byte 0x5C is part of its character, never a separator.
        PathCase{"SecondByteLikeABackslash", "f", "\xE6\x98\x9E", "/prog/f/\xE6\x98\x9E.jpg"},
        PathCase{"ParentSegmentInTitle", "f", "..\\..\\x", nullptr},
        PathCase{"ParentSegmentInFolder", "..", "x", nullptr},
        PathCase{"AbsoluteTitle", "f", "/etc/x", nullptr},
        PathCase{"AbsoluteFolder", "\\tmp", "x", nullptr},
        PathCase{"DrivePrefix", "C:\\x", "x", nullptr},
        PathCase{"QuestionMark", "f", "a?b", nullptr},
        PathCase{"Asterisk", "f", "a*b", nullptr},
        PathCase{"AngleBracketsQuoteBar", "f", "a<b>\"c|", nullptr},
        PathCase{"ControlByte", "f", "a\tb", nullptr},
        PathCase{"DeviceName", "f", "CON", nullptr},
        PathCase{"DeviceNameAnyCaseAndExtension", "f", "lpt1.x", nullptr},
        PathCase{"DeviceNameFolder", "aux", "x", nullptr},
        PathCase{"FolderEndingInDot", "a.", "x", nullptr},
        PathCase{"FolderEndingInBlank", "a ", "x", nullptr},
        PathCase{"EmptyBaseName", "f", "", nullptr}),
    testing_support::CaseName());

TEST(DownloadFolderPathTest, EmptyNameIsTheProgramDirectoryAndBadNamesAreRefused) {
  // An empty folder name gives the program directory itself.
  EXPECT_EQ(Bytes(DownloadFolderPath("/prog", "").value()), "/prog");
  // This name is passed as ANSI bytes directly, not through Utf8ToAnsi, and comes back as UTF-8.
  EXPECT_EQ(Bytes(DownloadFolderPath("/prog", "\xCD\xBC\xBC\xAF").value()), "/prog/图集");
  // Parent segments after backslashes would climb out of the program directory, so the name is
  // refused.
  EXPECT_FALSE(DownloadFolderPath("/prog", "a\\..\\.."));
  EXPECT_FALSE(DownloadFolderPath("/prog", "/"));
}

// Two base names, and whether the file system takes them for one file.
struct SameFileCase {
  const char* name;
  std::string first;   // UTF-8
  std::string second;  // UTF-8
  bool oneFile;
};

class ComparableBaseNameTest : public testing::TestWithParam<SameFileCase> {};

TEST_P(ComparableBaseNameTest, TellsTheNamesOfOneFileFromOthers) {
  const SameFileCase& row = GetParam();
  const auto first = ComparableBaseName(Utf8ToAnsi(row.first));
  const auto second = ComparableBaseName(Utf8ToAnsi(row.second));
  // Both names must be accepted before their keys can be compared.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first == *second, row.oneFile) << *first << " / " << *second;
}

// Letter case folds beyond ASCII too, for full-width and Greek letters, and either separator
// compares alike. A title with a number run into it, a numbered name, and a folder against a
// run-together name all stay distinct.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComparableBaseNameTest,
    testing::Values(SameFileCase{"AsciiCase", "Abc", "aBC", true},
                    SameFileCase{"FullWidthCase", "Ａｂ", "ａＢ", true},
                    SameFileCase{"GreekCase", "Ω", "ω", true},
                    SameFileCase{"EitherSeparator", "sub\\x", "sub/x", true},
                    SameFileCase{"DoubledSeparator", "sub\\\\x", "sub/x", true},
                    SameFileCase{"TitleAndNumberRunTogether", "秋日1", "秋日11", false},
                    SameFileCase{"NumberedName", "x", "x (2)", false},
                    SameFileCase{"FolderAndName", "a/b", "ab", false}),
    testing_support::CaseName());

TEST(ComparableBaseNameRefusalTest, NamesThePathRefusesCompareAsNothing) {
  // Each of these is refused by the path: an empty name, a wildcard, a device name and a parent
  // segment.
  for (const Text& refused : {Text(""), Text("a?b"), Text("CON"), Text("..\\x")}) {
    EXPECT_FALSE(ComparableBaseName(refused)) << refused;
  }
}

}  // namespace
}  // namespace vexa
