// What a page request is composed from: the caller's parameters after the
// address.
#pragma once

#include <cstddef>
#include <optional>
#include <stop_token>

#include "text/text.h"

namespace vexa {

// The twelve optional parameters after the address, and a bound and a
// cancel of the program's own. Pointers are the by-reference parameters: null means
// omitted. The three switches tell omitted (true) from given.
struct HttpRequestOptions {
  // Index into the verb table; outside 0..7 is GET.
  int method = 0;
  // Body for methods other than GET when the byte body is empty.
  Text textBody{};
  // Cookie text to send. Given, even empty, it switches off the process's
  // cookie store; it receives the merged cookies.
  Text* cookies = nullptr;
  // Receives the cookies the response sets.
  Text* receivedCookies = nullptr;
  // The caller's request header text.
  Text headers{};
  // Receives the status line and header lines of the final response.
  Text* receivedHeaders = nullptr;
  // Answer redirects instead of following them.
  bool noRedirect = false;
  // Body bytes for methods other than GET; receives the text body when empty.
  ByteBuffer* byteBody = nullptr;
  // Proxy list ("host:port"); empty is a direct connection.
  Text proxy{};
  // Merge the received cookies into the given ones.
  std::optional<bool> mergeCookies{};
  // Add the default headers that are missing.
  std::optional<bool> completeHeaders{};
  // Rewrite the header names first.
  std::optional<bool> normalizeNames{};
  // Most bytes of body to hold. A longer body is no body: its reading stops
  // soon after the limit and the call returns the empty buffer. Omitted: no
  // limit.
  std::optional<std::size_t> bodyLimit{};
  // Receives whether the final answer's body arrived whole: false when no
  // answer came or its reading failed (a reset, a body shorter than its
  // length, a stall, a pace too slow, the body limit, a stop, a cancel),
  // whatever part of the body the call then returns. A body that the server
  // ends by closing the connection, having announced no length, is whole.
  bool* bodyWhole = nullptr;
  // A stop requested through it ends the call at once, as a stop of the
  // client does, whether it waits for its place at the host or for the
  // answer, and its place goes at once.
  std::stop_token cancel{};
};

}  // namespace vexa
