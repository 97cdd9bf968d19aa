#pragma once
// The app scheme: the page and its assets are served from the asset folder beside the program
// under trelm://app/..., a scheme registered as secure, with a Content-Security-Policy.
// Pure functions; any thread.

#include "base/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework::host::webkit {

inline constexpr std::string_view kAppScheme = "trelm";
inline constexpr std::string_view kAppPageUri = "trelm://app/index.html";

// Whether the URI is the app page (a fragment is allowed; a query or another path is not).
bool is_app_page(std::string_view uri);

// The file below `root` that a URI of the app scheme names ("/" names index.html), or none for a
// URI of another scheme or host, or a path with empty, "." or ".." segments or encoded slashes.
std::optional<std::filesystem::path> asset_path_for(std::string_view uri,
                                                    const std::filesystem::path& root);

// The Content-Type of an asset, by its extension.
std::string_view mime_type_for(const std::filesystem::path& file);

struct AssetFile {
  std::vector<std::uint8_t> bytes;
  std::string mime_type;

  bool operator==(const AssetFile&) const = default;
};

// Reads the asset that a URI of the app scheme names: a regular file that stays inside `root`
// once symbolic links are resolved. The error text names the URI.
base::Result<AssetFile> read_asset(std::string_view uri, const std::filesystem::path& root);

// The base64 SHA-256 digest of `script`'s text, by which a policy trusts an inline script. The
// program's scripts have theirs made at build time; this checks them.
std::string script_sha256(std::string_view script);

// The policy sent with every response of the app scheme: scripts only from the app scheme and
// the inline scripts of the given digests (script_sha256), images only from the app scheme and
// data:, styles from the app scheme with inline style attributes, nothing else.
std::string content_security_policy(const std::vector<std::string>& trusted_script_sha256);

} // namespace framework::host::webkit
