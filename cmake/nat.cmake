# The simulated internet of network namespaces that the NAT traversal tests build (tests/nat).
if(SKIRMORA_TESTS AND TARGET skirmora_unit_tests)
  target_sources(skirmora_unit_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/nat/sim_internet.cpp ${CMAKE_SOURCE_DIR}/tests/nat/stun_responder.cpp)
endif()
# The end-to-end tests put real games in homes of the simulated internet too.
if(SKIRMORA_TESTS AND TARGET skirmora_e2e_tests)
  target_sources(skirmora_e2e_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/nat/sim_internet.cpp ${CMAKE_SOURCE_DIR}/tests/nat/stun_responder.cpp)
endif()
