# Tests that run the real OCR engine go one at a time: several recognitions and
# encodes at once on a small machine can outlast the scan's wait for a frame.
set(ocr_tests "CautionScan.ListsHeadHosts*:CautionScan.EncoderSignatures*:OcrImageFile.*")
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 15
  TEST_FILTER "${ocr_tests}"
  PROPERTIES RESOURCE_LOCK tolvia_ocr ENVIRONMENT "${suite_env}")
# Heads built to be costly come back within a second or two; a scan that
# grew quadratic again would take far longer on them.
set(head_size_tests "ExtractUrls.TwoMebibytes*")
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 15
  TEST_FILTER "${head_size_tests}"
  PROPERTIES TIMEOUT 15 ENVIRONMENT "${suite_env}")
gtest_discover_tests(test_${suite} DISCOVERY_TIMEOUT 15
  TEST_FILTER "-${ocr_tests}:${head_size_tests}"
  PROPERTIES ENVIRONMENT "${suite_env}")
set(suite_discovered TRUE)
