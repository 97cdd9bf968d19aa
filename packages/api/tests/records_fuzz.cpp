// Fuzzes the strict reader and every record table with arbitrary answer bodies. Whatever the bytes,
// reading ends in a value or a positioned error, never a crash, a hang or a sanitizer report; any
// value the reader accepts is written back and read again unchanged; and skipping a value accepts
// whatever reading does, and refuses what both refuse with the same fault.

#include "api/answer_decoding.hpp"
#include "api/records.hpp"

#include <base/json_record.hpp>
#include <base/json_writer.hpp>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

template <class T> void decode(std::string_view body) {
  (void)api::decode_answer<T>(200, body);
  auto read = base::json::read<T>(body);
  if (!read && read.error().line == 0) {
    std::abort(); // every reading error has a place in the text
  }
}

void round_trip(std::string_view body) {
  auto value = base::json::read<nlohmann::json>(body);
  if (!value) {
    return;
  }
  auto again = base::json::read<nlohmann::json>(base::json::write_value(*value));
  if (!again || *again != *value) {
    std::abort();
  }
}

// Faults that only reading finds: skipping checks a value's form, not its depth, its range or
// whether its surrogate escapes pair up.
bool found_only_by_reading(const base::json::ReadError& error) {
  return error.message == "recursion limit exceeded" || error.message == "number out of range" ||
         error.message == "lone leading surrogate in hex escape" ||
         error.message == "unexpected end of hex escape";
}

void read_and_skip_agree(std::string_view body) {
  auto read = base::json::read<nlohmann::json>(body);
  base::json::Reader reader(body);
  const bool skipped = reader.skip_value() && reader.finish();
  if (read && !skipped) {
    std::abort();
  }
  if (!read && !skipped && read.error() != reader.error() && !found_only_by_reading(read.error())) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  round_trip(body);
  read_and_skip_agree(body);
  (void)api::decode_error_answer(500, body);
  decode<std::string>(body);
  decode<api::Nothing>(body);
  decode<api::LoginOutcome>(body);
  decode<api::RecoveryLogin>(body);
  decode<api::AccountView>(body);
  decode<std::vector<api::OrgView>>(body);
  decode<api::BillingView>(body);
  decode<api::PolicyView>(body);
  decode<std::vector<api::ModelView>>(body);
  decode<std::vector<api::ConversationView>>(body);
  decode<std::vector<api::ChatMessageView>>(body);
  decode<std::vector<api::ChatRunnerView>>(body);
  decode<api::CreatedChatRunner>(body);
  decode<std::vector<api::ChatDocView>>(body);
  return 0;
}
