# The player on the real engine's manual backend. It needs blendwave_audio, which the player's
# own test program does not link, so it is a test program of its own.
if(BLENDWAVE_TESTS AND TARGET blendwave_test_main
   AND EXISTS ${PROJECT_SOURCE_DIR}/src/platform/audio/manual_engine.h)
  include(GoogleTest)
  add_executable(test_player_engine ${PROJECT_SOURCE_DIR}/tests/player/e2e/engine_mix_test.cpp)
  target_link_libraries(test_player_engine PRIVATE blendwave_test_main blendwave_player blendwave_audio)
  gtest_discover_tests(test_player_engine DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endif()
