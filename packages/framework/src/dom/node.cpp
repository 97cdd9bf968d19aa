/*
 * Constructs Nodes from text, lists of nodes and element builders. Text is held by value, while
 * fragments and elements sit behind shared const pointers, so copying a Node copies pointers and
 * not the tree beneath it.
 */
#include "framework/dom/node.hpp"

namespace framework {

Node::Node() = default;
Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

Node::Node(std::string text) : content_(detail::Text{std::move(text)}) {}
Node::Node(std::string_view text) : content_(detail::Text{std::string(text)}) {}
Node::Node(const char* text) : content_(detail::Text{std::string(text)}) {}

Node::Node(std::vector<Node> nodes)
    : content_(std::make_shared<const detail::Fragment>(std::move(nodes))) {}

// The key is taken from the builder so that lists and children can pair this node by key.
Node::Node(const Element& element)
    : content_(std::shared_ptr<const detail::ElementData>(element.share())),
      key_(element.node_key()) {}

} // namespace framework
