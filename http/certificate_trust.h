// The certificate trust that the front ends settle at the program's start:
// what the environment asks for, and what the user is told about it.
#pragma once

#include <string>
#include <vector>

#include "http/trust/http_trust.h"

namespace vexa {

// The trust the environment asks for, and the lines the program owes the
// user about it.
struct TrustChoice {
  HttpTrust trust;
  // For standard error, each without the program's name; none when there
  // is nothing to say.
  std::vector<std::string> notes;
};

// A getenv-like lookup: the variable's value, or null when it is not set.
using EnvironmentLookup = const char* (*)(const char* name);

// The bundle is CURL_CA_BUNDLE, else SSL_CERT_FILE (an empty value counts as
// unset). VEXA_INSECURE=1, exactly, turns the checks off, with a note that
// says so; "0" or an empty value leave them on quietly; any other value
// leaves them on too, with a note saying so, since a user who wrote "true"
// or "yes" must not believe the checks are off. While the checks are on, a
// bundle that is missing, cannot be read or is empty gets a note naming its
// variable: every https request then fails, and nothing else would say why.
TrustChoice TrustFromEnvironment(EnvironmentLookup lookup);

// The same from the process's own environment, for the program's start.
TrustChoice TrustFromProcessEnvironment();

// The note for checks turned off because of `reason` ("VEXA_INSECURE=1").
std::string UncheckedNote(const std::string& reason);

// The note for a bundle, named by the environment's `variable`, that cannot
// be read.
std::string BundleNote(const std::string& variable, const std::string& bundle);

}  // namespace vexa
