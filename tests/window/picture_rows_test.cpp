#include "window/picture_rows.h"

#include <gtest/gtest.h>

#include <stop_token>

namespace vexa {
namespace {

TEST(PictureRowsTest, AClearStopsTheEndsOfTheListingAndTheRowsItTakesAway) {
  PictureRows rows;
  const ListingId first = rows.Clear();
  rows.Append({{"a1", "a", "1", "1"}});
  const RowId row = rows.AllListed().at(0).id;
  const std::stop_token listingEnd = rows.ListingEnd(first);
  const std::stop_token rowEnd = rows.RowEnd(row);
  EXPECT_FALSE(listingEnd.stop_requested());
  EXPECT_FALSE(rowEnd.stop_requested());

  const ListingId second = rows.Clear();
  rows.Append({{"b1", "b", "1", "1"}});
  EXPECT_TRUE(listingEnd.stop_requested());
  EXPECT_TRUE(rowEnd.stop_requested());
  // Asked for after the clear, they have ended already.
  EXPECT_TRUE(rows.ListingEnd(first).stop_requested());
  EXPECT_TRUE(rows.RowEnd(row).stop_requested());
  EXPECT_TRUE(rows.ListingEnd(ListingId{}).stop_requested());
  // The new listing and its row go on.
  EXPECT_FALSE(rows.ListingEnd(second).stop_requested());
  EXPECT_FALSE(rows.RowEnd(rows.AllListed().at(0).id).stop_requested());
}

}  // namespace
}  // namespace vexa
