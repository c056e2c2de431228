// Which names the site icons' services may be asked about, with the system's Public Suffix List.
#include "linux/system/public_names.hpp"

#include <gtest/gtest.h>

namespace zb::linux_platform {
namespace {

TEST(PublicSiteName, OnlyNamesUnderAPublicSuffixWithALabelOfTheirOwn) {
  struct Row {
    const char* host;
    bool public_site;
  };
  const Row rows[] = {
      {"example.com", true},
      {"www.google.com", true},
      {"www.bbc.co.uk", true},
      {"someone.github.io", true},  // a suffix of the list's private part is still a public site
      {"xn--bcher-kva.de", true},
      // Machines of the person's own network, and the special-use names.
      {"nas.local", false},
      {"gitlab.internal.corp", false},
      {"router.lan", false},
      {"printer.home.arpa", false},
      {"x.localhost", false},
      {"localhost", false},
      {"build.internal", false},
      {"box.home", false},
      {"web.test", false},
      {"x.example", false},
      {"x.invalid", false},
      {"hidden.onion", false},
      {"1.0.0.127.in-addr.arpa", false},
      {"files.intranet", false},
      // A top-level name the list does not know is no public one.
      {"wiki.mycompany", false},
      // A public suffix alone is no site.
      {"co.uk", false},
      {"github.io", false},
      {"com", false},
      {"", false},
  };
  for (const Row& row : rows) EXPECT_EQ(is_public_site_name(row.host), row.public_site) << row.host;
}

}  // namespace
}  // namespace zb::linux_platform
