#pragma once
// How an HTTP answer becomes a server function's result: a 2xx body read as the answer type, any
// other status read as the service's error body. Pure functions, no I/O.

#include "api/service_call_error.hpp"

#include <base/result.hpp>
#include <string_view>
#include <variant>

namespace api {

// The answer of a server function that answers nothing (JSON null).
using Nothing = std::monostate;

// Decodes one answer. An empty body counts as "null"; a body that is not UTF-8 fails with a
// "Deserialization" error naming the fault. Defined for every answer type of the server functions
// (records, lists of records, std::string, Nothing).
template <class T>
base::Result<T, ServiceCallError> decode_answer(unsigned status, std::string_view body);

// The failed call that a non-2xx answer stands for.
ServiceCallError decode_error_answer(unsigned status, std::string_view body);

} // namespace api
