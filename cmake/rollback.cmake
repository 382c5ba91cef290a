# The rollback session library and its UDP socket layer: a library of its own that deals in
# bytes, addresses and callbacks and includes nothing else of the game.
file(GLOB ROLLBACK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/net/rollback/*.cpp)
add_library(skirmora_rollback STATIC ${ROLLBACK_SOURCES})
target_include_directories(skirmora_rollback PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(skirmora_core PUBLIC skirmora_rollback)

if(SKIRMORA_TESTS)
  # Fast tests (label unit) and the full network matrix (label soak, run by hand).
  file(GLOB ROLLBACK_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/net/rollback/*_test.cpp)
  file(GLOB ROLLBACK_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/net/rollback/support/*.cpp)
  if(ROLLBACK_TEST_SOURCES)
    add_executable(skirmora_rollback_tests ${ROLLBACK_TEST_SOURCES} ${ROLLBACK_SUPPORT_SOURCES})
    target_include_directories(skirmora_rollback_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(skirmora_rollback_tests PRIVATE skirmora_rollback GTest::gtest GTest::gtest_main
                          Threads::Threads)
    if(SKIRMORA_SANITIZE)
      target_sources(skirmora_rollback_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/sanitizer_defaults.cpp)
    endif()
    gtest_discover_tests(skirmora_rollback_tests
      TEST_FILTER "-*Soak*"
      WORKING_DIRECTORY ${TEST_RUNTIME}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS unit TIMEOUT 600)
    gtest_discover_tests(skirmora_rollback_tests
      TEST_FILTER "*Soak*"
      TEST_SUFFIX ".soak"
      WORKING_DIRECTORY ${TEST_RUNTIME}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS soak TIMEOUT 3600)
  endif()
endif()
