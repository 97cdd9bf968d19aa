# The chat area: the UI's routes, the chat page, the transcript's records, and the realtime side of an open
# conversation (its chat events, their folding into turns, and the bridge with its socket).
# The chat event reader is a library of its own, so that its fuzz target links it without the UI.
add_library(trelm_ui_chat_events STATIC src/chat/realtime/chat_event_decoding.cpp)
target_include_directories(trelm_ui_chat_events PUBLIC include)
target_link_libraries(trelm_ui_chat_events PUBLIC trelm_options trelm_base_json)

target_link_libraries(trelm_ui PUBLIC trelm_framework trelm_api trelm_ui_chat_events)
target_sources(trelm_ui PRIVATE
  src/routes.cpp
  src/chat/loaders.cpp
  src/chat/shell.cpp
  src/chat/shell/active_conversation.cpp
  src/chat/shell/calendar.cpp
  src/chat/shell/chat_shell_body.cpp
  src/chat/shell/conversation_actions.cpp
  src/chat/shell/conversation_list.cpp
  src/chat/shell/conversation_view_parts.cpp
  src/chat/shell/creation.cpp
  src/chat/shell/default_model.cpp
  src/chat/shell/display_title.cpp
  src/chat/shell/panels.cpp
  src/chat/runners/clipboard.cpp
  src/chat/runners/desktop_app_link.cpp
  src/chat/runners/install_command.cpp
  src/chat/runners/runner_panel.cpp
  src/chat/conversation/reducer.cpp
  src/chat/conversation/store.cpp
  src/chat/realtime/client_message.cpp
  src/chat/realtime/folding.cpp
  src/chat/realtime/history.cpp
  src/chat/realtime/bridge.cpp
  src/chat/realtime/bridge_task.cpp)

# The chat page mounted as the routes show it, for its tests and its bench.
if(TRELM_BUILD_TESTS OR TRELM_BUILD_BENCH)
  add_library(ui_chat_page_harness STATIC tests/chat/shell/chat_page_harness.cpp)
  target_include_directories(ui_chat_page_harness PUBLIC tests/chat/shell)
  target_link_libraries(ui_chat_page_harness PUBLIC trelm_options trelm_ui trelm_framework_testing)
endif()

if(TRELM_BUILD_TESTS)
  trelm_test(NAME ui_chat_shell_tests
    SOURCES
      tests/routes_test.cpp
      tests/chat/shell/display_title_test.cpp
      tests/chat/shell/default_model_test.cpp
      tests/chat/shell/panels_test.cpp
    DEPS trelm_ui trelm_framework_testing)

  # The chat page and its parts on the headless host against the in-process stand-in.
  trelm_test(NAME ui_chat_page_tests
    SOURCES
      tests/console/stand_in_support.cpp
      tests/console/account_test_support.cpp
      tests/chat/shell/chat_test_support.cpp
      tests/chat/loaders_test.cpp
      tests/chat/shell/chat_page_test.cpp
      tests/chat/shell/conversation_list_test.cpp
      tests/chat/shell/active_conversation_test.cpp
      tests/chat/shell/runner_panel_test.cpp
    DEPS trelm_ui trelm_fake_service ui_chat_page_harness
    LABELS integration)
  target_include_directories(ui_chat_page_tests PRIVATE tests/console)

  trelm_test(NAME ui_chat_realtime_tests
    SOURCES
      tests/chat/realtime/chat_event_test.cpp
      tests/chat/realtime/folding_test.cpp
      tests/chat/realtime/history_test.cpp
    DEPS trelm_ui trelm_framework_testing)

  # The open conversation's store: its reducer, and random sequences through its real view.
  trelm_test(NAME ui_chat_conversation_tests
    SOURCES
      tests/chat/conversation/reducer_test.cpp
      tests/chat/conversation/conversation_property_test.cpp
    DEPS trelm_ui trelm_framework_testing)

  # The bridge on the headless host against the in-process stand-in.
  trelm_test(NAME ui_chat_bridge_tests
    SOURCES tests/chat/realtime/bridge_test.cpp
    DEPS trelm_ui trelm_framework_testing trelm_fake_service
    LABELS integration)
endif()

# The chat event reader's fuzz target, built by the "fuzz" preset (clang with libFuzzer): the
# reader's library and the JSON reader below it, so the build stays small.
if(TRELM_BUILD_FUZZ)
  add_executable(ui_chat_event_fuzz tests/chat/realtime/chat_event_fuzz.cpp)
  target_link_libraries(ui_chat_event_fuzz PRIVATE trelm_ui_chat_events)
  target_link_options(ui_chat_event_fuzz PRIVATE -fsanitize=fuzzer)
endif()
