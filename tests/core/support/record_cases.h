// Table-driven checks of record readers: each case is a JSON text and the
// error text its read must give (empty when the read must succeed); and the
// compact text a record is written back as after reading. Every case of a
// table runs, also after one of them failed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_write.h"
#include "core/record.h"

namespace quillet::core::testing {

struct ReadCase {
  const char* json;
  const char* error;  // empty when the read succeeds
};

template <class T>
void expect_reads(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto result = parse_record<T>(c.json);
    if (*c.error == '\0') {
      EXPECT_TRUE(result.ok()) << result.error().text();
    } else if (result.ok()) {
      ADD_FAILURE() << "read succeeded, expected: " << c.error;
    } else {
      EXPECT_EQ(result.error().text(), c.error);
    }
  }
}

// The compact text of the record read from `json`, or "error: ..." when the
// read fails.
template <class T>
std::string rewritten(const std::string& json) {
  auto read = parse_record<T>(json);
  if (!read) return "error: " + read.error().text();
  return *to_compact(write_record(*read));
}

}  // namespace quillet::core::testing
