/*
 * Tests the command-line parser and the two address checks beside it, all through Parse, which
 * binds one fixed build picture base. A successful parse is compared field by field through
 * Fields, a failing one by its one-line reason, and help and version by which alternative the
 * CommandLine variant holds. The table suites name each instance through CaseName(), and each
 * case's PrintTo prints only its name, so a failure reads as the case rather than as its argument
 * vector. The usage text and the address predicates are checked apart from parsing.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "download/retry_policy.h"
#include "tests/support/case_name.h"

namespace vexa {
namespace {

using testing_support::CaseName;

// Stands in for the picture base a build supplies: it is what any parse without --picture-base
// must yield, and what the usage text must quote.
constexpr std::string_view kBuildBase = "http://img.build.example/";

// Every parse in this file goes through here, so each expected ConsoleOptions without
// --picture-base carries kBuildBase.
CommandLine Parse(const std::vector<std::string_view>& arguments) {
  return ParseCommandLine(arguments, kBuildBase);
}

// Ties the fields into a tuple of references, so EXPECT_EQ compares them member by member and
// prints both tuples on a mismatch. A member left out of this list is checked by no test here.
auto Fields(const ConsoleOptions& options) {
  return std::tie(options.query, options.address, options.download, options.numbered, options.json,
                  options.into, options.pictureBase, options.insecure, options.retries);
}

struct OptionsCase {
  const char* name;
  std::vector<std::string_view> arguments;
  // Given in aggregate order. A trailing member left out, such as the retry count in most rows,
  // takes its default, so those rows also check that leaving out --retry keeps that default.
  ConsoleOptions expected;
};

// Printing only the name keeps a failing case's message short.
void PrintTo(const OptionsCase& row, std::ostream* out) { *out << row.name; }

class CommandLineOptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(CommandLineOptionsTest, ReadsTheQueryItsAddressAndTheOptions) {
  const CommandLine line = Parse(GetParam().arguments);
  ASSERT_TRUE(std::holds_alternative<ConsoleOptions>(line));
  EXPECT_EQ(Fields(std::get<ConsoleOptions>(line)), Fields(GetParam().expected));
}

// -dnj sets download, numbered and json in one group. In -jod the o takes the rest of its group,
// d, as the folder. After -- even --json is the address. --retry 10 yields kMostRetries. The
// address works/1 passes the parse although IsWebAddress rejects such a form below, so the check
// belongs to the run and not to parsing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineOptionsTest,
    testing::Values(OptionsCase{"AlbumAlone",
                                {"album", "http://h/works/1"},
                                {QueryKind::Album, "http://h/works/1", false, false, false, ".",
                                 std::string(kBuildBase), false}},
                    OptionsCase{"UserWithEveryOption",
                                {"user", "http://h/users/2", "--download", "--numbered", "--into",
                                 "/tmp/x", "--json", "--picture-base", "http://pictures.test/p/"},
                                {QueryKind::UserPage, "http://h/users/2", true, true, true,
                                 "/tmp/x", "http://pictures.test/p/", false}},
                    OptionsCase{"HttpsPictureBaseAndInsecure",
                                {"album", "https://h/works/1", "--picture-base",
                                 "https://pictures.test/", "--insecure"},
                                {QueryKind::Album, "https://h/works/1", false, false, false, ".",
                                 "https://pictures.test/", true}},
                    OptionsCase{"OptionsBeforeTheAddress",
                                {"album", "--download", "--into", "d", "http://h/works/1"},
                                {QueryKind::Album, "http://h/works/1", true, false, false, "d",
                                 std::string(kBuildBase), false}},
                    OptionsCase{"RetriesAtTheBound",
                                {"album", "http://h/works/1", "--download", "--retry", "10"},
                                {QueryKind::Album, "http://h/works/1", true, false, false, ".",
                                 std::string(kBuildBase), false, kMostRetries}},
                    // The address is checked when the run begins, with a sentence of its own.
                    OptionsCase{"AnyAddressIsTakenAsTyped",
                                {"album", "works/1"},
                                {QueryKind::Album, "works/1", false, false, false, ".",
                                 std::string(kBuildBase), false}},
                    OptionsCase{"ValuesAfterAnEqualsSign",
                                {"user", "--into=/tmp/x", "http://h/users/2",
                                 "--picture-base=http://pictures.test/p/"},
                                {QueryKind::UserPage, "http://h/users/2", false, false, false,
                                 "/tmp/x", "http://pictures.test/p/", false}},
                    OptionsCase{"ShortFormsGroupedAndApart",
                                {"album", "-dnj", "-o", "d", "http://h/works/1"},
                                {QueryKind::Album, "http://h/works/1", true, true, true, "d",
                                 std::string(kBuildBase), false}},
                    OptionsCase{"ShortValueJoined",
                                {"album", "http://h/works/1", "-jod"},
                                {QueryKind::Album, "http://h/works/1", false, false, true, "d",
                                 std::string(kBuildBase), false}},
                    OptionsCase{"DoubleDashEndsTheOptions",
                                {"album", "--download", "--", "--json"},
                                {QueryKind::Album, "--json", true, false, false, ".",
                                 std::string(kBuildBase), false}}),
    CaseName());

struct UsageCase {
  const char* name;
  std::vector<std::string_view> arguments;
  // The exact sentence the parse must give. It names the form the user typed, so -o and --into
  // fail with different words.
  const char* reason;
};

void PrintTo(const UsageCase& row, std::ostream* out) { *out << row.name; }

// Shared by every picture-base rejection: a missing trailing slash, another scheme, or a value
// after an equals sign.
constexpr const char* kBadPictureBase =
    "--picture-base must begin with http:// or https:// and a host, and end with /";

class CommandLineUsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(CommandLineUsageTest, GivesTheReasonInOneLine) {
  const CommandLine line = Parse(GetParam().arguments);
  ASSERT_TRUE(std::holds_alternative<UsageError>(line));
  EXPECT_EQ(std::get<UsageError>(line).reason, GetParam().reason);
}

// The first word must be a command, so even a known option there is an unknown command. Options
// are never abbreviated, and --int is reported as itself rather than taking d as its folder. A
// short group stops at its first unknown letter, so -dzn reports -z. --retry takes only whole
// numbers from 0 to 10, which rejects 11, -1 and 3x. --insecure takes no value.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineUsageTest,
    testing::Values(
        UsageCase{"Nothing", {}, "a command is missing"},
        UsageCase{"UnknownCommand", {"albums", "http://h/"}, "unknown command albums"},
        UsageCase{"OptionInsteadOfCommand", {"--download"}, "unknown command --download"},
        UsageCase{"NoAddress", {"user", "--download"}, "ADDRESS is missing"},
        UsageCase{"TwoAddresses",
                  {"album", "http://h/1", "http://h/2"},
                  "one ADDRESS only, not also http://h/2"},
        UsageCase{"UnknownOption", {"album", "http://h/1", "--zip"}, "unknown option --zip"},
        UsageCase{"IntoWithoutFolder", {"album", "http://h/1", "--into"}, "--into needs a folder"},
        UsageCase{"PictureBaseWithoutAddress",
                  {"album", "http://h/1", "--picture-base"},
                  "--picture-base needs an address"},
        UsageCase{"PictureBaseWithoutSlash",
                  {"album", "http://h/1", "--picture-base", "http://p"},
                  kBadPictureBase},
        UsageCase{"PictureBaseOverAnotherScheme",
                  {"album", "http://h/1", "--picture-base", "ftp://p/"},
                  kBadPictureBase},
        UsageCase{"RetryWithoutCount", {"album", "http://h/1", "--retry"},
                  "--retry needs a number from 0 to 10"},
        UsageCase{"RetriesOverTheBound", {"album", "http://h/1", "--retry", "11"},
                  "--retry needs a number from 0 to 10"},
        UsageCase{"NegativeRetries", {"album", "http://h/1", "--retry", "-1"},
                  "--retry needs a number from 0 to 10"},
        UsageCase{"RetriesNotANumber", {"album", "http://h/1", "--retry", "3x"},
                  "--retry needs a number from 0 to 10"},
        UsageCase{"InsecureTakesNoValue",
                  {"album", "http://h/1", "--insecure=1"},
                  "unknown option --insecure=1"},
        UsageCase{"AbbreviatedOption", {"album", "http://h/1", "--down"}, "unknown option --down"},
        UsageCase{"AbbreviatedOptionWithValue",
                  {"album", "http://h/1", "--int", "d"},
                  "unknown option --int"},
        UsageCase{"AbbreviatedOptionLast", {"album", "http://h/1", "--int"}, "unknown option --int"},
        UsageCase{"UnknownShortOptionInAGroup",
                  {"album", "http://h/1", "-dzn"},
                  "unknown option -z"},
        UsageCase{"ShortIntoWithoutFolder", {"album", "http://h/1", "-o"}, "-o needs a folder"},
        UsageCase{"PictureBaseAfterEqualsWithoutSlash",
                  {"album", "http://h/1", "--picture-base=http://p"},
                  kBadPictureBase},
        UsageCase{"SecondAddressAfterDoubleDash",
                  {"album", "http://h/1", "--", "-d"},
                  "one ADDRESS only, not also -d"}),
    CaseName());

// Help and version win over any usage error: without --help, the --zip before it would fail the
// parse.
TEST(CommandLineTest, HelpAndVersionWinWhereverTheyStand) {
  EXPECT_TRUE(std::holds_alternative<HelpRequest>(Parse({"--help"})));
  EXPECT_TRUE(std::holds_alternative<HelpRequest>(Parse({"album", "--zip", "--help"})));
  EXPECT_TRUE(std::holds_alternative<VersionRequest>(Parse({"--version"})));
  EXPECT_TRUE(std::holds_alternative<VersionRequest>(Parse({"user", "http://h/", "--version"})));
}

// -h counts even inside a group, and -V followed by --help gives version. --hel is an abbreviation
// and fails. After -- both words are operands, and the second makes two addresses.
TEST(CommandLineTest, ShortHelpAndVersionWinButAbbreviationsAndOperandsDoNot) {
  EXPECT_TRUE(std::holds_alternative<HelpRequest>(Parse({"album", "-dh"})));
  EXPECT_TRUE(std::holds_alternative<VersionRequest>(Parse({"-V", "--help"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(Parse({"album", "http://h/", "--hel"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(Parse({"album", "--", "--help", "-V"})));
  // A folder named like an option is the folder.
  const CommandLine line = Parse({"album", "http://h/", "--into", "--help"});
  ASSERT_TRUE(std::holds_alternative<ConsoleOptions>(line));
  EXPECT_EQ(std::get<ConsoleOptions>(line).into, "--help");
}

// The first parse fails at z and leaves d unread in its group. Had anything carried into the next
// parse, download would read true below instead of only numbered.
TEST(CommandLineTest, EachParseStartsAfresh) {
  // The first parse stops inside a group of short options.
  ASSERT_TRUE(std::holds_alternative<UsageError>(Parse({"album", "http://h/1", "-zd"})));
  const CommandLine line = Parse({"album", "http://h/2", "-n"});
  ASSERT_TRUE(std::holds_alternative<ConsoleOptions>(line));
  EXPECT_EQ(Fields(std::get<ConsoleOptions>(line)),
            Fields(ConsoleOptions{QueryKind::Album, "http://h/2", false, true, false, ".",
                                  std::string(kBuildBase), false}));
}

// The default is printed exactly as given, trailing slash included.
TEST(CommandLineTest, TheUsageNamesTheBuildsPictureBase) {
  EXPECT_NE(UsageText(kBuildBase).find("(default: http://img.build.example/)"), std::string::npos);
}

// Checks the --insecure line with its padding, and that the bundle variables appear as the usage
// prints them, CURL_CA_BUNDLE before SSL_CERT_FILE.
TEST(CommandLineTest, TheUsageTellsOfTheOptOutAndTheBundles) {
  const std::string usage = UsageText(kBuildBase);
  EXPECT_NE(usage.find("  --insecure          accept any certificate"), std::string::npos);
  EXPECT_NE(usage.find("CURL_CA_BUNDLE, else SSL_CERT_FILE"), std::string::npos);
}

struct AddressCase {
  const char* name;
  std::string_view address;
  bool web;
  // web says whether the address can be queried, and pictureBase whether it can serve as
  // --picture-base. Every row that is a picture base is also a web address.
  bool pictureBase;
};

void PrintTo(const AddressCase& row, std::ostream* out) { *out << row.name; }

class AddressCheckTest : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressCheckTest, TellsWhatAnAddressCanServeAs) {
  EXPECT_EQ(IsWebAddress(GetParam().address), GetParam().web);
  EXPECT_EQ(IsPictureBase(GetParam().address), GetParam().pictureBase);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressCheckTest,
    testing::Values(AddressCase{"HttpPage", "http://h/works/1", true, false},
                    AddressCase{"HttpsPage", "https://h/users/2", true, false},
                    AddressCase{"SchemeInCapitals", "HTTP://H/", true, true},
                    AddressCase{"HostAndSlash", "http://127.0.0.1:18470/pictures/", true, true},
                    AddressCase{"HttpsBase", "https://h/", true, true},
                    AddressCase{"HttpsBaseWithoutHost", "https:///", false, false},
                    AddressCase{"NoHost", "http:///works/1", false, false},
                    AddressCase{"SchemeAlone", "http://", false, false},
                    AddressCase{"OtherScheme", "ftp://h/", false, false},
                    AddressCase{"NoScheme", "h/works/1", false, false},
                    AddressCase{"Empty", "", false, false}),
    CaseName());

}  // namespace
}  // namespace vexa
