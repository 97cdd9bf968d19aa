#pragma once
// The link to the desktop program's download page, opened in a new tab: offered outside the
// desktop program by the account area and by the runner panel's token view. UI thread only.

#include "framework/dom/node.hpp"

#include <string_view>

namespace ui::chat::runners {

framework::Node desktop_app_link(std::string_view text);

} // namespace ui::chat::runners
