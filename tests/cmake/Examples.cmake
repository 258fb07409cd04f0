# SPDX-License-Identifier: MIT
# The read-transaction example over a real non-blocking socket: every message once, in order,
# and a message cut by the peer's end reported as such.
if(TARGET messages)
  add_test(NAME Example.Messages COMMAND messages)
  add_test(NAME Example.MessagesCutByThePeer COMMAND messages --cut)
  set_tests_properties(Example.Messages PROPERTIES
    PASS_REGULAR_EXPRESSION "read 2000 messages" TIMEOUT 60)
  set_tests_properties(Example.MessagesCutByThePeer PROPERTIES
    PASS_REGULAR_EXPRESSION "the peer closed in the middle of message 1999" TIMEOUT 60)
endif()
