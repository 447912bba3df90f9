# Tests that run the real OCR engine go one at a time: several recognitions and
# encodes at once on a small machine can outlast the scan's wait for a frame.
# The one that needs every frame read within that wait is labelled: under the
# sanitizers recognition takes longer than the wait, so that run leaves it out.
set(timed_ocr_tests "CautionScan.ListsHeadHosts*")
set(ocr_tests "CautionScan.EncoderSignatures*:OcrImageFile.*")
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60
  TEST_FILTER "${timed_ocr_tests}"
  PROPERTIES RESOURCE_LOCK tolvia_ocr LABELS ocr_in_time ENVIRONMENT "${suite_env}")
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60
  TEST_FILTER "${ocr_tests}"
  PROPERTIES RESOURCE_LOCK tolvia_ocr ENVIRONMENT "${suite_env}")
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60
  TEST_FILTER "-${timed_ocr_tests}:${ocr_tests}"
  PROPERTIES ENVIRONMENT "${suite_env}")
set(suite_discovered TRUE)
