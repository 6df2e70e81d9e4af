#include "download/name_claims.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "download/picture_path.h"

namespace vexa {

Text RowNumberName(int rowNumber) { return std::to_string(rowNumber); }

std::vector<Text> ClaimNames(std::span<const ListedRow> rows) {
  // Each row's number as the file system compares names, with the row it
  // numbers, so that no title lands on the file of another row's number.
  std::unordered_map<std::string, std::size_t> numbers;
  numbers.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (std::optional<std::string> key =
            ComparableBaseName(RowNumberName(static_cast<int>(i + 1)))) {
      numbers.emplace(std::move(*key), i);
    }
  }
  const auto anotherRowsNumber = [&](const std::string& key, std::size_t row) {
    const auto number = numbers.find(key);
    return number != numbers.end() && number->second != row;
  };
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
    if (claimed.contains(*key) || anotherRowsNumber(*key, i)) {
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
