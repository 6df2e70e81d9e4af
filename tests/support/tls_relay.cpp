/*
 * Terminates TLS for a plain loopback server. The constructor makes a certificate folder and a TLS
 * context and, only when both succeed, starts AcceptLoop, which gives each connection a Serve
 * thread. Serve completes the TLS handshake, connects a plain socket to the target port and hands
 * both to Relay, which copies bytes in each direction until either side ends. Both sockets of each
 * connection are kept in sockets_ under mutex_, and the destructor passes them, the listener and
 * the threads to StopServing.
 */
#include "tests/support/tls_relay.h"

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "tests/support/loopback.h"
#include "tests/support/tls_test_server.h"

namespace vexa::testing_support {

TlsRelay::TlsRelay(int plainPort) : plainPort_(plainPort) {
  directory_ = MakeCertificateFolder();
  if (directory_.empty()) {
    // Leaving context_ null makes Running false, and no listener or thread is started.
    return;
  }
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr ||
      SSL_CTX_use_certificate_file(context, CertificateFile().c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, (directory_ + "/key.pem").c_str(), SSL_FILETYPE_PEM) !=
          1) {
    SSL_CTX_free(context);
    return;
  }
  context_ = context;
  const Listener listener = ListenOnLoopback(128);
  listener_ = listener.socket;
  port_ = listener.port;
  acceptor_ = std::thread(&TlsRelay::AcceptLoop, this);
}

TlsRelay::~TlsRelay() {
  // Only a relay that started its acceptor has threads and sockets to stop.
  if (context_ != nullptr) {
    stopping_ = true;
    StopServing(listener_, acceptor_, mutex_, sockets_, connections_);
    SSL_CTX_free(context_);
  }
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

std::string TlsRelay::Origin() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TlsRelay::Url(std::string_view path) const {
  return "https://" + Origin() + std::string(path);
}

void TlsRelay::AcceptLoop() {
  while (!stopping_) {
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      // Failed accepts are retried until stopping_ is set.
      continue;
    }
    const std::lock_guard lock(mutex_);
    sockets_.insert(client);
    connections_.emplace_back(&TlsRelay::Serve, this, client);
  }
}

void TlsRelay::Serve(int client) {
  const int plain = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  {
    const std::lock_guard lock(mutex_);
    // The plain socket is listed before connecting, so it is released alongside the client.
    sockets_.insert(plain);
  }
  SSL* tls = SSL_new(context_);
  const sockaddr_in address = LoopbackAddress(plainPort_);
  if (tls != nullptr && SSL_set_fd(tls, client) == 1 && SSL_accept(tls) == 1 &&
      connect(plain, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    Relay(tls, client, plain);
  }
  SSL_free(tls);
  const std::lock_guard lock(mutex_);
  sockets_.erase(plain);
  sockets_.erase(client);
  close(plain);
  close(client);
}

void TlsRelay::Relay(SSL* ssl, int client, int plain) {
  char buffer[16384];
  while (!stopping_) {
    pollfd ends[2] = {{client, POLLIN, 0}, {plain, POLLIN, 0}};
    // Bytes that TLS has read ahead are there without the socket showing them.
    if (SSL_pending(ssl) == 0 && poll(ends, 2, -1) <= 0) {
      return;
    }
    if (SSL_pending(ssl) > 0 || ends[0].revents != 0) {
      const int got = SSL_read(ssl, buffer, sizeof buffer);
      if (got <= 0 || !SendAll(plain, std::string_view(buffer, static_cast<std::size_t>(got)))) {
        return;
      }
    }
    if (ends[1].revents != 0) {
      const ssize_t got = recv(plain, buffer, sizeof buffer, 0);
      // A failed read or TLS write ends the relay, and Serve then closes both sockets.
      if (got <= 0 || SSL_write(ssl, buffer, static_cast<int>(got)) <= 0) {
        return;
      }
    }
  }
}

}  // namespace vexa::testing_support
