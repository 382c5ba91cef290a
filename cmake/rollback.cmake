# The rollback session library and its UDP socket layer: a library of its own that deals in
# bytes, addresses and callbacks and includes nothing else of the game.
file(GLOB ROLLBACK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/net/rollback/*.cpp)
add_library(skirmora_rollback STATIC ${ROLLBACK_SOURCES})
# It sees only its own folder; the online layer links it.
file(MAKE_DIRECTORY ${SKIRMORA_LAYER_VIEWS}/rollback/net)
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/net/rollback ${SKIRMORA_LAYER_VIEWS}/rollback/net/rollback SYMBOLIC)
target_include_directories(skirmora_rollback PUBLIC ${SKIRMORA_LAYER_VIEWS}/rollback)
target_link_libraries(skirmora_net PRIVATE skirmora_rollback)
# The match key's datagram tags (HMAC-SHA256).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(skirmora_rollback PUBLIC OpenSSL::Crypto)
# The STUN/TURN messages of the online layer: HMAC-SHA1, MD5 of long-term keys, random ids.
target_link_libraries(skirmora_net PRIVATE OpenSSL::Crypto)

if(SKIRMORA_TESTS)
  # The in-memory network, the test game and the peer harness; the real-match test of the unit
  # binary uses them too.
  file(GLOB ROLLBACK_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/net/rollback/support/*.cpp)
  add_library(rollback_test_support STATIC ${ROLLBACK_SUPPORT_SOURCES})
  target_include_directories(rollback_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/net/rollback ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(rollback_test_support PUBLIC skirmora_rollback GTest::gtest)
  if(TARGET skirmora_unit_tests)
    target_link_libraries(skirmora_unit_tests PRIVATE rollback_test_support)
  endif()

  # One peer of the multi-process loopback tests.
  add_executable(rollback_loopback_peer ${CMAKE_SOURCE_DIR}/tests/net/rollback/loopback_peer.cpp)
  target_link_libraries(rollback_loopback_peer PRIVATE rollback_test_support)
  if(SKIRMORA_SANITIZE)
    target_sources(rollback_loopback_peer PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/sanitizer_defaults.cpp)
  endif()

  # Fast tests (label unit) and the full network matrix and long loopback runs (label soak,
  # run by hand: ./test.sh --soak).
  file(GLOB ROLLBACK_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/net/rollback/*_test.cpp)
  add_executable(skirmora_rollback_tests ${ROLLBACK_TEST_SOURCES})
  target_link_libraries(skirmora_rollback_tests PRIVATE rollback_test_support GTest::gtest_main Threads::Threads)
  target_compile_definitions(skirmora_rollback_tests PRIVATE
    ROLLBACK_LOOPBACK_PEER="$<TARGET_FILE:rollback_loopback_peer>")
  add_dependencies(skirmora_rollback_tests rollback_loopback_peer)
  if(SKIRMORA_SANITIZE)
    target_sources(skirmora_rollback_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/sanitizer_defaults.cpp)
  endif()
  skirmora_suite_tests(TARGET skirmora_rollback_tests LABEL unit FILTER "-*Soak*"
    WORKING_DIRECTORY ${TEST_RUNTIME})
  skirmora_suite_tests(TARGET skirmora_rollback_tests LABEL soak FILTER "*Soak*" SUFFIX ".soak"
    TIMEOUT 3600 WORKING_DIRECTORY ${TEST_RUNTIME})
endif()
