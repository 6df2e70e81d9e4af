// The file names of one press of the download button. Rows are named by
// their titles or their numbers, and different pictures can share a name
// (two albums both called 无题, album "a" picture 11 and album "a1" picture
// 1, or album "1" picture 1 and row 11), so names are claimed row by row and
// no row's picture replaces another's.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "text/text.h"
#include "window/window_operations.h"

namespace vexa {

// The base name of row `rowNumber` (1-based, its place in the list at the
// press) when files are named by row number.
Text RowNumberName(int rowNumber);

// The base name of each of `rows`, in their order, when it is named by its
// title. Whether a row is named by title or by number is known only when its
// picture arrives, so the rows' numbers are claimed too: a title that is
// another row's number, or that an earlier row with another address has
// claimed, is saved as "<title> (2)", "(3)" and so on, the first number
// whose name no other row of the list has taken, plain or numbered. Rows
// with one address and one title share a name, and so one file. Names are
// compared as ComparableBaseName compares them; a title the file system
// refuses, or an empty one, claims nothing and is given as it is. The same
// rows always give the same names.
std::vector<Text> ClaimNames(std::span<const ListedRow> rows);

// The names claimed for the rows of one press, reached by each row's identity.
class NameClaims {
 public:
  NameClaims() = default;
  explicit NameClaims(std::span<const ListedRow> rows);

  // The base name for the picture of `row`, whose title now reads `title`:
  // the name claimed at the press while the title is still the one listed
  // then. A title changed since, or a row the press did not list, names its
  // file as it stands.
  Text BaseNameOf(RowId row, const Text& title) const;

 private:
  struct Claim {
    Text title;  // as listed at the press
    Text name;
  };
  std::unordered_map<std::uint64_t, Claim> claims_;  // by row identity
};

}  // namespace vexa
