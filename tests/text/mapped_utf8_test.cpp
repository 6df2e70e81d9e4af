#include "text/mapped_utf8.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include "tests/support/mapping_check.h"
#include "text/page_conversion.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vexa {
namespace {

using Origins = std::vector<std::size_t>;

struct MappingCase {
  const char* name;
  std::string text;
  std::string utf8;
  Origins origins;  // of every UTF-8 character in turn, and of the end
};

// The origin of every character of the UTF-8 form, and of its end.
Origins CharacterOrigins(const MappedUtf8& mapped) {
  Origins origins;
  for (std::size_t at = 0; at < mapped.Utf8().size();
       at = testing_support::Utf8CharacterEnd(mapped.Utf8(), at)) {
    origins.push_back(mapped.Origin(at));
  }
  origins.push_back(mapped.Origin(mapped.Utf8().size()));
  return origins;
}

class MapToUtf8Test : public testing::TestWithParam<MappingCase> {};

TEST_P(MapToUtf8Test, GivesTheCharactersAndWhereEachCameFrom) {
  const MappingCase& row = GetParam();
  const std::optional<MappedUtf8> mapped = MapToUtf8(row.text);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->Utf8(), row.utf8);
  EXPECT_EQ(CharacterOrigins(*mapped), row.origins);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapToUtf8Test,
    testing::Values(
        MappingCase{"Empty", "", "", {0}}, MappingCase{"Ascii", "a<b", "a<b", {0, 1, 2, 3}},
        // "图" between letters.
        MappingCase{"ChineseCharacter",
                    "a\xCD\xBC"
                    "b",
                    "a\xE5\x9B\xBE"
                    "b",
                    {0, 1, 3, 4}},
        // "說", whose second byte is the letter f.
        MappingCase{"SecondByteIsALetter",
                    "\xD5"
                    "f",
                    "\xE8\xAA\xAA",
                    {0, 2}},
        MappingCase{"EuroSignIsOneByte",
                    "\x80"
                    "a",
                    "\xE2\x82\xAC"
                    "a",
                    {0, 1, 2}},
        MappingCase{"LeadByteBeforeABlank", "\x81 ", "\xEF\xBF\xBD ", {0, 1, 2}},
        MappingCase{"LeadByteAtTheEnd", "a\xCD", "a\xEF\xBF\xBD", {0, 1, 2}},
        // Windows' table gives the byte FF alone a private-use character.
        MappingCase{"LastByteAlone",
                    "\xFF"
                    "a",
                    "\xEF\xA3\xB5"
                    "a",
                    {0, 1, 2}},
        MappingCase{
            "NulIsACharacter", std::string("a\0b", 3), std::string("a\0b", 3), {0, 1, 2, 3}}),
    testing_support::CaseName());

// The way back is kept per block of UTF-8 bytes: characters that straddle
// blocks, at every alignment, still find their origins.
TEST(MappedUtf8Test, FindsOriginsAcrossBlocksAtEveryAlignment) {
  constexpr int kCharacters = 100;
  for (std::size_t lead = 0; lead < 3; ++lead) {
    std::string text(lead, 'a');
    Origins expected;
    for (std::size_t i = 0; i < lead; ++i) {
      expected.push_back(i);
    }
    for (int i = 0; i < kCharacters; ++i) {
      expected.push_back(text.size());
      text.append("\xCD\xBC");  // "图", three bytes in UTF-8
    }
    expected.push_back(text.size());
    const std::optional<MappedUtf8> mapped = MapToUtf8(text);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(CharacterOrigins(*mapped), expected) << lead << " letters first";
  }
}

// Every byte pair without a NUL, then noise weighted towards bytes of 0x80 and
// more, so that characters are cut at every kind of point.
std::string EveryPairAndNoise() {
  std::string text;
  for (int first = 1; first < 256; ++first) {
    for (int second = 1; second < 256; ++second) {
      text.push_back(static_cast<char>(first));
      text.push_back(static_cast<char>(second));
    }
  }
  std::mt19937 random(936);
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<int> highByte(0x80, 0xFF);
  for (int i = 0; i < 200000; ++i) {
    text.push_back(static_cast<char>(i % 3 == 0 ? byte(random) : highByte(random)));
  }
  return text;
}

TEST(MappedUtf8Test, AgreesWithTheConversionAndMapsEveryCharacterBack) {
  const std::string text = EveryPairAndNoise();
  const std::optional<MappedUtf8> mapped = MapToUtf8(text);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->Utf8(), AnsiToUtf8(text));
  EXPECT_EQ(testing_support::FirstCharacterNotMappingBack(text, *mapped), std::string::npos);
}

}  // namespace
}  // namespace vexa
