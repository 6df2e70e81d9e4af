/*
 * Tests HoldsPicture, which takes the leading bytes of a download and its media-type label and
 * decides whether they hold a picture. A known picture signature counts under any label, including
 * text/html or none. Containers and text that only start alike do not count. Unknown binary data
 * counts only under an image label. Markup or text never counts, even under an image label, and
 * neither does empty input.
 */
#include "download/picture_check.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"

namespace vexa {
namespace {

struct SniffCase {
  const char* name;
  // The first bytes of the body, as they arrive before the rest.
  std::string leadingBytes;
  // The label the host sent; the empty string stands for no label.
  const char* mediaType;
  bool picture;
};

void PrintTo(const SniffCase& row, std::ostream* out) { *out << row.name; }

class HoldsPictureTest : public testing::TestWithParam<SniffCase> {};

TEST_P(HoldsPictureTest, TellsPicturesFromPagesAndTexts) {
  const std::string& bytes = GetParam().leadingBytes;
  // The string's chars are reinterpreted as unsigned bytes for the span that HoldsPicture reads.
  EXPECT_EQ(HoldsPicture({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
                         GetParam().mediaType),
            GetParam().picture);
}

using namespace std::string_literals;

// The s suffix makes each literal a std::string that keeps its embedded NUL bytes. A plain char
// literal would stop at the first NUL. The cases that need the suffix use it, and the others are
// plain literals. The cases with a BOM before the markup and with text cut mid-character show that
// neither a byte order mark nor an unfinished UTF-8 sequence turns text into a picture.
INSTANTIATE_TEST_SUITE_P(
    Cases, HoldsPictureTest,
    testing::Values(
        // Known formats, whatever the label.
        SniffCase{"Jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, "", true},
        SniffCase{"Png", "\x89PNG\r\n\x1A\n"s, "text/html", true},
        SniffCase{"Gif87", "GIF87a", "", true},
        SniffCase{"Gif89", "GIF89a", "", true},
        SniffCase{"WebP", "RIFF\x24\0\0\0WEBPVP8 "s, "", true},
        SniffCase{"Bitmap", "BM\x36\0\x0C\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s, "", true},
        SniffCase{"TiffLittleEndian", "II*\0\x08\0\0\0"s, "", true},
        SniffCase{"TiffBigEndian", "MM\0*\0\0\0\x08"s, "", true},
        SniffCase{"Avif", "\0\0\0\x1C" "ftypavif"s, "", true},
        SniffCase{"Heic", "\0\0\0\x18" "ftypheic"s, "", true},
        SniffCase{"Icon", "\0\0\1\0\1\0\x10\x10"s, "", true},
        // Lookalikes that are not.
        SniffCase{"TextStartingWithBM", "BMW dealers near you", "", false},
        SniffCase{"Mp4Video", "\0\0\0\x18" "ftypisom"s, "", false},
        SniffCase{"RiffWave", "RIFF\x24\0\0\0WAVEfmt "s, "", false},
        // Other formats count only under an image label, and only when
        // they do not begin like a page or a message.
        SniffCase{"UnknownBinaryAsImage", "\xFF\x0A\xFA\x7F\0\x01"s, "image/jxl", true},
        SniffCase{"UnknownBinaryUnlabelled", "\xFF\x0A\xFA\x7F\0\x01"s, "", false},
        SniffCase{"UnknownBinaryAsOctetStream", "\xFF\x0A\xFA\x7F\0\x01"s, "application/octet-stream",
                  false},
        SniffCase{"MarkupAsImage", "  \r\n<html><body>log in", "image/jpeg", false},
        SniffCase{"MarkupAfterByteOrderMark", "\xEF\xBB\xBF<!DOCTYPE html>", "image/png", false},
        SniffCase{"AsciiTextAsImage", "Access denied", "image/jpeg", false},
        SniffCase{"Utf8TextAsImage", "\xE7\xA6\x81\xE6\xAD\xA2\xE8\xAE\xBF\xE9\x97\xAE", "image/jpeg",
                  false},
        SniffCase{"Utf8TextCutMidCharacter", "denied \xE7\xA6", "image/jpeg", false},
        SniffCase{"Empty", "", "image/jpeg", false}),
    testing_support::CaseName());

}  // namespace
}  // namespace vexa
