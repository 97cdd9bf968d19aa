#include "keyed_hash.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <sys/random.h>

namespace trelm_chat_runner::tools {
namespace {

// 128 bits from getrandom (which waits, at boot only, until the system's pool is ready). Should
// the call be missing (a kernel before 3.17), the C++ library's random device, which reads the
// same pool through /dev/urandom or the processor's own source.
SipKey drawn_key() {
  std::array<unsigned char, 2 * sizeof(std::uint64_t)> bytes{};
  std::size_t drawn = 0;
  while (drawn < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + drawn, bytes.size() - drawn, 0);
    if (got > 0) {
      drawn += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  SipKey key;
  if (drawn < bytes.size()) {
    std::random_device device;
    for (std::uint64_t* word : {&key.k0, &key.k1}) {
      *word = (static_cast<std::uint64_t>(device()) << 32U) ^ device();
    }
    return key;
  }
  std::memcpy(&key.k0, bytes.data(), sizeof key.k0);
  std::memcpy(&key.k1, bytes.data() + sizeof key.k0, sizeof key.k1);
  return key;
}

} // namespace

const SipKey& process_hash_key() {
  static const SipKey key = drawn_key();
  return key;
}

std::uint64_t keyed_hash(std::string_view bytes) {
  return SipHash13(process_hash_key()).write(bytes).finish();
}

std::uint64_t keyed_hash(std::uint32_t parent, std::string_view name) {
  return SipHash13(process_hash_key()).write(&parent, sizeof parent).write(name).finish();
}

std::uint64_t keyed_hash(std::span<const std::uint32_t> words) {
  return SipHash13(process_hash_key()).write(words.data(), words.size_bytes()).finish();
}

} // namespace trelm_chat_runner::tools
