/*
 * Builds head nodes for meta tags, stylesheets and scripts. Each node wraps a shared, immutable
 * HeadData holding a kind, a dedupe key and a shared copy of the element. Only stylesheets get a
 * key, which is their href; meta and script nodes pass an empty one.
 */
#include "framework/head/head.hpp"

namespace framework::head {

namespace {
Node head_node(detail::HeadKind kind, std::string dedupe_key, const Element& element) {
  auto data = std::make_shared<detail::HeadData>();
  data->kind = kind;
  data->dedupe_key = std::move(dedupe_key);
  data->element = element.share();
  return Node(Node::Content(std::shared_ptr<const detail::HeadData>(std::move(data))));
}
} // namespace

Node meta(std::string name, std::string content) {
  return head_node(
      detail::HeadKind::Meta, "",
      Element("meta").attr("name", std::move(name)).attr("content", std::move(content)));
}

Node stylesheet(std::string href) {
  Element link("link");
  link.attr("rel", "stylesheet").attr("href", href);
  return head_node(detail::HeadKind::Stylesheet, std::move(href), link);
}

Node script(std::string text) {
  return head_node(detail::HeadKind::Script, "", Element("script").text(std::move(text)));
}

} // namespace framework::head
