#pragma once
// The hash of the runner's lookups keyed by what a workspace or the service chooses (names of
// entries, the steps of a pattern): SipHash-1-3 with a 128-bit key drawn once a process from the
// system's random source, as language runtimes hash their maps' keys. std::hash of a string is a
// fixed function whose mixing anyone can invert, so a tree or a pattern could hold thousands of
// names of one hash value and make every lookup go over all of them; without the key, no one can
// tell which names collide.
//
// The maps that use it also count what their lookups compare (probes()): a lookup goes over the
// entries of its key's bucket, so however the keys fall, a call's work counts it.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace trelm_chat_runner::tools {

// SipHash's 128-bit key, as two little-endian words.
struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// SipHash-c-d (c rounds a word of message, d rounds to finish) with a 64-bit output, the message
// fed in pieces: the same value as the message whole. SipHash-2-4 is the published PRF;
// SipHash-1-3 is what hash tables use (Python, Rust).
template <int CompressionRounds, int FinalRounds> class SipHash {
public:
  explicit SipHash(SipKey key)
      : v0_(key.k0 ^ 0x736f6d6570736575ULL), v1_(key.k1 ^ 0x646f72616e646f6dULL),
        v2_(key.k0 ^ 0x6c7967656e657261ULL), v3_(key.k1 ^ 0x7465646279746573ULL) {}

  SipHash& write(const void* data, std::size_t size) {
    if (size == 0) {
      return *this; // `data` may be null then
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    length_ += size;
    if (pending_ > 0) {
      const std::size_t taken = std::min(size, 8 - pending_);
      std::memcpy(tail_ + pending_, bytes, taken);
      pending_ += taken;
      bytes += taken;
      size -= taken;
      if (pending_ < 8) {
        return *this;
      }
      compress(word(tail_));
      pending_ = 0;
    }
    for (; size >= 8; bytes += 8, size -= 8) {
      compress(word(bytes));
    }
    if (size > 0) {
      std::memcpy(tail_, bytes, size);
    }
    pending_ = size;
    return *this;
  }
  SipHash& write(std::string_view text) { return write(text.data(), text.size()); }

  std::uint64_t finish() const {
    SipHash last = *this;
    std::uint64_t block = static_cast<std::uint64_t>(length_ & 0xFFU) << 56U;
    for (std::size_t at = 0; at < last.pending_; ++at) {
      block |= static_cast<std::uint64_t>(last.tail_[at]) << (8 * at);
    }
    last.compress(block);
    last.v2_ ^= 0xFFU;
    for (int round = 0; round < FinalRounds; ++round) {
      last.round();
    }
    return last.v0_ ^ last.v1_ ^ last.v2_ ^ last.v3_;
  }

private:
  static std::uint64_t word(const unsigned char* bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
      value = __builtin_bswap64(value);
    }
    return value;
  }
  void compress(std::uint64_t block) {
    v3_ ^= block;
    for (int round = 0; round < CompressionRounds; ++round) {
      this->round();
    }
    v0_ ^= block;
  }
  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }

  std::uint64_t v0_;
  std::uint64_t v1_;
  std::uint64_t v2_;
  std::uint64_t v3_;
  std::uint64_t length_ = 0;
  unsigned char tail_[8] = {};
  std::size_t pending_ = 0;
};

using SipHash13 = SipHash<1, 3>;
using SipHash24 = SipHash<2, 4>;

// The process's key: drawn from getrandom the first time it is asked for, the same afterwards.
const SipKey& process_hash_key();

// SipHash-1-3 under the process's key: of bytes; of a folder's number followed by a name; of
// words (their bytes as they lie in memory).
std::uint64_t keyed_hash(std::string_view bytes);
std::uint64_t keyed_hash(std::uint32_t parent, std::string_view name);
std::uint64_t keyed_hash(std::span<const std::uint32_t> words);

// The hasher of maps keyed by text, looked up by std::string or std::string_view alike. Not
// noexcept, on purpose: libstdc++ then keeps each entry's hash beside it, so that going over a
// bucket compares those first and never hashes an entry's key again.
struct KeyedTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return keyed_hash(text); }
};

// A name in the folder numbered `parent`: the key of the maps of places a call has met. The name
// points into the place that holds it.
struct ChildName {
  std::uint32_t parent = 0;
  std::string_view name;
  bool operator==(const ChildName&) const = default;
};

// Not noexcept, so entries keep their hash (see KeyedTextHash).
struct ChildNameHash {
  std::size_t operator()(const ChildName& key) const { return keyed_hash(key.parent, key.name); }
};

// A hash map keyed by text that a workspace or the service chooses (Text: std::string).
template <class Text, class Value>
using KeyedTextMap = std::unordered_map<Text, Value, KeyedTextHash, std::equal_to<>>;

// The entries a lookup of `key` in `map` compares, once it is done: those of the key's bucket,
// found or not (counting them walks the bucket again, so the count costs what the lookup did).
template <class Map, class Key> std::size_t bucket_probes(const Map& map, const Key& key) {
  return map.bucket_count() == 0 ? 0 : map.bucket_size(map.bucket(key));
}

} // namespace trelm_chat_runner::tools
