#pragma once

namespace base {

/// How a generation draws its candidates: the generator's rule, and a setting of its own.
enum class Sampling {
    /// Cut from a string of draws whose modulus comes from the clock: some numbers of the
    /// exchange come up several times as often as others, and a small modulus leaves whole
    /// blocks of them out.
    Classic,
    /// Every number of the exchange has the same chance at every draw.
    Uniform,
};

}  // namespace base
