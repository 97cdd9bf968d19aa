#pragma once
// UUIDs as members of JSON records: read from a string in one of the forms Uuid::parse accepts
// (any other value fails as a value of the wrong type, and a string in none of the forms fails
// with "invalid UUID: " and the string as JSON); written as a string in the form of to_string.

#include "base/json_reader.hpp"
#include "base/uuid.hpp"

#include <string>

namespace base {

// Found by argument-dependent lookup from the record reader (json_record.hpp) and the record
// writer (json_record_writer.hpp).
bool json_read(json::Reader& reader, Uuid& out);
void json_write(std::string& out, const Uuid& id);

} // namespace base
