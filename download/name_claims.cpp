#include "download/name_claims.h"

#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "download/picture_path.h"

namespace vexa {
namespace {

// Whether `title`, whose name compares as `key`, names the file of a row
// number of a list of `rowCount` rows other than `row`'s (0-based).
bool IsAnotherRowsNumber(const Text& title, const std::string& key, std::size_t row,
                         std::size_t rowCount) {
  // A row number's name is its digits, which neither case nor separators
  // change, so only a title of digits alone can name its file.
  std::size_t number = 0;
  const char* const end = title.data() + title.size();
  const auto [last, error] = std::from_chars(title.data(), end, number);
  return error == std::errc() && last == end && number >= 1 && number <= rowCount &&
         number != row + 1 && ComparableBaseName(RowNumberName(static_cast<int>(number))) == key;
}

}  // namespace

Text RowNumberName(int rowNumber) { return std::to_string(rowNumber); }

std::vector<Text> ClaimNames(std::span<const ListedRow> rows) {
  // Every title as it is listed, so that no numbered name takes the title
  // of a later row.
  std::unordered_set<std::string> titles;
  // Each row's title as the file system compares it, worked out once.
  std::vector<std::optional<std::string>> keys;
  keys.reserve(rows.size());
  for (const ListedRow& row : rows) {
    keys.push_back(ComparableBaseName(row.cells.title));
    if (keys.back()) {
      titles.insert(*keys.back());
    }
  }
  std::unordered_set<std::string> claimed;
  // The name given to a title and address, which a later row with both shares.
  std::map<std::pair<std::string, Text>, Text> given;
  // By title: the number its next numbered name tries first.
  std::unordered_map<std::string, int> nextNumber;
  std::vector<Text> names;
  names.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ListedRow& row = rows[i];
    const Text& title = row.cells.title;
    const std::optional<std::string>& key = keys[i];
    if (!key) {
      names.push_back(title);
      continue;
    }
    const auto shared = given.find({*key, row.cells.address});
    if (shared != given.end()) {
      names.push_back(shared->second);
      continue;
    }
    Text name = title;
    std::optional<std::string> nameKey = key;
    // "<title> (n)" is never a row's number, so only the title itself
    // needs that check.
    if (claimed.contains(*key) || IsAnotherRowsNumber(title, *key, i, rows.size())) {
      int& number = nextNumber.try_emplace(*key, 2).first->second;
      do {
        name = title + " (" + std::to_string(number++) + ")";
        nameKey = ComparableBaseName(name);
      } while (nameKey && (titles.contains(*nameKey) || claimed.contains(*nameKey)));
    }
    if (nameKey) {
      claimed.insert(*nameKey);
    }
    given.emplace(std::pair{*key, row.cells.address}, name);
    names.push_back(std::move(name));
  }
  return names;
}

NameClaims::NameClaims(std::span<const ListedRow> rows) {
  std::vector<Text> names = ClaimNames(rows);
  claims_.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    claims_.emplace(rows[i].id.value, Claim{rows[i].cells.title, std::move(names[i])});
  }
}

Text NameClaims::BaseNameOf(RowId row, const Text& title) const {
  const auto claim = claims_.find(row.value);
  return claim != claims_.end() && claim->second.title == title ? claim->second.name : title;
}

}  // namespace vexa
