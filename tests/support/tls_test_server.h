// "openssl s_server" on a loopback port, with a self-signed certificate made
// for the occasion: a real TLS peer whose certificate no authority signed,
// unless a test trusts the certificate itself as its authority.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>

namespace vexa::testing_support {

// A new folder holding key.pem and a self-signed certificate for 127.0.0.1
// made with that key, cert.pem; empty when either could not be made.
std::string MakeCertificateFolder();

class TlsTestServer {
 public:
  // Files by their path below the server's root ("works/1"), bytes as they are.
  using Files = std::map<std::string, std::string>;

  // Makes the certificate, starts the server, waits until it accepts. It
  // answers every request with a status page (s_server -www).
  TlsTestServer();
  // The same, but it answers "GET /PATH" with the file at PATH, over HTTP/1.0
  // and as text/plain, and the connection then ends (s_server -WWW).
  explicit TlsTestServer(const Files& files);
  ~TlsTestServer();  // stops the server and removes the certificate and files
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  // False when the openssl command could not be run or the server never accepted.
  bool Running() const { return running_; }
  int Port() const { return port_; }
  // "https://127.0.0.1:PORT" and `path`.
  std::string Url(std::string_view path) const;
  // The server's certificate in PEM, valid for 127.0.0.1: a CA bundle that
  // makes the server trusted. It lasts as long as the server.
  std::string CertificateFile() const { return directory_ + "/cert.pem"; }

 private:
  // Files to serve with -WWW; null: the status page.
  void Start(const Files* files);

  std::string directory_;
  pid_t server_ = -1;
  int port_ = 0;
  bool running_ = false;
};

}  // namespace vexa::testing_support
