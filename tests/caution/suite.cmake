# The test that keeps every core busy runs alone: it would starve the tests
# beside it, not only its own scan.
set(busy_tests "CautionScan.*WhileEveryCoreIsBusy")
# Tests that need every frame read within the scan's wait are labelled: under
# the sanitizers recognition takes longer than that wait, so that run leaves
# them out.
set(timed_ocr_tests "CautionScan.ListsHeadHosts*:CautionScan.APlantedFolderOrLinkIsNeverWrittenThrough")
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60
  TEST_FILTER "${busy_tests}"
  PROPERTIES RUN_SERIAL TRUE LABELS ocr_in_time ENVIRONMENT "${suite_env}")
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60
  TEST_FILTER "${timed_ocr_tests}"
  PROPERTIES LABELS ocr_in_time ENVIRONMENT "${suite_env}")
# Heads built to be costly come back within a second or two; a scan that
# grew quadratic again would take far longer on them.
set(head_size_tests "ExtractUrls.TwoMebibytes*")
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60
  TEST_FILTER "${head_size_tests}"
  PROPERTIES TIMEOUT 60 ENVIRONMENT "${suite_env}")
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60
  TEST_FILTER "-${busy_tests}:${timed_ocr_tests}:${head_size_tests}"
  PROPERTIES ENVIRONMENT "${suite_env}")
set(suite_discovered TRUE)
