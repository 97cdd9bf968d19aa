// The keyed hash of the runner's maps of names: SipHash gives the published reference vectors
// (SipHash-2-4's, and SipHash-1-3's, which the maps use) however the message is cut into pieces;
// the process's key is drawn once and is no fixed one; and the names made to collide under
// std::hash (std_hash_collisions.hpp, which the map tests use) do collide there, are distinct and
// hold only the bytes asked for, but spread under the keyed hash like any names.

#include "keyed_hash.hpp"
#include "std_hash_collisions.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using trelm_chat_runner::tools::keyed_hash;
using trelm_chat_runner::tools::KeyedTextHash;
using trelm_chat_runner::tools::KeyedTextMap;
using trelm_chat_runner::tools::process_hash_key;
using trelm_chat_runner::tools::SipHash13;
using trelm_chat_runner::tools::SipHash24;
using trelm_chat_runner::tools::SipKey;

// The reference vectors: key 00 01 .. 0f, message of `length` bytes 00 01 02 .., for each length
// 0 to 63 (SipHash-2-4: the reference implementation's vectors_sip64; SipHash-1-3: as the
// language runtimes that use it carry them).
constexpr std::uint64_t kSipHash24[64] = {
    0x726fdb47dd0e0e31ULL, 0x74f839c593dc67fdULL, 0x0d6c8009d9a94f5aULL, 0x85676696d7fb7e2dULL,
    0xcf2794e0277187b7ULL, 0x18765564cd99a68dULL, 0xcbc9466e58fee3ceULL, 0xab0200f58b01d137ULL,
    0x93f5f5799a932462ULL, 0x9e0082df0ba9e4b0ULL, 0x7a5dbbc594ddb9f3ULL, 0xf4b32f46226bada7ULL,
    0x751e8fbc860ee5fbULL, 0x14ea5627c0843d90ULL, 0xf723ca908e7af2eeULL, 0xa129ca6149be45e5ULL,
    0x3f2acc7f57c29bdbULL, 0x699ae9f52cbe4794ULL, 0x4bc1b3f0968dd39cULL, 0xbb6dc91da77961bdULL,
    0xbed65cf21aa2ee98ULL, 0xd0f2cbb02e3b67c7ULL, 0x93536795e3a33e88ULL, 0xa80c038ccd5ccec8ULL,
    0xb8ad50c6f649af94ULL, 0xbce192de8a85b8eaULL, 0x17d835b85bbb15f3ULL, 0x2f2e6163076bcfadULL,
    0xde4daaaca71dc9a5ULL, 0xa6a2506687956571ULL, 0xad87a3535c49ef28ULL, 0x32d892fad841c342ULL,
    0x7127512f72f27cceULL, 0xa7f32346f95978e3ULL, 0x12e0b01abb051238ULL, 0x15e034d40fa197aeULL,
    0x314dffbe0815a3b4ULL, 0x027990f029623981ULL, 0xcadcd4e59ef40c4dULL, 0x9abfd8766a33735cULL,
    0x0e3ea96b5304a7d0ULL, 0xad0c42d6fc585992ULL, 0x187306c89bc215a9ULL, 0xd4a60abcf3792b95ULL,
    0xf935451de4f21df2ULL, 0xa9538f0419755787ULL, 0xdb9acddff56ca510ULL, 0xd06c98cd5c0975ebULL,
    0xe612a3cb9ecba951ULL, 0xc766e62cfcadaf96ULL, 0xee64435a9752fe72ULL, 0xa192d576b245165aULL,
    0x0a8787bf8ecb74b2ULL, 0x81b3e73d20b49b6fULL, 0x7fa8220ba3b2eceaULL, 0x245731c13ca42499ULL,
    0xb78dbfaf3a8d83bdULL, 0xea1ad565322a1a0bULL, 0x60e61c23a3795013ULL, 0x6606d7e446282b93ULL,
    0x6ca4ecb15c5f91e1ULL, 0x9f626da15c9625f3ULL, 0xe51b38608ef25f57ULL, 0x958a324ceb064572ULL,
};
// Indexed like kSipHash24: entry `length` is the expected SipHash-1-3 of message(length) under
// kVectorKey, so both tables keep 64 entries in order of length.
constexpr std::uint64_t kSipHash13[64] = {
    0xabac0158050fc4dcULL, 0xc9f49bf37d57ca93ULL, 0x82cb9b024dc7d44dULL, 0x8bf80ab8e7ddf7fbULL,
    0xcf75576088d38328ULL, 0xdef9d52f49533b67ULL, 0xc50d2b50c59f22a7ULL, 0xd3927d989bb11140ULL,
    0x369095118d299a8eULL, 0x25a48eb36c063de4ULL, 0x79de85ee92ff097fULL, 0x70c118c1f94dc352ULL,
    0x78a384b157b4d9a2ULL, 0x306f760c1229ffa7ULL, 0x605aa111c0f95d34ULL, 0xd320d86d2a519956ULL,
    0xcc4fdd1a7d908b66ULL, 0x9cf2689063dbd80cULL, 0x8ffc389cb473e63eULL, 0xf21f9de58d297d1cULL,
    0xc0dc2f46a6cce040ULL, 0xb992abfe2b45f844ULL, 0x7ffe7b9ba320872eULL, 0x525a0e7fdae6c123ULL,
    0xf464aeb267349c8cULL, 0x45cd5928705b0979ULL, 0x3a3e35e3ca9913a5ULL, 0xa91dc74e4ade3b35ULL,
    0xfb0bed02ef6cd00dULL, 0x88d93cb44ab1e1f4ULL, 0x540f11d643c5e663ULL, 0x2370dd1f8c21d1bcULL,
    0x81157b6c16a7b60dULL, 0x4d54b9e57a8ff9bfULL, 0x759f12781f2a753eULL, 0xcea1a3bebf186b91ULL,
    0x2cf508d3ada26206ULL, 0xb6101c2da3c33057ULL, 0xb3f47496ae3a36a1ULL, 0x626b57547b108392ULL,
    0xc1d2363299e41531ULL, 0x667cc1923f1ad944ULL, 0x65704ffec8138825ULL, 0x24f280d1c28949a6ULL,
    0xc2ca1cedfaf8876bULL, 0xc2164bfc9f042196ULL, 0xa16e9c9368b1d623ULL, 0x49fb169c8b5114fdULL,
    0x9f3143f8df074c46ULL, 0xc6fdaf2412cc86b3ULL, 0x7eaf49d10a52098fULL, 0x1cf313559d292f9aULL,
    0xc44a30dda2f41f12ULL, 0x36fae98943a71ed0ULL, 0x318fb34c73f0bce6ULL, 0xa27abf3670a7e980ULL,
    0xb4bcc0db243c6d75ULL, 0x23f8d852fdb71513ULL, 0x8f035f4da67d8a08ULL, 0xd89cd0e5b7e8f148ULL,
    0xf6f4e6bcf7a644eeULL, 0xaec59ad80f1837f2ULL, 0xc3b2f6154b6694e0ULL, 0x9d199062b7bbb3a8ULL,
};

