/*
 * Turns a client message into JSON text: std::visit sends the variant's alternative to the
 * matching Encoder overload. A user message and an approval each write their own fixed set of
 * fields.
 */
#include "ui/chat/realtime/client_message.hpp"

#include "base/json_writer.hpp"

namespace ui::chat::realtime {
namespace {

struct Encoder {
  std::string operator()(const ClientMessage::UserMessage& m) const {
    base::json::ObjectWriter writer;
    writer.string("type", "user_message").string("content", m.content);
    if (m.model) {
      writer.string("model", *m.model);
    } else {
      // An absent model is still sent, as an explicit null, while an absent mode is left out of
      // the object.
      writer.null("model");
    }
    if (m.mode) {
      writer.string("mode", *m.mode);
    }
    return writer.finish();
  }
  std::string operator()(const ClientMessage::Approve& m) const {
    return base::json::ObjectWriter()
        .string("type", "approve")
        .string("approval_id", m.approval_id)
        .boolean("approve", m.approve)
        .finish();
  }
};

} // namespace

std::string encode_client_message(const ClientMessage& message) {
  return std::visit(Encoder{}, message.kind);
}

} // namespace ui::chat::realtime
