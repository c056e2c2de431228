// Site icons fetched by the host: which host names it fetches for, what it takes for an image,
// the order of the services, what it keeps on disk and how often it goes out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "fakes/fake_config_files.hpp"
#include "fakes/fake_services.hpp"
#include "services/favicons.hpp"

namespace zb {
namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
// The explicit length is needed because the bytes begin with a zero; read as a plain C string this
// would be empty. The trailing "rest" is no real image data, so these samples count as images by
// their first bytes alone.
const std::string kIco = std::string("\0\0\1\0", 4) + "rest";
constexpr const char* kDir = "/home/u/.cache/com.zibrel.toolbar/favicons";

TEST(FaviconHost, OnlyPublicHostNames) {
  struct Case {
    std::string raw;
    std::optional<std::string> host;  // nothing: refused
  };
  // Upper case is folded, not refused. A part between dots may have 63 characters but not 64. An
  // international name passes in its `xn--` form and is refused as raw UTF-8. Ports, user names,
  // paths and IP addresses are refused outright rather than cut down to a host name.
  const Case cases[] = {
      {"example.com", "example.com"},
      {"WWW.Example.COM", "www.example.com"},
      {"a-b.c-d.example", "a-b.c-d.example"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"localhost", std::nullopt},
      {"127.0.0.1", std::nullopt},
      {"10.0.0.1", std::nullopt},
      {"[::1]", std::nullopt},
      {"example.com:8080", std::nullopt},
      {"user@example.com", std::nullopt},
      {"example.com/evil", std::nullopt},
      {"../../etc/passwd", std::nullopt},
      {".example.com", std::nullopt},
      {"example..com", std::nullopt},
      {"example.com.", std::nullopt},
      {"-a.example", std::nullopt},
      {"a-.example", std::nullopt},
      {"b\xC3\xBC" "cher.example", std::nullopt},
      {"", std::nullopt},
      {std::string(64, 'a') + ".example", std::nullopt},
      {std::string(63, 'a') + ".example", std::string(63, 'a') + ".example"},
      {std::string(250, 'a') + ".example", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> host = services::favicon_host(c.raw);
    EXPECT_EQ(host, c.host) << c.raw;
  }
}

TEST(FaviconImage, KnownImageFormsOnly) {
  EXPECT_EQ(services::image_mime(kPng), "image/png");
  EXPECT_EQ(services::image_mime(kIco), "image/x-icon");
  EXPECT_EQ(services::image_mime("GIF89a..."), "image/gif");
  EXPECT_EQ(services::image_mime("\xFF\xD8\xFF\xE0"), "image/jpeg");
  // The length of 16 keeps the zero bytes of the size field; without it the string would end after
  // five bytes, before the `WEBP` mark.
  EXPECT_EQ(services::image_mime(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)), "image/webp");
  EXPECT_FALSE(services::image_mime("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")) << "markup is not taken";
  EXPECT_FALSE(services::image_mime("<!doctype html>"));
  EXPECT_FALSE(services::image_mime(""));
}

// The store is built from `files` and `state`, so both stay declared above it. Its clock reads
// `now` through `this`, so a harness must not be copied or moved, and time stands still until a
// test advances it. The HTTP fake is shared with `state`, which lets tests set its replies and
// read the requests.
struct Harness {
  std::shared_ptr<fakes::FakeHttpClient> http = std::make_shared<fakes::FakeHttpClient>();
  AppState state{http};
  fakes::FakeConfigFiles files;
  services::FaviconStore store{FaviconSettings{"", kDir, {}}, files, state};
  TokenBucket::Clock::time_point now{};
  Harness() { store.set_clock([this] { return now; }); }
};

TEST(FaviconStore, FetchesFromTheFirstServiceThatAnswersAnImageAndKeepsIt) {
  Harness h;
  h.http->respond = [](const std::string& url) -> Result<HttpResponse> {
    // The first service answers status 200 with a web page, so the status alone cannot decide: the
    // body has to be recognised as an image before the search stops.
    if (url.find("duckduckgo") != std::string::npos) return HttpResponse{200, "<html>not found</html>", std::nullopt};
    return HttpResponse{200, kPng, std::nullopt};
  };
  const Result<services::Favicon> icon = h.store.get("Example.com");
  ASSERT_TRUE(icon.ok()) << icon.error();
  EXPECT_EQ(icon.value().bytes, kPng);
  EXPECT_EQ(icon.value().mime, "image/png");
  // Shows the order of the services, and that `Example.com` was lower-cased before it went into an
  // address. The file name checked below uses the same form.
  EXPECT_EQ(h.http->urls, (std::vector<std::string>{"https://icons.duckduckgo.com/ip3/example.com.ico",
                                                    "https://www.google.com/s2/favicons?sz=64&domain=example.com"}));
  // Runs over both requests, so the time, size and redirect limits hold for the second service as
  // well as the first.
  for (const RequestLimits& l : h.http->limits) {
    EXPECT_EQ(l.timeout_ms, services::kFaviconLimits.timeout_ms);
    EXPECT_EQ(l.max_body_bytes, services::kFaviconLimits.max_body_bytes);
    EXPECT_TRUE(l.https_redirects_only);
  }
  EXPECT_EQ(h.files.files.at(std::string(kDir) + "/example.com"), kPng);

  // Kept: the next start shows it without the network.
  h.http->urls.clear();
  h.http->respond = [](const std::string&) -> Result<HttpResponse> { return make_error("offline"); };
  // A second store over the same files has nothing in memory from the first, so the icon can come
  // only from disk. Requests now fail, and the empty list of addresses shows that none was tried.
  services::FaviconStore next_start{FaviconSettings{"", kDir, {}}, h.files, h.state};
  const Result<services::Favicon> kept = next_start.get("example.com");
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept.value().bytes, kPng);
  EXPECT_TRUE(h.http->urls.empty());
}

