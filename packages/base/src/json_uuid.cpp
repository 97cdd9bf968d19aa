/*
 * Reads a UUID from a JSON string and fails, quoting the text as a JSON string, when Uuid::parse
 * rejects it; writes a UUID back as a JSON string.
 */
#include "base/json_uuid.hpp"

#include "base/json_writer.hpp"

namespace base {

bool json_read(json::Reader& reader, Uuid& out) {
  std::string text;
  if (!reader.read_string(text)) {
    return false;
  }
  const auto parsed = Uuid::parse(text);
  if (!parsed) {
    std::string message = "invalid UUID: ";
    json::append_string(message, text);
    return reader.fail(std::move(message));
  }
  out = *parsed;
  return true;
}

void json_write(std::string& out, const Uuid& id) {
  json::append_string(out, id.to_string());
}

} // namespace base
