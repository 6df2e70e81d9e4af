// The album query's regular-expression work: the entry search with every
// entry's three groups over a 1 MB page of 10,000 entries, the title search
// over a minified one-line page, and the title search over 1 MB of title
// starts that never close. Each page's result is checked before it is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/micro/median_summary.h"
#include "gallery/page_patterns.h"
#include "regex/regex_object.h"
#include "tests/support/album_pages.h"

namespace vexa {
namespace {

using testing_support::EntryLinesPage;
using testing_support::MinifiedAlbumPage;
using testing_support::Repeated;

constexpr int kEntries = 10000;
constexpr int kMinifiedEntries = 3000;
constexpr std::size_t kPageSize = 1024 * 1024;
constexpr double kTargetMs = 10;

struct TimedSearch {
  const char* name;
  std::string_view pattern;
  std::string page;
  int matches;      // what the search must find
  Text firstGroup;  // group 1 of the first match, when there is one
};

void SearchAndReadGroups(benchmark::State& state, const TimedSearch* search) {
  for (auto _ : state) {
    RegexObject regex;
    regex.Search(search->pattern, search->page, false, true);
    for (int match = 1; match <= regex.MatchCount(); ++match) {
      for (int group = 1; group <= regex.SubMatchCount(); ++group) {
        benchmark::DoNotOptimize(regex.SubMatchText(match, group));
      }
    }
  }
}

// False, with a message, when the search does not give what the page holds.
bool GivesItsResult(const TimedSearch& search) {
  RegexObject regex;
  const bool ran = regex.Search(search.pattern, search.page, false, true);
  if (ran && regex.MatchCount() == search.matches &&
      regex.SubMatchText(1, 1) == search.firstGroup) {
    return true;
  }
  std::fprintf(stderr, "%s: search %s, %d matches, first group \"%s\"\n", search.name,
               ran ? "ran" : "failed", regex.MatchCount(), regex.SubMatchText(1, 1).c_str());
  return false;
}

}  // namespace
}  // namespace vexa

int main(int argc, char** argv) {
  using namespace vexa;
  const TimedSearch searches[] = {
      {"EntrySearchAndGroups", EntryPattern, EntryLinesPage(kEntries, kPageSize), kEntries,
       testing_support::EntryFields(0).path},
      {"MinifiedPageTitle", TitlePattern, MinifiedAlbumPage(kMinifiedEntries), 1, "Album"},
      {"HostileTitlePage", TitlePattern, Repeated("<h2 class=\" ", kPageSize), 0, ""},
  };
  for (const TimedSearch& search : searches) {
    if (!GivesItsResult(search)) {
      return 1;
    }
    benchmark::RegisterBenchmark(search.name, SearchAndReadGroups, &search)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  const auto medians = bench::RunForMedians(argc, argv);
  for (const TimedSearch& search : searches) {
    if (medians.count(search.name) != 0) {
      std::printf("%s, %d matches on %zu bytes: %.2f ms, %.2f of the %.0f ms target\n", search.name,
                  search.matches, search.page.size(), medians.at(search.name),
                  medians.at(search.name) / kTargetMs, kTargetMs);
    }
  }
  return 0;
}