// The key bytes 00 to 0f as two 64-bit words, each word's first byte in its lowest bits: k0
// carries bytes 00..07 and k1 bytes 08..0f.
constexpr SipKey kVectorKey{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};

// Byte `at` is the value `at` itself, so message(3) is 00 01 02; the lengths used stay below 64,
// so no byte wraps.
std::string message(std::size_t length) {
  std::string bytes;
  for (std::size_t at = 0; at < length; ++at) {
    bytes += static_cast<char>(at);
  }
  return bytes;
}

// The hash of `bytes` fed in pieces of `piece` bytes (0: whole).
template <class Hash> std::uint64_t hashed(const std::string& bytes, std::size_t piece) {
  // A fresh hasher per call, so the whole and piecewise runs of one message share no state.
  Hash hash(kVectorKey);
  if (piece == 0) {
    // write returns the hasher, so the call chains into finish; piece 0 is the single-write answer
    // the split runs must equal.
    return hash.write(bytes).finish();
  }
  // substr clips the last piece: 10 bytes in pieces of 3 go in as 3, 3, 3 and 1. An empty message
  // writes nothing here and goes straight to finish.
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    hash.write(std::string_view(bytes).substr(at, piece));
  }
  return hash.finish();
}

TEST(KeyedHash, SipHashGivesTheReferenceVectorsWholeAndInPieces) {
  for (std::size_t length = 0; length < 64; ++length) {
    const std::string bytes = message(length);
    // Pieces of 1, 3 and 7 end most writes short of an 8-byte word, 8 ends each on a word and 9
    // runs one past, so bytes held back between writes must be carried into the next word in each
    // way.
    for (std::size_t piece : {0, 1, 3, 7, 8, 9}) {
      EXPECT_EQ(hashed<SipHash24>(bytes, piece), kSipHash24[length])
          << "SipHash-2-4, length " << length << ", pieces of " << piece;
      EXPECT_EQ(hashed<SipHash13>(bytes, piece), kSipHash13[length])
          << "SipHash-1-3, length " << length << ", pieces of " << piece;
    }
  }
}

