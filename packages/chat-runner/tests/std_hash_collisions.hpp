#pragma once
// Names that std::hash<std::string_view> sends to one value, as a cloned repository could carry
// them: libstdc++'s hash of a string (_Hash_bytes, a variant of MurmurHash2 with a fixed seed)
// mixes each 8-byte block into its state by steps that can all be undone, so for any state reached
// after some blocks, the one block that leads from it to a chosen state can be worked out. Each
// name here is a fixed start, one random block, the block worked out to reach the same state as
// every other name, and a fixed end: the end's bytes and the finish depend only on that state and
// the length, so every name has the same hash. A worked-out block whose bytes are not allowed (a
// "/", a NUL, or outside ASCII) is dropped and another block tried: about 3,300 tries a name for
// printable ASCII (a second or two for 65,536 names), 300 for ASCII, one or two for file names.
//
// Header-only and free of GoogleTest, so the benchmarks use it too. Every set of names made is
// checked against std::hash itself before it is handed out.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace std_hash_collisions {

// The bytes a name may hold beyond its fixed start.
enum class Bytes {
  Printable, // printable ASCII, space to "~", but "\\" (which the tools' texts take as "/")
  Ascii,     // ASCII, but NUL, "/" and "\\"
  FileName,  // anything but "/" and NUL
};

namespace detail {

// _Hash_bytes' constants for a 64-bit size_t, and std::hash's seed.
constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
constexpr std::uint64_t kSeed = 0xc70f6907ULL;

constexpr std::uint64_t inverse(std::uint64_t odd) {
  std::uint64_t inverse = odd; // right in 3 bits; each step doubles them
  for (int step = 0; step < 5; ++step) {
    inverse *= 2 - odd * inverse;
  }
  return inverse;
}
constexpr std::uint64_t kMulInverse = inverse(kMul);
static_assert(kMul * kMulInverse == 1);

// Its own inverse: the shift is more than half the word.
constexpr std::uint64_t shift_mix(std::uint64_t value) {
  return value ^ (value >> 47U);
}

inline std::uint64_t block_at(const std::string& text, std::size_t at) {
  std::uint64_t block = 0;
  std::memcpy(&block, text.data() + at, sizeof block);
  return block;
}
inline void put_block(std::string& text, std::size_t at, std::uint64_t block) {
  std::memcpy(text.data() + at, &block, sizeof block);
}

// One block mixed into the state, and the block that leads from `state` to `target`.
constexpr std::uint64_t mixed(std::uint64_t state, std::uint64_t block) {
  return (state ^ (shift_mix(block * kMul) * kMul)) * kMul;
}
constexpr std::uint64_t block_between(std::uint64_t state, std::uint64_t target) {
  const std::uint64_t data = (target * kMulInverse) ^ state;
  return shift_mix(data * kMulInverse) * kMulInverse;
}

inline bool allowed(unsigned char byte, Bytes bytes) {
  if (byte == '/' || byte == 0) {
    return false;
  }
  switch (bytes) {
  case Bytes::Printable:
    return byte >= 0x20 && byte <= 0x7E && byte != '\\';
  case Bytes::Ascii:
    return byte < 0x80 && byte != '\\';
  case Bytes::FileName:
    break;
  }
  return true;
}
inline bool allowed_block(std::uint64_t block, Bytes bytes) {
  for (unsigned at = 0; at < 8; ++at) {
    if (!allowed(static_cast<unsigned char>(block >> (8 * at)), bytes)) {
      return false;
    }
  }
  return true;
}

// The bytes allowed, in order.
inline std::string alphabet(Bytes bytes) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) {
    if (allowed(static_cast<unsigned char>(byte), bytes)) {
      all += static_cast<char>(byte);
    }
  }
  return all;
}

// SplitMix64: a fast generator, the same names for the same seed.
class Random {
public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t value = (state_ += 0x9e3779b97f4a7c15ULL);
    value = (value ^ (value >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27U)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31U);
  }

private:
  std::uint64_t state_;
};

// Blocks of eight allowed bytes, each one tried only once: an odometer over the alphabet, started
// at a random reading. Moving on changes the first byte, and the next ones once in so many.
class Blocks {
public:
  Blocks(Bytes bytes, Random& random) : alphabet_(alphabet(bytes)) {
    for (unsigned at = 0; at < 8; ++at) {
      digits_[at] = random.next() % alphabet_.size();
      block_ |= letter(at) << (8 * at);
    }
  }
  std::uint64_t current() const { return block_; }
  void advance() {
    for (unsigned at = 0; at < 8; ++at) {
      const bool carry = ++digits_[at] == alphabet_.size();
      if (carry) {
        digits_[at] = 0;
      }
      block_ = (block_ & ~(0xFFULL << (8 * at))) | letter(at) << (8 * at);
      if (!carry) {
        return;
      }
    }
  }

private:
  std::uint64_t letter(unsigned at) const {
    return static_cast<unsigned char>(alphabet_[digits_[at]]);
  }

