# The conversation view: the transcript with its turn, tool, sub-agent and policy rows, the
# approval card, the composer and its model picker.
target_link_libraries(trelm_ui PUBLIC trelm_framework trelm_api)
target_sources(trelm_ui PRIVATE
  src/chat/icons.cpp
  src/chat/transcript/transcript.cpp
  src/chat/transcript/turn_row.cpp
  src/chat/transcript/answer_markdown.cpp
  src/chat/transcript/markdown_message.cpp
  src/chat/transcript/item_rows.cpp
  src/chat/transcript/gate_pills.cpp
  src/chat/transcript/dlp_marker.cpp
  src/chat/approvals/approval_card.cpp
  src/chat/composer/composer.cpp
  src/chat/model_picker/model_picker.cpp
  src/chat/model_picker/model_cards.cpp)

if(TRELM_BUILD_TESTS)
  trelm_test(NAME ui_chat_view_tests
    SOURCES
      tests/chat/view/transcript_test.cpp
      tests/chat/view/gate_pills_test.cpp
      tests/chat/view/model_picker_test.cpp
    DEPS trelm_ui trelm_framework_testing)
endif()

if(TRELM_BUILD_TESTS)
  # The composer and the approval card inside an open conversation's bridge, against the
  # in-process stand-in.
  trelm_test(NAME ui_chat_view_bridge_tests
    SOURCES
      tests/chat/view/conversation_fixture.cpp
      tests/chat/view/composer_test.cpp
      tests/chat/view/approval_card_test.cpp
    DEPS trelm_ui trelm_framework_testing trelm_fake_service
    LABELS integration)
endif()
