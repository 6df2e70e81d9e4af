// A TLS front for a plain server of a test's own: it accepts TLS on a
// loopback port, with a certificate made for the occasion that no authority
// signed, and relays each connection's bytes both ways to and from the plain
// server. It serves as an https server whose answers the plain server
// scripts, or as an https proxy when the plain server answers as a proxy.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// OpenSSL's context and connection, whose header stays out of this one.
struct ssl_ctx_st;
struct ssl_st;

namespace vexa::testing_support {

class TlsRelay {
 public:
  // Relays to the plain server at 127.0.0.1:`plainPort`.
  explicit TlsRelay(int plainPort);
  ~TlsRelay();  // ends every connection, and removes the certificate
  TlsRelay(const TlsRelay&) = delete;
  TlsRelay& operator=(const TlsRelay&) = delete;

  // False when the certificate or the TLS context could not be made.
  bool Running() const { return context_ != nullptr; }
  int Port() const { return port_; }
  std::string Origin() const;                    // "127.0.0.1:port"
  std::string Url(std::string_view path) const;  // "https://127.0.0.1:port" + path
  // The relay's certificate in PEM, valid for 127.0.0.1: a CA bundle that
  // makes the relay trusted. It lasts as long as the relay.
  std::string CertificateFile() const { return directory_ + "/cert.pem"; }

 private:
  void AcceptLoop();
  void Serve(int client);
  // Copies bytes both ways, through TLS on the client's side, until either
  // side ends.
  void Relay(ssl_st* tls, int client, int plain);

  const int plainPort_;
  std::string directory_;
  ssl_ctx_st* context_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::set<int> sockets_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace vexa::testing_support
