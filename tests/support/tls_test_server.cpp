/*
 * Runs openssl as a TLS test peer. MakeCertificateFolder creates a temporary folder and has
 * "openssl req" write a self-signed key and certificate into it. Start writes any served files
 * under its root, picks a loopback port, spawns "openssl s_server" with its output discarded, and
 * polls the port until it accepts or ten seconds pass; the destructor terminates the process and
 * removes the folder.
 */
#include "tests/support/tls_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback.h"

// Handed to each spawned program, so it runs with the test's environment.
extern char** environ;

namespace vexa::testing_support {
namespace {

// A loopback port that was free a moment ago.
int FreePort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof address;
  // Binding port 0 lets the system pick a free port, which getsockname then reads back.
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

bool Accepts(int port) {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = LoopbackAddress(port);
  const bool connected =
      connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return connected;
}

// Starts `arguments` in `directory` (empty: the current one) with its output
// discarded; -1 when it cannot start.
pid_t Spawn(std::vector<std::string> arguments, const std::string& directory = {}) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    // argv points into the local copy of arguments, which outlives posix_spawnp.
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Standard input, output and error all go to /dev/null in the child, so openssl neither waits
  // for input nor prints into the test output.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  }
  pid_t child = -1;
  // posix_spawnp looks the program up on PATH.
  if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    child = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

bool RunToEnd(std::vector<std::string> arguments) {
  const pid_t child = Spawn(std::move(arguments));
  int status = 0;
  // True only when the program exited on its own with status 0.
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Writes `files` below `root`, making the folders they need.
bool WriteFiles(const std::string& root, const TlsTestServer::Files& files) {
  for (const auto& [path, bytes] : files) {
    const std::filesystem::path file = std::filesystem::path(root) / path;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    // create_directories errors are ignored here; a missing folder shows up as the failed flush.
    if (!out.flush()) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string MakeCertificateFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vexa-tls-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the folder's name.
  if (mkdtemp(pattern.data()) == nullptr) {
    return {};
  }
  if (!RunToEnd({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                 "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", pattern + "/key.pem", "-out",
                 pattern + "/cert.pem", "-days", "1", "-subj", "/CN=vexa.test", "-addext",
                 "subjectAltName=IP:127.0.0.1"})) {
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return {};
  }
  return pattern;
}

TlsTestServer::TlsTestServer() { Start(nullptr); }

TlsTestServer::TlsTestServer(const Files& files) { Start(&files); }

void TlsTestServer::Start(const Files* files) {
  directory_ = MakeCertificateFolder();
  if (directory_.empty()) {
    return;
  }
  const std::string key = directory_ + "/key.pem";
  const std::string certificate = CertificateFile();
  const std::string root = directory_ + "/root";
  if (files != nullptr && !WriteFiles(root, *files)) {
    // With the files not written, no server is spawned and running_ stays false.
    return;
  }
  port_ = FreePort();
  std::vector<std::string> command = {
      "openssl", "s_server",  "-quiet", "-accept", "127.0.0.1:" + std::to_string(port_),
      "-cert",   certificate, "-key",   key};
  if (files != nullptr) {
    command.insert(command.end(), {"-WWW", "-http_server_binmode"});
  } else {
    command.push_back("-www");
  }
  // With files, the server runs in root, so -WWW looks paths up below it.
  server_ = Spawn(std::move(command), files != nullptr ? root : std::string());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server_ > 0 && !running_ && std::chrono::steady_clock::now() < deadline) {
    running_ = Accepts(port_);
    if (!running_) {
      // Checks every 20 ms until the deadline.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

std::string TlsTestServer::Url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

TlsTestServer::~TlsTestServer() {
  if (server_ > 0) {
    kill(server_, SIGTERM);
    // Reaps the child so it does not stay behind as a zombie.
    waitpid(server_, nullptr, 0);
  }
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

}  // namespace vexa::testing_support
