# The end-to-end tests of online play start the real lobby service (skirmora-lobby) on a free
# loopback port beside the games.
if(SKIRMORA_TESTS AND TARGET skirmora_e2e_tests)
  target_sources(skirmora_e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/server/lobby_process.cpp)
  target_link_libraries(skirmora_e2e_tests PRIVATE PkgConfig::HTTPLIB)
  target_compile_definitions(skirmora_e2e_tests PRIVATE SKIRMORA_LOBBY_BINARY="$<TARGET_FILE:skirmora-lobby>")
  add_dependencies(skirmora_e2e_tests skirmora-lobby)
endif()
