// Writes the sample site for a page host: vexa-sample-site DIRECTORY PAGE_HOST
#include <QCoreApplication>

#include <cstdio>

#include "sample/sample_site.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vexa-sample-site DIRECTORY PAGE_HOST (e.g. http://127.0.0.1:18470)\n",
               stderr);
    return 2;
  }
  // Image format plugins are found through the application.
  QCoreApplication application(argc, argv);
  if (const auto failure = vexa::sample::WriteSampleSite(argv[1], argv[2])) {
    std::fprintf(stderr, "vexa-sample-site: %s\n", failure->c_str());
    return 1;
  }
  return 0;
}
