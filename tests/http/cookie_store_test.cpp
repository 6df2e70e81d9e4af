#include "http/cookie_store.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

namespace vexa {
namespace {

// A line in libcurl's cookie file format for the domain a.example and path /.
Text Line(const Text& name, const Text& value, const Text& expiry = "0") {
  return "a.example\tFALSE\t/\tFALSE\t" + expiry + "\t" + name + "\t" + value;
}

constexpr std::int64_t kNow = 1'000'000;

struct FoldCase {
  const char* name;
  TextList stored;  // what the store holds when the transfer ends
  TextList before;  // what the transfer was given
  TextList after;   // what it ended with
  TextList result;
};

class CookieStoreFoldTest : public testing::TestWithParam<FoldCase> {};

TEST_P(CookieStoreFoldTest, TakesInOnlyWhatTheTransferChanged) {
  CookieStore store;
  store.Fold({}, GetParam().stored, kNow);
  store.Fold(GetParam().before, GetParam().after, kNow);
  EXPECT_EQ(store.Lines(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CookieStoreFoldTest,
    testing::Values(FoldCase{"UnchangedCopyLeavesANewerValue",
                             {Line("sid", "v2")},
                             {Line("sid", "v1")},
                             {Line("sid", "v1")},
                             {Line("sid", "v2")}},
                    FoldCase{"UnchangedCopyDoesNotComeBackAfterADeletion",
                             {},
                             {Line("sid", "v1")},
                             {Line("sid", "v1")},
                             {}},
                    FoldCase{"ChangedValueReplaces",
                             {Line("sid", "v2")},
                             {Line("sid", "v1")},
                             {Line("sid", "v3")},
                             {Line("sid", "v3")}},
                    FoldCase{"NewCookieJoins",
                             {Line("a", "1")},
                             {},
                             {Line("b", "2")},
                             {Line("a", "1"), Line("b", "2")}},
                    FoldCase{
                        "DeletedCookieLeaves", {Line("sid", "v2")}, {Line("sid", "v1")}, {}, {}},
                    FoldCase{"ExpiredCopyLeavesWhenUnchangedInTheStore",
                             {Line("sid", "v1", "999999")},
                             {Line("sid", "v1", "999999")},
                             {},
                             {}},
                    FoldCase{"ExpiredCopyLeavesANewerValue",
                             {Line("sid", "v2", "2000000")},
                             {Line("sid", "v1", "999999")},
                             {},
                             {Line("sid", "v2", "2000000")}},
                    FoldCase{"HttpOnlyMarkKeepsTheKey",
                             {Line("sid", "v1")},
                             {},
                             {"#HttpOnly_" + Line("sid", "v9")},
                             {"#HttpOnly_" + Line("sid", "v9")}},
                    FoldCase{"OtherPathIsAnotherCookie",
                             {"a.example\tFALSE\t/x\tFALSE\t0\tsid\tv1"},
                             {},
                             {Line("sid", "v2")},
                             {Line("sid", "v2"), "a.example\tFALSE\t/x\tFALSE\t0\tsid\tv1"}}),
    testing_support::CaseName());

}  // namespace
}  // namespace vexa
