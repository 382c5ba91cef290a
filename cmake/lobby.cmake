# The lobby service (skirmora-lobby), its tests and its load benchmark. The service links neither
# SFML nor ImGui.
# The service's HTTP front (Beast on Asio, header-only).
find_package(Boost 1.74 REQUIRED)
# The HTTP client of the tests and the benchmark.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# The shared room store of several instances.
pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET hiredis)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)

# Everything of the service but its entry point, shared with its tests and the load benchmark.
file(GLOB LOBBY_SERVICE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/server/*.cpp)
list(REMOVE_ITEM LOBBY_SERVICE_SOURCES ${CMAKE_SOURCE_DIR}/server/main.cpp)
add_library(skirmora_lobby_service STATIC ${LOBBY_SERVICE_SOURCES})
target_include_directories(skirmora_lobby_service PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(skirmora_lobby_service PUBLIC
  Boost::headers PkgConfig::HIREDIS nlohmann_json::nlohmann_json OpenSSL::Crypto Threads::Threads)

add_executable(skirmora-lobby server/main.cpp)
target_link_libraries(skirmora-lobby PRIVATE skirmora_lobby_service)

if(SKIRMORA_TESTS)
  # The client's tests run a small fake service in the test process and the real one beside it.
  target_sources(skirmora_unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/server/lobby_process.cpp)
  target_link_libraries(skirmora_unit_tests PRIVATE PkgConfig::HTTPLIB)
  target_compile_definitions(skirmora_unit_tests PRIVATE SKIRMORA_LOBBY_BINARY="$<TARGET_FILE:skirmora-lobby>")
  add_dependencies(skirmora_unit_tests skirmora-lobby)
  # The lobby browser's tests talk to a fake service too.
  target_link_libraries(skirmora_window_tests PRIVATE PkgConfig::HTTPLIB)

  file(GLOB LOBBY_SERVER_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/server/*.cpp)
  if(LOBBY_SERVER_TESTS)
    add_executable(skirmora_lobby_tests ${LOBBY_SERVER_TESTS})
    target_include_directories(skirmora_lobby_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(skirmora_lobby_tests PRIVATE skirmora_lobby_service PkgConfig::HTTPLIB GTest::gtest
      GTest::gtest_main)
    target_compile_definitions(skirmora_lobby_tests PRIVATE
      SKIRMORA_LOBBY_BINARY="$<TARGET_FILE:skirmora-lobby>")
    add_dependencies(skirmora_lobby_tests skirmora-lobby)
    skirmora_suite_tests(TARGET skirmora_lobby_tests LABEL unit TIMEOUT 300
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
endif()

if(SKIRMORA_BENCH)
  # Drives a real skirmora-lobby over loopback; it needs nothing of the game.
  find_package(benchmark REQUIRED)
  add_executable(lobby_load_bench bench/lobby/lobby_load_bench.cpp bench/lobby/lobby_attack_bench.cpp
    tests/server/redis_process.cpp)
  target_include_directories(lobby_load_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(lobby_load_bench PRIVATE PkgConfig::HTTPLIB PkgConfig::HIREDIS nlohmann_json::nlohmann_json
    benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  target_compile_definitions(lobby_load_bench PRIVATE SKIRMORA_LOBBY_BINARY="$<TARGET_FILE:skirmora-lobby>")
  add_dependencies(lobby_load_bench skirmora-lobby)
endif()
