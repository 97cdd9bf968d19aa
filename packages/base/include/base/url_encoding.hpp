#pragma once
// Percent-encoding: the one encoder behind every URL the program builds (the conversation routes
// the chat pushes, the paths handed to the web console, the chat socket's URL, the audit seal's
// query, the links of rendered Markdown). Each place names the set of bytes it keeps as they are;
// every other byte is written as "%XX" with upper-case hexadecimal digits. Pure; any thread.

#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/rfc/pchars.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <string>
#include <string_view>

namespace base::url {

// The bytes an encoding keeps; built from strings and predicates, combined with "+", "-" and "~".
using KeptBytes = boost::urls::grammar::lut_chars;

namespace detail {
// Printable ASCII outside the URL Standard's path percent-encode set (which holds C0 controls,
// the space, DEL, every byte of a non-ASCII character and "\"#<>?^`{}").
struct OutsidePathEncodeSet {
  constexpr bool operator()(char c) const noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F &&
           std::string_view("\"#<>?^`{}").find(c) == std::string_view::npos;
  }
};
} // namespace detail

// One path segment whatever it holds: what the URL Standard writes in a path, less the separator
// "/", the escape character "%" and the backslash that browsers read as "/". "a/b?c" becomes
// "a%2Fb%3Fc".
inline constexpr KeptBytes kPathSegment = KeptBytes(detail::OutsidePathEncodeSet{}) - "/%\\";

// RFC 3986's pchar (unreserved, sub-delims, ":" and "@"): one segment of a URL sent to the service.
inline constexpr KeptBytes kPchar = boost::urls::pchars;

// RFC 3986's unreserved characters (letters, digits, "-._~"): a query value that no parser splits.
inline constexpr KeptBytes kUnreserved = boost::urls::unreserved_chars;

// `text` with every byte outside `kept` written as "%XX", appended to `out`.
void append_percent_encoded(std::string& out, std::string_view text, const KeptBytes& kept);
std::string percent_encoded(std::string_view text, const KeptBytes& kept);

// `percent_encoded(segment, kPathSegment)`.
std::string encode_path_segment(std::string_view segment);

// Each "%" followed by two hexadecimal digits as the byte they name; any other "%" stays.
std::string percent_decode(std::string_view piece);

} // namespace base::url
