/*
 * Reads one message from the page as JSON into the PageMessage variant, picking the alternative by
 * the tag under "t" and filling its fields from declared record tables. The two json_read
 * overloads let the record reader handle EventName and EventData fields wherever a record holds
 * them. The json_record overloads describe each alternative's fields, and read_page_message is the
 * single entry point that turns any reader fault into its text.
 */
#include "page_message.hpp"

#include "base/json_tagged.hpp"

namespace framework {

// The name must match a DOM event name the program knows; an unknown name fails the whole read
// instead of falling back to a default.
bool json_read(base::json::Reader& reader, EventName& out) {
  std::string name;
  if (!reader.read_string(name)) {
    return false;
  }
  const auto known = event_from_dom_name(name);
  if (!known) {
    return reader.fail("unknown event name");
  }
  out = *known;
  return true;
}

namespace {

// Every field is defaulted, so an empty object yields a default EventData. objects_only rejects
// arrays and scalars here.
constexpr auto kEventDataTable = [] {
  using namespace base::json::fields;
  return base::json::record<EventData>("event data", defaulted("value", &EventData::value),
                                       defaulted("key", &EventData::key),
                                       defaulted("shiftKey", &EventData::shift_key),
                                       defaulted("isComposing", &EventData::is_composing))
      .objects_only();
}();

} // namespace

// A null leaves out untouched and succeeds; any other value must be an object read through the
// table.
bool json_read(base::json::Reader& reader, EventData& out) {
  bool was_null = false;
  return reader.read_null(was_null) &&
         (was_null || base::json::read_record_into(reader, kEventDataTable, out));
}

} // namespace framework

namespace framework::detail {

// Required fields fail the read when missing, optional ones stay empty, and defaulted ones keep
// the member's initialiser, so a ChannelError without "error" keeps "script error".
constexpr auto json_record(std::type_identity<PageEvent>) {
  using namespace base::json::fields;
  return base::json::record<PageEvent>(
      "an event", required("id", &PageEvent::id), required("name", &PageEvent::name),
      defaulted("data", &PageEvent::data), optional("s", &PageEvent::input_seq),
      optional("tg", &PageEvent::target));
}

constexpr auto json_record(std::type_identity<BatchApplied>) {
  using namespace base::json::fields;
  return base::json::record<BatchApplied>("an acknowledgement",
                                          required("n", &BatchApplied::number));
}

constexpr auto json_record(std::type_identity<ChannelMessage>) {
  using namespace base::json::fields;
  return base::json::record<ChannelMessage>("a channel message",
                                            required("c", &ChannelMessage::channel),
                                            defaulted("m", &ChannelMessage::message));
}

constexpr auto json_record(std::type_identity<ChannelError>) {
  using namespace base::json::fields;
  return base::json::record<ChannelError>("a channel error", required("c", &ChannelError::channel),
                                          defaulted("error", &ChannelError::error));
}

namespace {

// The union as the page writes it: its kind under "t", the kind's fields beside it.
struct TaggedPageMessage {
  PageMessage value;
};

// The tags are listed in the order of PageMessage's alternatives: "event" for PageEvent, "ack" for
// BatchApplied, "ch" for ChannelMessage and "chErr" for ChannelError.
constexpr auto json_union(std::type_identity<TaggedPageMessage>) {
  return base::json::tagged_union("a page message", &TaggedPageMessage::value,
                                  base::json::tag_beside_fields("t", "page message"),
                                  {"event", "ack", "ch", "chErr"})
      .objects_only();
}

} // namespace

// On success the variant is moved out of its wrapper. On failure only the reader's error text is
// kept.
base::Result<PageMessage, std::string> read_page_message(std::string_view text) {
  auto message = base::json::read<TaggedPageMessage>(text);
  if (!message) {
    return base::Err(message.error().text());
  }
  return std::move(message).value().value;
}

} // namespace framework::detail
