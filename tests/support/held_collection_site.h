// Two sites for the tests of a query that overtakes a collection: a user
// page whose albums answer only once the test lets them, so that a test can
// start a later query while the collection still lists, and the later
// query's site.
#pragma once

#include <cstddef>
#include <future>
#include <mutex>
#include <string>
#include <string_view>

#include "tests/support/test_http_server.h"

namespace vexa::testing_support {

class HeldCollectionSite {
 public:
  // /users/1 links the albums /works/1 to /works/`albums`. Album N holds
  // `pictures` entries titled "heldN-1" and on, which only the second entry
  // pattern reads; its page sends its first byte at once and the rest once
  // released. /works/new, on the same host, is the later site's album,
  // answered at once.
  HeldCollectionSite(int albums, int pictures);

  std::string Url(std::string_view path) const { return server_.Url(path); }
  std::string Origin() const { return server_.Origin(); }
  // Held album pages asked for so far.
  std::size_t AlbumRequests() const;
  // Lets every album page, held or still to come, answer in full.
  void Release();

 private:
  ScriptedReply Answer(const RecordedRequest& request) const;

  const int albums_;
  const int pictures_;
  std::promise<void> release_;
  const std::shared_future<void> released_;
  std::once_flag releasedOnce_;
  // Last, so that it stops before what its answers use goes.
  TestHttpServer server_;
};

// The site of the later query, on a server of its own, so that its pages do
// not wait for the held ones' connections: /works/new holds kPictures entries
// titled "new1" and on, which the first entry pattern reads, and /users/2
// links it.
class LaterSite {
 public:
  static constexpr int kPictures = 3;

  LaterSite();

  std::string Url(std::string_view path) const { return server_.Url(path); }
  // Pages asked for so far.
  std::size_t Requests() const { return server_.Requests().size(); }

 private:
  TestHttpServer server_;
};

}  // namespace vexa::testing_support
