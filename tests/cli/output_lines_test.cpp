/*
 * Checks how RowLine and StatusLine turn a picture row, held in code page 936, into one UTF-8
 * line: tab-separated with tabs, breaks and backslashes escaped, or a JSON object whose members
 * are all strings. A table of cases covers titles, empty fields, escapes and bytes that cannot be
 * decoded. Status lines add a status text, a reason only when the outcome carries one, and a tries
 * count in JSON. The last test parses a JSON line back with ParseJsonObject, so every escape must
 * round-trip.
 */
#include "cli/output_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/cli/json_object.h"
#include "tests/support/case_name.h"
#include "text/page_conversion.h"

namespace vexa {
namespace {

using testing_support::CaseName;
using testing_support::JsonObject;
using testing_support::ParseJsonObject;

// A row from UTF-8 cells, in code page 936 as the list holds them.
PictureRow Row(const std::string& title, const std::string& address = "http://p/a.jpg") {
  // Width and height are fixed at "1080" and "720", so each expected line can spell them out;
  // title and address pass through Utf8ToAnsi, so RowLine must convert them back for the UTF-8
  // expectations to match.
  return {Utf8ToAnsi(title), Utf8ToAnsi(address), "1080", "720"};
}

struct LineCase {
  const char* name;
  PictureRow row;
  LineFormat format;
  std::string expected;
};

// Prints only the case name, so a failing parameter is reported by name rather than as the
// struct's raw bytes.
void PrintTo(const LineCase& row, std::ostream* out) { *out << row.name; }

class RowLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(RowLineTest, WritesTheFourCellsInUtf8) {
  EXPECT_EQ(RowLine(GetParam().row, GetParam().format), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowLineTest,
    testing::Values(
        LineCase{"Tabs", Row("秋日山居1"), LineFormat::Tabs,
                 "秋日山居1\thttp://p/a.jpg\t1080\t720"},
        LineCase{"TabsKeepAnEmptyTitlesField", Row(""), LineFormat::Tabs,
                 "\thttp://p/a.jpg\t1080\t720"},
        LineCase{"TabsEscapeTabsBreaksAndBackslashes", Row("a\tb\\c\rd\ne"), LineFormat::Tabs,
                 "a\\tb\\\\c\\rd\\ne\thttp://p/a.jpg\t1080\t720"},
        LineCase{
            "Json", Row("秋日山居1"), LineFormat::Json,
            R"({"title":"秋日山居1","address":"http://p/a.jpg","width":"1080","height":"720"})"},
        LineCase{"JsonEscapesQuotesBackslashesAndControls", Row("q\"b\\c\x01\n"), LineFormat::Json,
                 R"({"title":"q\"b\\c\u0001\u000a","address":"http://p/a.jpg","width":"1080",)"
                 R"("height":"720"})"},
        LineCase{"UndecodableBytesBecomeReplacementCharacters",
                 {"a\x81", "http://p/", "1", "2"},
                 LineFormat::Tabs,
                 "a\xEF\xBF\xBD\thttp://p/\t1\t2"}),
    CaseName());

TEST(StatusLineTest, WritesTitleAddressAndStatus) {
  const Text saved = Utf8ToAnsi("下载成功");
  // An empty outcome, or one with an empty reason, adds no reason field; the tries count {"", 2}
  // shows up only in JSON, as the string "2".
  EXPECT_EQ(StatusLine(Row("t1"), saved, {}, LineFormat::Tabs), "t1\thttp://p/a.jpg\t下载成功");
  EXPECT_EQ(StatusLine(Row("t1"), saved, {"", 2}, LineFormat::Json),
            R"({"title":"t1","address":"http://p/a.jpg","status":"下载成功","tries":"2"})");
}

TEST(StatusLineTest, AFailedRowSaysWhyInAFourthField) {
  const Text failed = Utf8ToAnsi("下载失败");
  EXPECT_EQ(StatusLine(Row("t1"), failed, {"http 404", 1}, LineFormat::Tabs),
            "t1\thttp://p/a.jpg\t下载失败\thttp 404");
  EXPECT_EQ(StatusLine(Row("t1"), failed, {"not a picture: text/html", 3}, LineFormat::Json),
            R"({"title":"t1","address":"http://p/a.jpg","status":"下载失败",)"
            R"("reason":"not a picture: text/html","tries":"3"})");
}

// The title holds a quote, a backslash, a slash, a space and every byte from 1 to 31, and the
// address holds quotes, so every escape the writer emits must read back as the original text.
TEST(RowLineTest, EveryCharacterOfAJsonLineReadsBack) {
  std::string title = "引\"号\\斜/线 ";
  for (char c = 1; c < 0x20; ++c) {
    title += c;
  }
  const PictureRow row = Row(title, "http://p/\"x\".jpg");
  EXPECT_EQ(ParseJsonObject(RowLine(row, LineFormat::Json)),
            (JsonObject{{"title", title},
                        {"address", "http://p/\"x\".jpg"},
                        {"width", "1080"},
                        {"height", "720"}}));
}

}  // namespace
}  // namespace vexa
