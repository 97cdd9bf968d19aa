# The console's signed-in data and browser sign-in: the account data context and the signed-in
# wrapper, the chat data loaders, browser sign-in with its loopback listener, the searchable
# select and the console realtime bridge.
target_link_libraries(trelm_ui PUBLIC trelm_framework trelm_api)
target_sources(trelm_ui PRIVATE
  src/console/account_data.cpp
  src/console/account_authed.cpp
  src/console/loaders.cpp
  src/console/browser_auth.cpp
  src/console/browser_auth_task.cpp
  src/console/search_select.cpp
  src/console/realtime.cpp)
