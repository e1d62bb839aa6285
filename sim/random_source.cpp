#include "sim/random_source.hpp"

namespace kiraso {

namespace {

// outer after inner: x -> outer.M * (inner.M * x + inner.C) + outer.C
JumpAhead Compose(const JumpAhead& outer, const JumpAhead& inner) {
  return JumpAhead{outer.Multiplier * inner.Multiplier, outer.Multiplier * inner.Increment + outer.Increment};
}

}  // namespace

JumpAhead JumpAhead::Steps(std::uint64_t k) {
  JumpAhead result;  // identity
  JumpAhead power{kRandomMultiplier, kRandomIncrement};
  // All powers of one map commute, so the order of composition does not matter.
  while (k != 0) {
    if ((k & 1u) != 0) result = Compose(power, result);
    power = Compose(power, power);
    k >>= 1;
  }
  return result;
}

}  // namespace kiraso
