/*
 * Maps URIs of the app scheme onto files under an asset folder, serves those files and builds the
 * page's Content-Security-Policy. A URI is accepted only with the app scheme and the host "app",
 * and only without user info or a port. Its path segments are joined onto the root one by one.
 * read_asset then resolves real paths, so that links cannot lead outside the root. script_sha256
 * produces the base64 SHA-256 form that content_security_policy lists as allowed inline scripts.
 */
#include "framework/host/webkit/app_scheme.hpp"

#include <algorithm>
#include <array>
#include <boost/url/parse.hpp>
#include <cctype>
#include <fstream>
#include <iterator>
#include <openssl/evp.h>
#include <system_error>

namespace framework::host::webkit {
namespace {

constexpr std::string_view kAppHost = "app";
constexpr std::string_view kAppPagePath = "/index.html";

// Compares byte by byte after tolower, so strings of different length never match. The cast to
// unsigned char keeps bytes above 127 out of tolower's negative range.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The scheme and host match regardless of case; any port or user info rejects the URI.
std::optional<boost::urls::url_view> parse_app_uri(std::string_view uri) {
  auto parsed = boost::urls::parse_uri(uri);
  if (!parsed || !equals_ignoring_case(parsed->scheme(), kAppScheme) ||
      !equals_ignoring_case(parsed->encoded_host(), kAppHost) || parsed->has_userinfo() ||
      parsed->has_port()) {
    return std::nullopt;
  }
  return *parsed;
}

// Rejects empty segments (as from a//b), the dot segments and any segment holding a slash or a
// NUL. segments() yields decoded segments, so an encoded %2F or %00 arrives here as a real slash
// or NUL. The set is built with length 2 so that the NUL is searched for instead of ending the
// set.
bool is_plain_segment(std::string_view segment) {
  return !segment.empty() && segment != "." && segment != ".." &&
         segment.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// True when every component of root is a leading component of file, e.g. root /a/b with file
// /a/b/c.css. Whole components are compared, so /a/bc is not within /a/b.
bool is_within(const std::filesystem::path& file, const std::filesystem::path& root) {
  auto [root_end, file_at] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  return root_end == root.end();
}

// EVP_EncodeBlock writes 4 characters per 3 input bytes plus a NUL, so a 32-byte digest needs
// 4*11+1 = 45 bytes. The string is then trimmed to the 44 characters written.
std::string base64(const unsigned char* data, int length) {
  std::string out(static_cast<std::size_t>(4 * ((length + 2) / 3)) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, length);
  out.resize(static_cast<std::size_t>(written));
  return out;
}

} // namespace

// Only the exact path /index.html counts. A query rejects the URI; a fragment does not.
bool is_app_page(std::string_view uri) {
  const auto parsed = parse_app_uri(uri);
  return parsed && parsed->encoded_path() == kAppPagePath && !parsed->has_query();
}

// An empty path or "/" maps to index.html in the root, and a relative path is refused. Otherwise
// each segment is appended in turn, so /css/page.css becomes root/css/page.css. Links in the
// result are not resolved here; read_asset does that.
std::optional<std::filesystem::path> asset_path_for(std::string_view uri,
                                                    const std::filesystem::path& root) {
  const auto parsed = parse_app_uri(uri);
  if (!parsed) {
    return std::nullopt;
  }
  if (parsed->encoded_path().empty() || parsed->encoded_path() == "/") {
    return root / "index.html";
  }
  if (!parsed->is_path_absolute()) {
    return std::nullopt;
  }
  std::filesystem::path file = root;
  for (const std::string segment : parsed->segments()) {
    if (!is_plain_segment(segment)) {
      return std::nullopt;
    }
    file /= segment;
  }
  return file;
}

// The extension is matched regardless of case, so page.CSS is served as text/css. Anything
// unlisted, including a file with no extension, is octet-stream.
std::string_view mime_type_for(const std::filesystem::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
  }};
  const std::string extension = file.extension().string();
  for (const auto& [known, type] : kTypes) {
    if (equals_ignoring_case(extension, known)) {
      return type;
    }
  }
  return "application/octet-stream";
}

// Both root and file are made canonical, resolving links and dots, before the containment check.
// This means a link inside the folder that points out of it is refused. A missing file makes
// canonical fail and yields "no such asset".
base::Result<AssetFile> read_asset(std::string_view uri, const std::filesystem::path& root) {
  const auto file = asset_path_for(uri, root);
  if (!file) {
    return base::Err{"not an asset of the app: " + std::string(uri)};
  }
  std::error_code error;
  const auto real_root = std::filesystem::canonical(root, error);
  // When the root cannot be resolved, the file is not resolved at all and the root's error stands.
  const auto real_file = error ? std::filesystem::path() : std::filesystem::canonical(*file, error);
  if (error || !is_within(real_file, real_root) ||
      !std::filesystem::is_regular_file(real_file, error)) {
    return base::Err{"no such asset: " + std::string(uri)};
  }
  std::ifstream in(real_file, std::ios::binary);
  AssetFile asset{{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
                  std::string(mime_type_for(real_file))};
  if (in.bad()) {
    return base::Err{"cannot read asset: " + std::string(uri)};
  }
  return asset;
}

// Hashes the script text byte for byte and returns the digest in base64, as a 'sha256-...' source
// in a CSP expects.
std::string script_sha256(std::string_view script) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(script.data(), script.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return base64(digest.data(), static_cast<int>(length));
}

// Every directive names only the app scheme, with two exceptions: images also allow data: URIs,
// and scripts also allow each given digest. For example, one digest d gives script-src <scheme>:
// 'sha256-d'.
std::string content_security_policy(const std::vector<std::string>& trusted_script_sha256) {
  const std::string app = std::string(kAppScheme) + ":";
  std::string scripts = "script-src " + app;
  for (const std::string& digest : trusted_script_sha256) {
    scripts += " 'sha256-" + digest + "'";
  }
  // style-src-attr lets screens use style="..." while <style> elements and sheets from elsewhere
  // stay blocked; frames, plugins, forms and network connections are not used at all.
  return "default-src 'none'; " + scripts + "; style-src " + app + "; style-src-elem " + app +
         "; style-src-attr 'unsafe-inline'; img-src " + app + " data:; font-src " + app +
         "; connect-src 'none'; frame-src 'none'; object-src 'none'; base-uri 'none'; "
         "form-action 'none'";
}

} // namespace framework::host::webkit
