/*
 * Checks the functions that map app-scheme URIs to files in the asset folder and serve them.
 * asset_path_for accepts only the app host with a plain, decoded relative path and joins that path
 * to the root. is_app_page recognises the index page. read_asset returns the file's bytes with a
 * MIME type chosen by extension, and refuses missing files, folders and links that lead out of the
 * folder. content_security_policy builds the page's policy from a list of script hashes. The
 * AssetFolder fixture builds a temporary tree per process, with one file outside the root that a
 * link inside it points to.
 */
#include "framework/host/webkit/app_scheme.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

namespace webkit = framework::host::webkit;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(AppScheme, UriNamesAFileInsideTheAssetFolderOrNothing) {
  struct Case {
    std::string uri;
    std::optional<std::string> file; // relative to the root
  };
  // Scheme and host match regardless of case, an empty path means index.html, and the query and
  // fragment are dropped. Encoded dot segments are refused just as a plain .. is, and an encoded
  // slash or NUL byte is refused outright. Empty segments, a trailing slash, user info, a port,
  // another host or another scheme are also refused.
  const Case cases[] = {
      {"trelm://app/index.html", "index.html"},
      {"trelm://app/", "index.html"},
      {"trelm://app", "index.html"},
      {"TRELM://APP/index.html", "index.html"},
      {"trelm://app/styling/trelm.css?v=2#top", "styling/trelm.css"},
      {"trelm://app/a%20b.js", "a b.js"},
      {"trelm://app/../secret", std::nullopt},
      {"trelm://app/x/%2E%2E/%2E%2E/etc/passwd", std::nullopt},
      {"trelm://app/a%2Fb.js", std::nullopt},
      {"trelm://app/a%00.js", std::nullopt},
      {"trelm://app//index.html", std::nullopt},
      {"trelm://app/dir/", std::nullopt},
      {"trelm://other/index.html", std::nullopt},
      {"trelm://user@app/index.html", std::nullopt},
      {"trelm://app:80/index.html", std::nullopt},
      {"https://app/index.html", std::nullopt},
      {"not a uri", std::nullopt},
  };
  const fs::path root = "/opt/trelm/assets";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto file = webkit::asset_path_for(c.uri, root);
    if (c.file) {
      ASSERT_TRUE(file.has_value());
      // The result is the root joined with the decoded path, for example the root plus "a b.js"
      // for a%20b.js.
      EXPECT_EQ(*file, root / *c.file);
    } else {
      EXPECT_EQ(file, std::nullopt);
    }
  }
}

TEST(AppScheme, AppPageIsTheIndexWithAtMostAFragment) {
  EXPECT_TRUE(webkit::is_app_page("trelm://app/index.html"));
  EXPECT_TRUE(webkit::is_app_page("trelm://app/index.html#section"));
  // A query makes a URI no longer the app page, whereas a fragment does not.
  EXPECT_FALSE(webkit::is_app_page("trelm://app/index.html?reload=1"));
  EXPECT_FALSE(webkit::is_app_page("trelm://app/other.html"));
  EXPECT_FALSE(webkit::is_app_page("trelm://evil/index.html"));
  EXPECT_FALSE(webkit::is_app_page("https://example.org/index.html"));
  EXPECT_FALSE(webkit::is_app_page(""));
}

class AssetFolder : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time from sharing one
    // folder.
    base_ = fs::temp_directory_path() / ("trelm-assets-" + std::to_string(::getpid()));
    fs::create_directories(base_ / "assets" / "styling");
    write(base_ / "assets" / "index.html", "<!doctype html>");
    write(base_ / "assets" / "styling" / "trelm.css", "body{}");
    write(base_ / "outside.txt", "secret");
    // link.txt lies inside the root but points at outside.txt, so read_asset is checked against
    // where the link resolves, not only against its path.
    fs::create_symlink(base_ / "outside.txt", base_ / "assets" / "link.txt");
  }
  void TearDown() override { fs::remove_all(base_); }

  static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
  fs::path root() const { return base_ / "assets"; }

private:
  fs::path base_;
};

TEST_F(AssetFolder, ServesFilesWithTheirTypes) {
  auto page = webkit::read_asset("trelm://app/index.html", root());
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(std::string(page->bytes.begin(), page->bytes.end()), "<!doctype html>");
  EXPECT_EQ(page->mime_type, "text/html; charset=utf-8");

  auto sheet = webkit::read_asset("trelm://app/styling/trelm.css", root());
  ASSERT_TRUE(sheet.ok()) << sheet.error();
  EXPECT_EQ(sheet->mime_type, "text/css; charset=utf-8");
}

TEST_F(AssetFolder, RefusesMissingFilesFoldersAndLinksLeavingTheFolder) {
  for (const char* uri : {"trelm://app/missing.js", "trelm://app/styling", "trelm://app/link.txt",
                          "trelm://app/../outside.txt"}) {
    SCOPED_TRACE(uri);
    auto asset = webkit::read_asset(uri, root());
    ASSERT_FALSE(asset.ok());
    // Each refusal's message names the requested URI.
    EXPECT_THAT(asset.error(), HasSubstr(uri));
  }
}

TEST(AppScheme, MimeTypesByExtension) {
  EXPECT_EQ(webkit::mime_type_for("interpreter.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(webkit::mime_type_for("ICON.SVG"), "image/svg+xml");
  EXPECT_EQ(webkit::mime_type_for("data.bin"), "application/octet-stream");
  // Extension matching ignores case, and unknown extensions or names without one fall back to
  // application/octet-stream.
  EXPECT_EQ(webkit::mime_type_for("Makefile"), "application/octet-stream");
}

TEST(ContentSecurityPolicy, HashesTrustedScriptsAndLimitsEverythingToTheAppScheme) {
  // The example hash of the CSP standard.
  EXPECT_EQ(webkit::script_sha256("alert('Hello, world.');"),
            "qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng=");

  const std::string policy =
      webkit::content_security_policy({"qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng="});
  EXPECT_THAT(policy, HasSubstr("default-src 'none'"));
  EXPECT_THAT(
      policy,
      HasSubstr("script-src trelm: 'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng=';"));
  EXPECT_THAT(policy, HasSubstr("img-src trelm: data:;"));
  EXPECT_THAT(policy, HasSubstr("style-src trelm:;"));
  EXPECT_THAT(policy, HasSubstr("style-src-attr 'unsafe-inline'"));
  EXPECT_THAT(policy, ::testing::Not(HasSubstr("unsafe-eval")));
  // With no hashes, script-src allows only the app scheme.
  EXPECT_THAT(webkit::content_security_policy({}), HasSubstr("script-src trelm:;"));
}

} // namespace