// Taking the address twice shows process_hash_key hands back one stored key rather than drawing
// again.
TEST(KeyedHash, TheProcessKeyIsDrawnOnceAndIsNoFixedOne) {
  const SipKey& key = process_hash_key();
  EXPECT_EQ(&key, &process_hash_key());
  EXPECT_FALSE(key.k0 == 0 && key.k1 == 0);
  EXPECT_FALSE(key.k0 == kVectorKey.k0 && key.k1 == kVectorKey.k1);
  const std::uint32_t parent = 7;
  // keyed_hash is SipHash-1-3 under the process key; with a parent number it first writes that
  // number's four bytes in the machine's own order, then the name.
  EXPECT_EQ(keyed_hash("name"), SipHash13(key).write("name").finish());
  EXPECT_EQ(keyed_hash(parent, "name"),
            SipHash13(key).write(&parent, sizeof parent).write("name").finish());
  EXPECT_NE(keyed_hash(parent, "name"), keyed_hash(parent + 1, "name"));
  const std::vector<std::uint32_t> words = {1, 2, 3};
  // Three 32-bit words are hashed as their 12 raw bytes from data(), with no length written before
  // them.
  EXPECT_EQ(keyed_hash(words), SipHash13(key).write(words.data(), 12).finish());
  // A std::string and a std::string_view of the same characters must get one value, so a name
  // hashes alike whichever form holds it.
  EXPECT_EQ(KeyedTextHash()(std::string("name")), KeyedTextHash()(std::string_view("name")));
}

// The largest bucket of a map keyed by `names`.
template <class Map> std::size_t largest_bucket(const std::vector<std::string>& names) {
  // emplace skips a name already present, so repeats never inflate a bucket; the walk then takes
  // the fullest of bucket_count() buckets, the one a lookup there must scan.
  Map map;
  for (const auto& name : names) {
    map.emplace(name, 0);
  }
  std::size_t largest = 0;
  for (std::size_t bucket = 0; bucket < map.bucket_count(); ++bucket) {
    largest = std::max(largest, map.bucket_size(bucket));
  }
  return largest;
}

TEST(KeyedHash, NamesMadeToCollideUnderStdHashSpreadUnderTheKeyedHash) {
  using namespace std_hash_collisions;
  struct Shape {
    std::vector<std::string> names;
    std::string start;
    Bytes bytes;
  };
  // Each shape pairs a set of colliding names with the prefix they start with and the byte class
  // their remaining bytes must keep; counts, lengths, prefixes and classes differ between shapes.
  const Shape shapes[] = {
      {colliding_names(1000, 240), "", Bytes::Printable},
      {colliding_names(2000, 40, "", Bytes::FileName), "", Bytes::FileName},
      {colliding_names(2000, 64, "big-", Bytes::Ascii, 7), "big-", Bytes::Ascii},
      {colliding_names(2000, 242, kReplacement, Bytes::Ascii), std::string(kReplacement),
       Bytes::Ascii},
  };
  for (const auto& shape : shapes) {
    const auto& names = shape.names;
    const std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
    for (const auto& name : names) {
      // ASSERT ends the test at the first failing name rather than reporting one fault for each of
      // up to 2000 names.
      ASSERT_EQ(std_hash(name), std_hash(names.front()));
      ASSERT_TRUE(name.starts_with(shape.start));
      // Only bytes after the prefix are held to the class, since a prefix such as kReplacement may
      // lie outside it.
      for (const char byte : name.substr(shape.start.size())) {
        ASSERT_TRUE(detail::allowed(static_cast<unsigned char>(byte), shape.bytes)) << name;
      }
    }
    // One bucket of std::hash holds them all; the keyed hash spreads them as it would any names.
    EXPECT_EQ((largest_bucket<std::unordered_map<std::string, int>>(names)), names.size());
    // 12 is the same ceiling set below for random names under std::hash, so crafted names must
    // spread under the keyed hash no worse than ordinary names do under std::hash.
    EXPECT_LE((largest_bucket<KeyedTextMap<std::string, int>>(names)), 12U);
  }
  // Names that are no UTF-8 whose forms as read collide.
  const auto not_utf8 = not_utf8_names(500, 240, true);
  for (const auto& name : not_utf8) {
    ASSERT_EQ(name.size(), 240U);
    ASSERT_EQ(name.front(), '\xFF');
    ASSERT_EQ(std_hash(as_read(name)), std_hash(as_read(not_utf8.front())));
  }
  // Random names of the same length give the baseline: all distinct, and std::hash alone keeps
  // them to buckets of at most 12.
  const auto random = random_names(2000, 240);
  EXPECT_EQ(std::set<std::string>(random.begin(), random.end()).size(), random.size());
  EXPECT_LE((largest_bucket<std::unordered_map<std::string, int>>(random)), 12U);
}

} // namespace