  std::string alphabet_;
  std::size_t digits_[8] = {};
  std::uint64_t block_ = 0;
};

// Where a name's random block lies: the first 8-byte block after its fixed start.
inline std::size_t random_block_at(std::string_view start, std::size_t length) {
  const std::size_t at = (start.size() + 7) / 8 * 8;
  if (at + 16 > length) {
    throw std::invalid_argument("names too short for their start");
  }
  return at;
}

// The name's fixed bytes: the start, then "x" up to `length`.
inline std::string template_name(std::string_view start, std::size_t length) {
  std::string name(start);
  name.resize(length, 'x');
  return name;
}

} // namespace detail

inline std::size_t std_hash(std::string_view text) {
  return std::hash<std::string_view>()(text);
}

// `count` distinct names of `length` bytes (at least the start rounded up to 8, plus 16), each
// beginning with `start` and otherwise of `bytes`, whose std::hash values are all one. The same
// names for the same seed. Throws std::logic_error should std::hash not be the function inverted
// here (another standard library, or a 32-bit one).
inline std::vector<std::string> colliding_names(std::size_t count, std::size_t length,
                                                std::string_view start = {},
                                                Bytes bytes = Bytes::Printable,
                                                std::uint64_t seed = 1) {
  using namespace detail;
  const std::size_t random_at = random_block_at(start, length);
  std::string name = template_name(start, length);
  std::uint64_t before = kSeed ^ (length * kMul);
  for (std::size_t at = 0; at < random_at; at += 8) {
    before = mixed(before, block_at(name, at));
  }
  Random random(seed);
  const std::uint64_t target = random.next();
  Blocks blocks(bytes, random);
  std::vector<std::string> names;
  names.reserve(count);
  for (; names.size() < count; blocks.advance()) {
    const std::uint64_t chosen = blocks.current();
    const std::uint64_t solved = block_between(mixed(before, chosen), target);
    if (!allowed_block(solved, bytes)) {
      continue;
    }
    put_block(name, random_at, chosen);
    put_block(name, random_at + 8, solved);
    names.push_back(name);
  }
  for (const auto& made : names) {
    if (std_hash(made) != std_hash(names.front())) {
      throw std::logic_error("std::hash is not the function these names were made for");
    }
  }
  return names;
}

// `count` distinct names of the same shape whose second block is random too (the first tells them
// apart): what as many names cost when nothing chose them.
inline std::vector<std::string> random_names(std::size_t count, std::size_t length,
                                             std::string_view start = {},
                                             Bytes bytes = Bytes::Printable,
                                             std::uint64_t seed = 1) {
  using namespace detail;
  const std::size_t random_at = random_block_at(start, length);
  std::string name = template_name(start, length);
  Random random(seed);
  Blocks first(bytes, random);
  const std::string letters = alphabet(bytes);
  std::vector<std::string> names;
  names.reserve(count);
  for (; names.size() < count; first.advance()) {
    std::uint64_t second = 0;
    for (unsigned at = 0; at < 8; ++at) {
      second |= std::uint64_t{static_cast<unsigned char>(letters[random.next() % letters.size()])}
                << (8 * at);
    }
    put_block(name, random_at, first.current());
    put_block(name, random_at + 8, second);
    names.push_back(name);
  }
  return names;
}

// The UTF-8 of U+FFFD, which a name's bytes that are no UTF-8 read as.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Names of `length` bytes that are no UTF-8, a byte 0xFF followed by ASCII (Bytes::Ascii, or
// `bytes`), whose forms as they read (U+FFFD then the same ASCII) all have one std::hash value when
// `colliding` (else random ones). Checked against std::hash of the forms as read.
inline std::vector<std::string> not_utf8_names(std::size_t count, std::size_t length,
                                               bool colliding, Bytes bytes = Bytes::Ascii,
                                               std::uint64_t seed = 1) {
  if (bytes == Bytes::FileName) {
    throw std::invalid_argument("names that read as U+FFFD then ASCII hold ASCII");
  }
  const std::size_t read_length = length - 1 + kReplacement.size();
  std::vector<std::string> names =
      colliding ? colliding_names(count, read_length, kReplacement, bytes, seed)
                : random_names(count, read_length, kReplacement, bytes, seed);
  for (auto& name : names) {
    name.replace(0, kReplacement.size(), "\xFF");
  }
  return names;
}

// The form a name from not_utf8_names() reads as.
inline std::string as_read(std::string_view not_utf8_name) {
  return std::string(kReplacement) + std::string(not_utf8_name.substr(1));
}

} // namespace std_hash_collisions
