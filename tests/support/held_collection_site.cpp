/*
 * Serves a user page linking numbered albums whose pages stall after one byte until Release, along
 * with the later query's album. LaterSite serves that album, and a user page linking it, from a
 * server of its own. Every held reply waits on the one future that Release fulfils.
 */
#include "tests/support/held_collection_site.h"

#include <vector>

#include "sample/site_pages.h"

namespace vexa::testing_support {
namespace {

// The album of a later query: LaterSite::kPictures entries titled "new1" and
// on, which the first entry pattern reads.
std::string LaterAlbumPage() {
  return sample::AlbumPage("album new", sample::NumberedEntries("new", LaterSite::kPictures));
}

}  // namespace

// Members are built in declaration order, so released_ exists before server_ starts answering.
HeldCollectionSite::HeldCollectionSite(int albums, int pictures)
    : albums_(albums),
      pictures_(pictures),
      released_(release_.get_future().share()),
      server_([this](const RecordedRequest& request) { return Answer(request); }) {}

ScriptedReply HeldCollectionSite::Answer(const RecordedRequest& request) const {
  const std::string target = request.Target();
  if (target == "/users/1") {
    std::vector<std::string> links;
    for (int album = 1; album <= albums_; ++album) {
      links.push_back(server_.Url("/works/" + std::to_string(album)));
    }
    return Reply("HTTP/1.1 200 OK", sample::UserPage("held", links));
  }
  if (target == "/works/new") {
    return Reply("HTTP/1.1 200 OK", LaterAlbumPage());
  }
  // "/works/2" gives "held2", whose album is titled "album held2-".
  const std::string name = "held" + target.substr(target.rfind('/') + 1);
  ScriptedReply reply =
      Reply("HTTP/1.1 200 OK", sample::AlbumPage("album " + name + "-",
                                                 sample::NumberedEntries(name, pictures_),
                                                 /*withTextMembers=*/true));
  reply.end = BodyEnd::Hold;
  reply.sentBytes = 1;
  reply.resume = released_;
  return reply;
}

std::size_t HeldCollectionSite::AlbumRequests() const {
  std::size_t count = 0;
  for (const RecordedRequest& request : server_.Requests()) {
    // "/works/new" is answered at once, so it is not counted.
    count += request.Target().starts_with("/works/") && request.Target() != "/works/new" ? 1 : 0;
  }
  return count;
}

void HeldCollectionSite::Release() {
  // call_once lets Release be called again; setting a promise's value twice would throw.
  std::call_once(releasedOnce_, [this] { release_.set_value(); });
}

LaterSite::LaterSite()
    : server_([this](const RecordedRequest& request) {
        // server_ is only read here when a request arrives, which is after construction has
        // finished.
        return request.Target() == "/users/2"
                   ? Reply("HTTP/1.1 200 OK", sample::UserPage("later", {server_.Url("/works/new")}))
                   : Reply("HTTP/1.1 200 OK", LaterAlbumPage());
      }) {}

}  // namespace vexa::testing_support
