#pragma once
// UUIDs as members of JSON records: a string in one of the forms Uuid::parse accepts. Any other
// value fails as a value of the wrong type, and a string in none of the forms fails with
// "invalid UUID: " and the string as JSON.

#include "base/json_reader.hpp"
#include "base/uuid.hpp"

namespace base {

// Found by argument-dependent lookup from the record reader (json_record.hpp).
bool json_read(json::Reader& reader, Uuid& out);

} // namespace base
