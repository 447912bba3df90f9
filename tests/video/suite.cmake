# Tests that bind the program's fixed ports (47821-47825) run one at a time;
# the rest bind free ports of the system's choice and run in parallel.
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60
  TEST_FILTER "FixedPorts*"
  PROPERTIES RESOURCE_LOCK tolvia_video_ports ENVIRONMENT "${suite_env}")
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60
  TEST_FILTER "-FixedPorts*"
  PROPERTIES ENVIRONMENT "${suite_env}")
set(suite_discovered TRUE)
