#pragma once
// The Web Authentication get operation, run in the web view through an eval channel.
//
// UI thread only.

#include <base/result.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ui::console::webauthn {

// The page-side script: receives the request options as its one message, decodes the base64url
// challenge and credential ids, asks the browser for an assertion and answers
// {"ok": credential-with-base64url-fields} or {"error": exception-name}.
std::string_view webauthn_get_script();

// Runs the script with `options` as the "publicKey" request options. Yields the credential, or a
// failure name: the exception name the browser raised, the eval channel's error text, or
// "WebAuthnError" when the answer has neither a text "error" nor an "ok".
boost::asio::awaitable<base::Result<nlohmann::json, std::string>>
get_passkey_assertion(nlohmann::json options);

} // namespace ui::console::webauthn
