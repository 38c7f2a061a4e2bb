// Random parameter frames for the run time's call by name: any number of
// values of any kind, numbers out of range and texts with zero bytes.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/xbase/xbase.h"

namespace fuzz {

inline double any_number(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      return in.ConsumeIntegralInRange<int>(-3, 300);
    case 1:
      return in.ConsumeIntegral<int16_t>();
    case 2:
      return in.ConsumeIntegral<int32_t>();
    case 3:
      return in.ConsumeFloatingPoint<double>();
    case 4: {
      static const double kOdd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), 1e300, -1e300, 65535.9, -32768.5, 0.5};
      return kOdd[in.ConsumeIntegralInRange<size_t>(0, sizeof kOdd / sizeof kOdd[0] - 1)];
    }
    default:
      return in.ConsumeIntegralInRange<int>(0, 80);
  }
}

inline pc::XValue any_value(FuzzedDataProvider& in) {
  pc::XValue v;
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      v = pc::xnil();
      break;
    case 1:
    case 2:
      v = pc::xnumber(any_number(in));
      break;
    case 3: {
      std::string text = in.ConsumeRandomLengthString(200);
      // Now and then a text longer than a 16-bit count holds.
      if (in.ConsumeIntegralInRange<int>(0, 63) == 0) text.resize(65530 + in.ConsumeIntegralInRange<size_t>(0, 12), 'a');
      v = pc::xtext(text);
      break;
    }
    case 4:
      v = pc::xlogical(in.ConsumeBool());
      break;
    default:
      v = pc::xdate(in.ConsumeIntegral<int32_t>());
      break;
  }
  if (in.ConsumeIntegralInRange<int>(0, 3) == 0) v = pc::xref(v);
  return v;
}

inline std::vector<pc::XValue> any_frame(FuzzedDataProvider& in, int max) {
  std::vector<pc::XValue> frame(in.ConsumeIntegralInRange<size_t>(0, size_t(max)));
  for (pc::XValue& v : frame) v = any_value(in);
  return frame;
}

// The same values, a NaN equal to itself.
inline bool same_values(const std::vector<pc::XValue>& a, const std::vector<pc::XValue>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const bool numbers_same = a[i].number == b[i].number || (std::isnan(a[i].number) && std::isnan(b[i].number));
    if (a[i].kind != b[i].kind || a[i].by_ref != b[i].by_ref || !numbers_same || a[i].logical != b[i].logical ||
        a[i].text != b[i].text || a[i].date != b[i].date)
      return false;
  }
  return true;
}

// A routine may change a text's characters through param_text but never
// its length, nor write past its closing zero byte.
inline bool texts_kept_their_size(const std::vector<pc::XValue>& before, const std::vector<pc::XValue>& after) {
  if (before.size() != after.size()) return false;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].kind != after[i].kind) return false;
    if (after[i].kind != pc::XKind::text) continue;
    if (after[i].text.size() != before[i].text.size() || after[i].text.c_str()[after[i].text.size()] != 0) return false;
  }
  return true;
}

}  // namespace fuzz
