#pragma once
// What reading a JSON value into an nlohmann::json allocates, counted while the value is only
// checked (Reader::measure_value), so that a caller can tell whether it has room for the value
// before building it.
//
// The count is an upper bound for libstdc++ on glibc's malloc, whose chunk for a request is the
// request and 8 bytes rounded up to 16 (32 at least), or whole pages once it is mapped on its own.
// A value is 16 bytes inside whatever holds it; beyond that an object is a heap std::map (48 bytes)
// with a node of 80 bytes a member and the key's buffer when the key is longer than 15 bytes; an
// array is a heap std::vector (24 bytes) whose buffer of 16-byte values doubles as it grows from
// one; a string is a heap std::string (32 bytes) with a buffer when it is longer than 15 bytes,
// built by appending, so of up to twice its length when escapes cut it in pieces.

#include <cstddef>

namespace base::json {

// The bytes malloc takes for a request of `bytes`.
std::size_t allocation_bytes(std::size_t bytes);
// What a std::vector filled one element at a time allocates at its peak: the buffer of its last
// doubling and the one it moved out of.
std::size_t grown_vector_bytes(std::size_t elements, std::size_t element_size);

struct ValueCost {
  std::size_t values = 0;       // every value, arrays and objects included
  std::size_t string_bytes = 0; // of the strings and keys, their escapes decoded
  int depth = 0;                // of the deepest array or object; 0 for a scalar
  std::size_t held = 0;         // what the built value holds, and what its reading holds meanwhile
  std::size_t growth = 0;       // the largest buffer an array lets go of as it doubles

  // What building the value allocates at most, at its peak.
  std::size_t bytes() const { return held + growth; }

  void add_scalar();
  // A string of `length` bytes, and whether escapes made it be appended in pieces.
  void add_string(std::size_t length, bool escaped);
  void add_array(std::size_t elements);
  // An object's map, and the buffer its keys are read into (as long as the longest key).
  void add_object(std::size_t longest_key);
  void add_member(std::size_t key_length);
  void note_depth(int level);

  bool operator==(const ValueCost&) const = default;
};

// Where a value stands in the text it was measured in, and what building it would allocate. The
// value reads alone from `text.substr(offset, length)`.
struct ValueExtent {
  std::size_t offset = 0;
  std::size_t length = 0;
  ValueCost cost;

  bool operator==(const ValueExtent&) const = default;
};

} // namespace base::json
