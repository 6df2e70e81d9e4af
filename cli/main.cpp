// vexa-cli: the album and collection queries and the download from a
// terminal, on the same workers as the window.
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_run.h"
#include "cli/console_system.h"
#include "download/file_system.h"
#include "gallery/site_addresses.h"
#include "http/certificate_trust.h"
#include "http/http_client.h"

namespace {

// Settles what https trusts, before any transfer, and says so when the
// checks are off or the bundle cannot serve.
void SettleHttpTrust(const vexa::ConsoleOptions& options) {
  vexa::TrustChoice choice = vexa::TrustFromProcessEnvironment();
  if (options.insecure) {
    choice.trust.checkCertificates = false;
    choice.notes = {vexa::UncheckedNote("--insecure")};
  }
  vexa::SetHttpTrust(choice.trust);
  for (const std::string& note : choice.notes) {
    std::cerr << "vexa-cli: " << note << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  vexa::PrepareConsole();
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const vexa::CommandLine line = vexa::ParseCommandLine(arguments, vexa::PictureBaseAddress);
  return std::visit(
      [](const auto& request) {
        using Request = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<Request, vexa::HelpRequest>) {
          std::cout << vexa::UsageText(vexa::PictureBaseAddress);
          return vexa::kExitDone;
        } else if constexpr (std::is_same_v<Request, vexa::VersionRequest>) {
          std::cout << "vexa-cli " VEXA_VERSION "\n";
          return vexa::kExitDone;
        } else if constexpr (std::is_same_v<Request, vexa::UsageError>) {
          std::cerr << "vexa-cli: " << request.reason << "\n\n"
                    << vexa::UsageText(vexa::PictureBaseAddress);
          return vexa::kExitUsageOrNoRows;
        } else {
          vexa::RaiseOpenFileLimit();
          // Before any other thread, the HTTP client's own included, so that
          // every thread leaves the signals to the one that waits for them.
          const vexa::InterruptSignals interrupt = vexa::InterruptSignals::Catch([] {
            // No partial file outlives a program that could not end in time.
            vexa::StopHttpClient();
            vexa::StopWritingFiles();
          });
          vexa::InitHttpClient();
          SettleHttpTrust(request);
          try {
            return vexa::RunConsole(request, interrupt);
          } catch (const std::exception& failure) {
            std::cerr << "vexa-cli: " << failure.what() << "\n";
            return vexa::kExitFailed;
          }
        }
      },
      line);
}
