#include "base/json_value_cost.hpp"

#include <algorithm>
#include <bit>

namespace base::json {

namespace {

// Sizes of libstdc++'s containers and nlohmann::json's parts on a 64-bit system.
constexpr std::size_t kValue = 16;
constexpr std::size_t kString = 32;
constexpr std::size_t kVector = 24;
constexpr std::size_t kMap = 48;
constexpr std::size_t kMapNode = 32 + kString + kValue; // the tree's links, the key, the value
// A std::string keeps up to 15 bytes in place; its first buffer holds at least 30.
constexpr std::size_t kInPlace = 15;
constexpr std::size_t kFirstBuffer = 2 * kInPlace;

// glibc maps requests of 128 kB and more on their own at first (its threshold grows once large
// mapped chunks are freed, and chunks below it are smaller still).
constexpr std::size_t kMappedFrom = std::size_t{128} << 10U;
constexpr std::size_t kPage = 4096;

constexpr std::size_t round_up(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

// The buffer of a string of `length` bytes whose capacity may reach `capacity`.
std::size_t string_buffer(std::size_t length, std::size_t capacity) {
  if (length <= kInPlace) {
    return 0;
  }
  return allocation_bytes(std::max(capacity, kFirstBuffer) + 1);
}

} // namespace

std::size_t allocation_bytes(std::size_t bytes) {
  const std::size_t chunk = std::max<std::size_t>(32, round_up(bytes + 8, 16));
  return bytes >= kMappedFrom ? round_up(chunk + 8, kPage) : chunk;
}

std::size_t grown_vector_bytes(std::size_t elements, std::size_t element_size) {
  if (elements == 0) {
    return 0;
  }
  const std::size_t capacity = std::bit_ceil(elements);
  const std::size_t before = capacity / 2;
  return allocation_bytes(capacity * element_size) +
         (before > 0 ? allocation_bytes(before * element_size) : 0);
}

void ValueCost::add_scalar() {
  ++values;
}

void ValueCost::add_string(std::size_t length, bool escaped) {
  ++values;
  string_bytes += length;
  // A text with escapes is appended in pieces, and each growth may double the buffer.
  held += allocation_bytes(kString) + string_buffer(length, escaped ? 2 * length : length);
}

void ValueCost::add_array(std::size_t elements) {
  ++values;
  held += allocation_bytes(kVector);
  if (elements == 0) {
    return;
  }
  const std::size_t capacity = std::bit_ceil(elements);
  held += allocation_bytes(capacity * kValue);
  if (capacity > 1) {
    growth = std::max(growth, allocation_bytes(capacity / 2 * kValue));
  }
}

void ValueCost::add_object(std::size_t longest_key) {
  ++values;
  held += allocation_bytes(kMap) + string_buffer(longest_key, 2 * longest_key);
}

void ValueCost::add_member(std::size_t key_length) {
  string_bytes += key_length;
  // The key is copied into its node at its length.
  held += allocation_bytes(kMapNode) + string_buffer(key_length, key_length);
}

void ValueCost::note_depth(int level) {
  depth = std::max(depth, level);
}

} // namespace base::json
