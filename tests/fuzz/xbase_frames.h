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

// kind: -1 any, else the case below (1 number, 3 text).
inline pc::XValue any_value(FuzzedDataProvider& in, int kind = -1) {
  pc::XValue v;
  switch (kind >= 0 ? kind : in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      v = pc::xnil();
      break;
    case 1:
    case 2:
      v = pc::xnumber(any_number(in));
      break;
    case 3: {
      // Paths of the test folders, short buffers and any bytes.
      static const char* const kTexts[] = {"SUB", "sub\\DEEPER", "\\SUB\\DEEPER", "C:\\", "D:", "..", "NEW",
                                           "D:\\NEW", "", "ab", "12345678", "        ", "SUB\\..\\.."};
      std::string text = in.ConsumeBool()
                             ? kTexts[in.ConsumeIntegralInRange<size_t>(0, sizeof kTexts / sizeof kTexts[0] - 1)]
                             : in.ConsumeRandomLengthString(200);
      // Now and then a text longer than a 16-bit count holds.
      if (in.ConsumeIntegralInRange<int>(0, 63) == 63) text.resize(65530 + in.ConsumeIntegralInRange<size_t>(0, 12), 'a');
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
  if (in.ConsumeIntegralInRange<int>(0, 3) == 3) v = pc::xref(v);
  return v;
}

inline std::vector<pc::XValue> any_frame(FuzzedDataProvider& in, int max) {
  std::vector<pc::XValue> frame(in.ConsumeIntegralInRange<size_t>(0, size_t(max)));
  for (pc::XValue& v : frame) v = any_value(in);
  return frame;
}

// Mostly the frame a routine expects ('n' a number, 't' a text, in order),
// now and then one value off; else any frame.
inline std::vector<pc::XValue> frame_like(FuzzedDataProvider& in, const char* signature, int max) {
  if (in.ConsumeIntegralInRange<int>(0, 3) == 3) return any_frame(in, max);
  std::vector<pc::XValue> frame;
  for (const char* p = signature; *p; ++p) {
    const bool off = in.ConsumeIntegralInRange<int>(0, 15) == 15;
    frame.push_back(any_value(in, off ? -1 : *p == 'n' ? 1 : 3));
  }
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
