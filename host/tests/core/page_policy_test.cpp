// The content security policy our pages are served with, and the inline-script digests the
// build feeds it.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assets.hpp"
#include "config.hpp"

namespace zb {
namespace {

// Directive name -> its sources, in order.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> out;
  std::stringstream all(policy);
  std::string directive;
  while (std::getline(all, directive, ';')) {
    std::stringstream words(directive);
    std::string name, source;
    words >> name;
    EXPECT_FALSE(out.count(name)) << "repeated directive " << name;
    auto& sources = out[name];
    while (words >> source) sources.push_back(source);
  }
  return out;
}

TEST(PagePolicy, AllowsOnlyWhatThePagesUse) {
  const std::string_view inline_sources[] = {"'sha256-AAAA'", "'sha256-BBBB'"};
  const auto d = directives(page_content_security_policy(inline_sources));
  using V = std::vector<std::string>;
  struct Case {
    const char* directive;
    V sources;
  };
  const Case cases[] = {
      {"default-src", V{"'none'"}},
      // Our own files only (any script file the pages load), and the pages' own inline scripts
      // by digest: no 'unsafe-inline', no 'unsafe-eval'.
      {"script-src", V{"'self'", "'sha256-AAAA'", "'sha256-BBBB'"}},
      // Site icons come from the host, at our own address; the weather's second source is asked
      // by the host too: no page request leaves the machine.
      {"img-src", V{"'self'", "data:"}},
      {"connect-src", V{"'self'"}},
      {"frame-src", V{"'none'"}},
      {"child-src", V{"'none'"}},
      {"worker-src", V{"'none'"}},
      {"object-src", V{"'none'"}},
      {"base-uri", V{"'self'"}},
      {"form-action", V{"'none'"}},
      {"frame-ancestors", V{"'none'"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(d.count(c.directive)) << c.directive;
    EXPECT_EQ(d.at(c.directive), c.sources) << c.directive;
  }
}

TEST(PagePolicy, EmbeddedInlineDigestsAreThoseOfTheSplashScript) {
  std::ifstream in(std::string(ZB_SOURCE_DIR) + "/src/splash.html", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string html = ss.str();
  const std::size_t open = html.find("<script>") + 8;
  const std::string script = html.substr(open, html.find("</script>", open) - open);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, digest, sizeof digest);

  // The splash page carries one inline script; the bar page none.
  const auto sources = inline_script_policy_sources();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0], "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'");
}

}  // namespace
}  // namespace zb
