// The icon's data URL: Base64 checked against the crypto library's decoder, and what "app_icon" answers.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "fakes/services_harness.hpp"
#include "services/icon_data.hpp"

namespace zb {
namespace {

// Checks the Base64 encoder on short known pairs and on a long input decoded back by OpenSSL, then
// the "app_icon" command, which wraps a PNG from the icon source in a data URL. The command trims
// and checks the name before it asks the source. The fake source records the names it is asked
// for, which tells a refused name from an icon that wasn't found.
TEST(Base64, Rfc4648VectorsAndBothHighCharacters) {
  // FB FF BF splits into the six-bit values 62, 63, 62, 63, so it yields both "+" and "/". The
  // zero bytes need an explicit length, or the string would end at the first one.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\xbf", 3), "+/+/"},
      {std::string("\0\0", 2), "AAA="}};
  for (const auto& [in, out] : cases) EXPECT_EQ(services::base64_encode(in), out) << in;
}

TEST(Base64, LongInputAcrossChunksDecodesBack) {
  // Longer than one encoding chunk and not a multiple of three: padding only at the very end.
  std::string bytes(3 * 1024 * 1024 + 7, '\0');
  // The shifted index changes the pattern every 512 bytes, so it doesn't simply repeat every 256.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
  const std::string b64 = services::base64_encode(bytes);
  ASSERT_EQ(b64.size(), (bytes.size() + 2) / 3 * 4);
  // One byte is left over after the groups of three, so the text ends in two "="; finding the
  // first at size - 2 rules out padding between chunks.
  EXPECT_EQ(b64.find('='), b64.size() - 2);
  EXPECT_EQ(b64.find('\n'), std::string::npos);

  std::string decoded(b64.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  ASSERT_GT(n, 0);
  decoded.resize(bytes.size());  // EVP_DecodeBlock counts the padding as zero bytes
  EXPECT_EQ(decoded, bytes);
}

// 8 + 4 = 12 bytes, a multiple of three, so the expected URL ends in 16 Base64 characters without
// padding.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR";

TEST(AppIconCommand, AnswersThePngAsADataUrl) {
  fakes::ServicesHarness h;
  h.icons.icons["calc.exe"] = kPng;
  const Answer a = h.call("app_icon", {{"appName", "  calc.exe "}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a.value(), "data:image/png;base64,iVBORw0KGgpJSERS");
  EXPECT_EQ(h.icons.asked, std::vector<std::string>{"calc.exe"});
}

TEST(AppIconCommand, AnyValidNameMayAskEvenOutsideTheAllowList) {
  fakes::ServicesHarness h;
  h.icons.icons["regedit.exe"] = kPng;
  EXPECT_TRUE(h.call("app_icon", {{"appName", "regedit.exe"}}).ok());
}

TEST(AppIconCommand, RefusalsAndFailures) {
  struct Case {
    const char* app_name;
    const char* error;
    bool source_asked;
  };
  const Case cases[] = {
      {"a'b.exe", "application invalide", false},
      {"C:\\x.exe", "application invalide", false},
      {"bin/sh", "application invalide", false},
      {"", "application invalide", false},
      {"nowhere.exe", "icône introuvable", true},
      {"empty.exe", "icône introuvable", true},
      {"locked.exe", "Permission denied (os error 13)", true},
  };
  for (const Case& c : cases) {
    fakes::ServicesHarness h;
    // An icon without bytes must count as not found, not give a data URL with nothing in it.
    h.icons.icons["empty.exe"] = "";
    // The fake has no icon under this name and answers with this text, which must come through
    // unchanged.
    if (std::string(c.app_name) == "locked.exe") h.icons.missing = "Permission denied (os error 13)";
    const Answer a = h.call("app_icon", {{"appName", c.app_name}});
    ASSERT_FALSE(a.ok()) << c.app_name;
    EXPECT_EQ(a.error(), c.error) << c.app_name;
    EXPECT_EQ(h.icons.asked.empty(), !c.source_asked) << c.app_name;
  }
}

}  // namespace
}  // namespace zb