TEST(FaviconStore, ARefusedHostReachesNeitherTheNetworkNorTheDisk) {
  Harness h;
  for (const char* host : {"127.0.0.1", "localhost", "../x.example", "a.example/..%2F"}) {
    const Result<services::Favicon> icon = h.store.get(host);
    ASSERT_FALSE(icon.ok()) << host;
    EXPECT_EQ(icon.error(), services::kInvalidFaviconHost) << host;
  }
  EXPECT_TRUE(h.http->urls.empty());
  // No file call at all, not even a read: the host is judged before the store looks for a kept
  // icon, so a name such as `../x.example` never becomes part of a path.
  EXPECT_TRUE(h.files.calls.empty());
}

TEST(FaviconStore, ANameThePlatformDoesNotTakeForAPublicSiteAsksNoOne) {
  Harness h;
  std::vector<std::string> judged;
  FaviconSettings settings{"", kDir, {}};
  // A second check supplied from outside, after the form of the name has passed. The list records
  // what it was asked, and `Router.LAN` arriving as `router.lan` shows that it gets the cleaned
  // name.
  settings.public_name = [&](std::string_view host) {
    judged.emplace_back(host);
    return host == "example.com";
  };
  services::FaviconStore store{settings, h.files, h.state};
  for (const char* host : {"nas.local", "Router.LAN", "printer.home.arpa"}) {
    const Result<services::Favicon> icon = store.get(host);
    ASSERT_FALSE(icon.ok()) << host;
    EXPECT_EQ(icon.error(), services::kInvalidFaviconHost) << host;
  }
  EXPECT_EQ(judged, (std::vector<std::string>{"nas.local", "router.lan", "printer.home.arpa"}))
      << "judged as the well-formed, lower-case name";
  EXPECT_TRUE(h.http->urls.empty());
  EXPECT_TRUE(h.files.calls.empty()) << "nor looked for among the kept icons";
  h.http->respond = [](const std::string&) -> Result<HttpResponse> { return HttpResponse{200, kPng, std::nullopt}; };
  EXPECT_TRUE(store.get("example.com").ok()) << "a public name is still fetched";
}

TEST(FaviconStore, AHostWithoutAnIconIsAskedOnceARun) {
  Harness h;
  h.http->answer = HttpResponse{404, "", std::nullopt};
  EXPECT_EQ(h.store.get("none.example").error(), services::kNoFavicon);
  // Taken after the first attempt, so the test does not depend on how many services were tried.
  // The second call must give the same error without raising the count.
  const std::size_t asked = h.http->urls.size();
  EXPECT_EQ(h.store.get("none.example").error(), services::kNoFavicon);
  EXPECT_EQ(h.http->urls.size(), asked);
  // The missing icon is remembered in the store, not on disk, so a later start may ask again.
  EXPECT_TRUE(h.files.files.empty()) << "nothing kept";
}

TEST(FaviconStore, NewHostsAreFetchedABurstThenOneASecond) {
  Harness h;
  h.http->answer = HttpResponse{200, kIco, std::nullopt};
  // The clock does not move in this loop, so the hosts use up the whole burst and nothing is
  // refilled.
  for (unsigned i = 0; i < services::kFaviconFetchBurst; ++i)
    ASSERT_TRUE(h.store.get("h" + std::to_string(i) + ".example").ok()) << i;
  const std::size_t asked = h.http->urls.size();
  const Result<services::Favicon> refused = h.store.get("one-more.example");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), services::kTooManyFavicons);
  EXPECT_EQ(h.http->urls.size(), asked) << "no request past the budget";
  // `h0.example` was fetched in the loop above, so it is answered even while the budget is empty.
  EXPECT_TRUE(h.store.get("h0.example").ok()) << "a kept icon costs nothing";
  h.now += std::chrono::seconds(1);
  // The host refused a moment ago now succeeds: a refusal for lack of budget is not remembered as
  // a host without an icon.
  EXPECT_TRUE(h.store.get("one-more.example").ok());
}

TEST(FaviconStore, AStandInAddressReplacesBothServices) {
  // The base ends with a slash and the results hold a single one before the path, so the join must
  // not double it. Order, paths and query stay those of the two real services.
  const std::vector<std::string> urls = services::favicon_urls("http://127.0.0.1:9/", "example.com");
  EXPECT_EQ(urls, (std::vector<std::string>{"http://127.0.0.1:9/ip3/example.com.ico",
                                            "http://127.0.0.1:9/s2/favicons?sz=64&domain=example.com"}));
}

}  // namespace
}  // namespace zb
