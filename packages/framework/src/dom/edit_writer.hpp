#pragma once
// Writes one edit batch as JSON text, directly (a batch is written on every flush, so it avoids
// building a JSON document first).
//
// The batch message: {"t":"edits","n":number,"e":[edit,...]}; the page answers
// {"t":"ack","n":number} once it has applied it. A batch sent after the program handled a key
// that holds its field carries "s": the number of the newest page event handled, and the page
// frees the fields held by keys up to it once it has applied the batch. Each edit is an array:
//   ["c",id,tag]            create an HTML element     ["cs",id,tag]   create an SVG element
//   ["ct",id,text]          create a text node         ["t",id,text]   set a text node's text
//   ["ta",id,text]          append to a text node's text
//   ["a",id,name,value]     set an attribute           ["ra",id,name]  remove an attribute
//   ["v",id,value,seq]      set the `value` property when it differs from the element's, unless
//                           the member typed into the element after input event `seq` (the
//                           newest the program had seen) or is composing text in it
//   ["h",id,html]           set inner HTML
//   ["i",parent,id,before]  insert or move a node (before 0: at the end)
//   ["r",id]                remove a node and everything in it
//   ["l",id,event]          listen, never preventing   ["l",id,event,1]  listen, always preventing
//   ["l",id,event,2,keys,shift,flags]  listen, preventing on the keys; shift "a" any, "n" not
//                                held, "h" held; never while composing; flags (optional): "p"
//                                report only prevented keys, "h" a prevented key holds its field
//   ["u",id,event]          stop listening
// Ids 1 and 2 are the mount element and the document head.

#include "framework/dom/event.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace framework::detail {

inline constexpr std::uint32_t kMainId = 1;
inline constexpr std::uint32_t kHeadId = 2;

class EditWriter {
public:
  bool empty() const { return count_ == 0; }
  // The batch message numbered `number`, answering the page's events up to `answered` (0: no
  // key is waiting for an answer); the writer is empty again afterwards.
  std::string take(std::uint64_t number, std::uint64_t answered = 0);
  // Drops what was written.
  void clear();

  void create_element(std::uint32_t id, std::string_view tag, bool svg);
  void create_text(std::uint32_t id, std::string_view text);
  void set_text(std::uint32_t id, std::string_view text);
  void append_text(std::uint32_t id, std::string_view text);
  void set_attribute(std::uint32_t id, std::string_view name, std::string_view value);
  void remove_attribute(std::uint32_t id, std::string_view name);
  void set_value(std::uint32_t id, std::string_view value, std::uint64_t input_seq);
  void set_inner_html(std::uint32_t id, std::string_view html);
  void insert(std::uint32_t parent, std::uint32_t id, std::uint32_t before);
  void remove(std::uint32_t id);
  void listen(std::uint32_t id, EventName name, const PreventDefault& prevent);
  void unlisten(std::uint32_t id, EventName name);

private:
  // One edit: the operation, then its arguments.
  template <class... Args> void write(std::string_view op, const Args&... args) {
    begin(op);
    (arg(args), ...);
    end();
  }
  void begin(std::string_view op);
  void arg(std::uint64_t number);
  void arg(std::string_view text);
  void end() { out_ += ']'; }

  std::string out_;
  std::size_t count_ = 0;
};

} // namespace framework::detail
