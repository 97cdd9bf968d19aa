#pragma once
// Percent-encoding of URL path pieces, as the URL Standard writes paths: the in-app routes, the
// paths handed to the web console and the conversation routes the chat pushes all use it, so an
// id or segment is written one way everywhere. Pure; any thread.

#include <string>
#include <string_view>

namespace base::url {

// One piece with the path percent-encode set (C0 controls, space, non-ASCII bytes and
// "\"#<>?^`{}"): "/" and "%" stay as they are.
std::string encode_path_piece(std::string_view piece);

// The same set plus "/", "%" and the backslash, so the piece stays one segment whatever it holds:
// "a/b?c" becomes "a%2Fb%3Fc".
std::string encode_path_segment(std::string_view segment);

// Each "%" followed by two hexadecimal digits as the byte they name; any other "%" stays.
std::string percent_decode(std::string_view piece);

} // namespace base::url
