/*
 * Checks how a caller's header text becomes libcurl's list of header entries, and how identity
 * lines are taken out of a header text. CurlHeaderEntries puts the Host line and the caller's
 * non-empty lines into one block as the first entry. The fixed entries that switch off some of
 * libcurl's own headers follow it, plus further ones when the caller sends its own agent or
 * length. WithoutCallerIdentity drops Host, Cookie and Authorization lines, matched by name in any
 * case.
 */
#include "http/request/header_entries.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

namespace vexa {
namespace {

// In libcurl, a header name followed by nothing removes the header that libcurl would otherwise
// add itself; these four entries follow the block in every result.
const TextList kAlways = {"Accept:", "Content-Type:", "Expect:", "Proxy-Connection:"};

// Builds an expected list in the order the function returns it: the block first, then the four
// fixed removals, then any removals that one case adds.
TextList Entries(const Text& block, const TextList& extra = {}) {
  TextList entries = {block};
  entries.insert(entries.end(), kAlways.begin(), kAlways.end());
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

struct EntriesCase {
  const char* name;
  Text headers;
  TextList entries;
};

class CurlHeaderEntriesTest : public testing::TestWithParam<EntriesCase> {};

TEST_P(CurlHeaderEntriesTest, OneVerbatimBlockBehindTheHostLine) {
  EXPECT_EQ(CurlHeaderEntries("h.example:81", GetParam().headers), GetParam().entries);
}

// The default Host line is built from the host and port passed in. The first caller line named
// Host, in any case, takes its place at the front, renamed "Host:" with its value and blanks kept.
// So "host:  mine.example:90" moves ahead of A and B, and with two Host lines the second stays
// where it was. A name counts only at the start of a line, never inside a value.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurlHeaderEntriesTest,
    testing::Values(
        EntriesCase{"Empty", "", Entries("Host: h.example:81")},
        EntriesCase{"Lines", "A: 1\r\nB:2", Entries("Host: h.example:81\r\nA: 1\r\nB:2")},
        EntriesCase{"NameWithNothingAfterKept", "X-Empty:\r\nBlank:   ",
                    Entries("Host: h.example:81\r\nX-Empty:\r\nBlank:   ")},
        EntriesCase{"LinesWithoutNameKept", "no colon\r\n:v",
                    Entries("Host: h.example:81\r\nno colon\r\n:v")},
        EntriesCase{"EmptyLinesLeftOut", "\r\nA: 1\r\n\r\nB: 2\r\n",
                    Entries("Host: h.example:81\r\nA: 1\r\nB: 2")},
        EntriesCase{"OwnAgentKeepsLibcurlsOut", "user-agent: me",
                    Entries("Host: h.example:81\r\nuser-agent: me", {"User-Agent:"})},
        EntriesCase{"AgentOnlyInAValue", "X: User-Agent: me",
                    Entries("Host: h.example:81\r\nX: User-Agent: me")},
        EntriesCase{"OwnLengthKeepsLibcurlsOut", "Content-Length: 3",
                    Entries("Host: h.example:81\r\nContent-Length: 3", {"Content-Length:"})},
        EntriesCase{"OwnHostReplacesTheDefault", "A: 1\r\nhost:  mine.example:90\r\nB: 2",
                    Entries("Host:  mine.example:90\r\nA: 1\r\nB: 2")},
        EntriesCase{"OnlyTheFirstHostLineReplacesIt", "Host: a\r\nHost: b",
                    Entries("Host: a\r\nHost: b")},
        EntriesCase{"HostOnlyInAValue", "X: Host: y", Entries("Host: h.example:81\r\nX: Host: y")}),
    testing_support::CaseName());

struct IdentityCase {
  const char* name;
  Text headers;
  Text kept;
};

class WithoutCallerIdentityTest : public testing::TestWithParam<IdentityCase> {};

TEST_P(WithoutCallerIdentityTest, LeavesOutHostCookieAndAuthorizationLines) {
  EXPECT_EQ(WithoutCallerIdentity(GetParam().headers), GetParam().kept);
}

// A line is dropped only when its own name is exactly Host, Cookie or Authorization, in any case.
// A name that appears inside a value, or a longer name such as Cookie2, keeps its line.
INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutCallerIdentityTest,
    testing::Values(IdentityCase{"AnyCase",
                                 "A: 1\r\nCookie: a=1\r\nauthorization: x\r\nHOST: h\r\nB: 2",
                                 "A: 1\r\nB: 2"},
                    IdentityCase{"NamesOnlyInValues", "X: Cookie: 1\r\nReferer: Host:",
                                 "X: Cookie: 1\r\nReferer: Host:"},
                    IdentityCase{"LongerNamesStay", "Cookie2: a\r\nProxy-Authorization: b",
                                 "Cookie2: a\r\nProxy-Authorization: b"},
                    IdentityCase{"NothingLeft", "Cookie: a=1", ""}),
    testing_support::CaseName());

}  // namespace
}  // namespace vexa
