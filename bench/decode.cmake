# Decoding the service's answers into records, and skipping the values a record does not declare.
# Checks: typed decoding against a document parse of the same text, and skipping against an event
# walk of it.
trelm_bench(decode_bench SOURCES decode_bench.cpp LIBS trelm_options trelm_api
  CHECK decode_bench_ratios)
