# Tests that run the real OCR engine go one at a time: several recognitions and
# encodes at once on a small machine can outlast the scan's wait for a frame.
set(ocr_tests "CautionScan.ListsHeadHosts*:CautionScan.EncoderSignatures*:OcrImageFile.*")
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60
  TEST_FILTER "${ocr_tests}"
  PROPERTIES RESOURCE_LOCK tolvia_ocr ENVIRONMENT "${suite_env}")
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 60
  TEST_FILTER "-${ocr_tests}"
  PROPERTIES ENVIRONMENT "${suite_env}")
set(suite_discovered TRUE)
