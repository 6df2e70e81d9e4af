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

using Origins = std::vector<std::uint32_t>;

struct MappingCase {
  const char* name;
  std::string text;
  std::string utf8;
  Origins origins;
};

class MapToUtf8Test : public testing::TestWithParam<MappingCase> {};

TEST_P(MapToUtf8Test, GivesTheCharactersAndWhereEachByteCameFrom) {
  const MappingCase& row = GetParam();
  const std::optional<MappedUtf8> mapped = MapToUtf8(row.text);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->utf8, row.utf8);
  EXPECT_EQ(mapped->origins, row.origins);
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
                    {0, 1, 1, 1, 3, 4}},
        // "說", whose second byte is the letter f.
        MappingCase{"SecondByteIsALetter",
                    "\xD5"
                    "f",
                    "\xE8\xAA\xAA",
                    {0, 0, 0, 2}},
        MappingCase{"EuroSignIsOneByte",
                    "\x80"
                    "a",
                    "\xE2\x82\xAC"
                    "a",
                    {0, 0, 0, 1, 2}},
        MappingCase{"LeadByteBeforeABlank", "\x81 ", "\xEF\xBF\xBD ", {0, 0, 0, 1, 2}},
        MappingCase{"LeadByteAtTheEnd", "a\xCD", "a\xEF\xBF\xBD", {0, 1, 1, 1, 2}},
        // Windows' table gives the byte FF alone a private-use character.
        MappingCase{"LastByteAlone",
                    "\xFF"
                    "a",
                    "\xEF\xA3\xB5"
                    "a",
                    {0, 0, 0, 1, 2}},
        MappingCase{
            "NulIsACharacter", std::string("a\0b", 3), std::string("a\0b", 3), {0, 1, 2, 3}}),
    testing_support::CaseName());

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
  EXPECT_EQ(mapped->utf8, AnsiToUtf8(text));
  ASSERT_EQ(mapped->origins.size(), mapped->utf8.size() + 1);
  EXPECT_EQ(mapped->origins.front(), 0u);
  EXPECT_EQ(mapped->origins.back(), text.size());
  EXPECT_EQ(testing_support::FirstCharacterNotMappingBack(text, *mapped), std::string::npos);
}

}  // namespace
}  // namespace vexa
