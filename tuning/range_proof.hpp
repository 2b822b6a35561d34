#pragma once
// The range prover of the inductor search: the one definition of the pass
// (search_pass.hpp) over enclosures (enclosure.hpp), for all trials of a
// range at once. A range is proven uneventful when, for every trial in it,
// CMAG(GAMMAIN) stays below 1, TRUNC_INT of XLP in nH stays inside the
// 32-bit range with L at most LMAX, and no operation of the pass can fault.
// Such passes change nothing that is ever printed: a search that ends later
// re-runs the pass before its last one exactly, and one that ends at the
// bound prints only the no-inductor record.

#include <cstdint>

#include "tuning/enclosure.hpp"
#include "tuning/fast_search.hpp"

namespace tuning::proof {

// Whether the passes of the trials first to last (1 <= first <= last <=
// 2^24) are proven uneventful. False proves nothing.
bool uneventful(const fast_search::Plan& plan, std::int32_t first, std::int32_t last) noexcept;

// The enclosure of ZL over the trials whose XL lies in `xl`, from the model
// form of ZL operation by operation (`per_operation`) narrowed by a form
// that is monotone in XL (see range_proof.cpp). Exposed for its tests.
pass::Complex<Enclosure> load_impedance_enclosure(const Enclosure& xl, Real rl, Real rl_squared,
                                                  const pass::Complex<Enclosure>& per_operation) noexcept;

}  // namespace tuning::proof
