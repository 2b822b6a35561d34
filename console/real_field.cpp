// The number fields of the console: REAL_FIELD and INT_FIELD.

#include <array>
#include <cstdint>
#include <string>

#include "console/output.hpp"

namespace console {

namespace {

// The leading decimal digits of the exact value of a float, by exact big
// integer arithmetic in base 10^9: |x| = m * 2^q is m * 2^q itself when q >= 0
// and m * 5^-q / 10^-q when q < 0.
class DecimalExpansion {
 public:
  explicit DecimalExpansion(std::uint32_t magnitude_bits) {
    const std::uint32_t exponent_field = magnitude_bits >> 23;
    const std::uint64_t mantissa = (magnitude_bits & 0x7FFFFFu) | 0x800000u;
    int binary_exponent = static_cast<int>(exponent_field) - 150;
    limbs_[0] = static_cast<std::uint32_t>(mantissa % base);
    limbs_[1] = static_cast<std::uint32_t>(mantissa / base);
    count_ = limbs_[1] != 0 ? 2 : 1;
    if (binary_exponent >= 0) {
      while (binary_exponent > 0) {
        const int step = binary_exponent < 29 ? binary_exponent : 29;
        multiply(std::uint64_t{1} << step);
        binary_exponent -= step;
      }
      point_shift_ = 0;
    } else {
      int fives = -binary_exponent;
      point_shift_ = fives;
      while (fives > 0) {
        const int step = fives < 13 ? fives : 13;
        std::uint64_t factor = 1;
        for (int i = 0; i < step; ++i) factor *= 5;
        multiply(factor);
        fives -= step;
      }
    }
  }

  // The digits, most significant first, with no leading zero.
  std::string digits() const {
    std::string text = std::to_string(limbs_[count_ - 1]);
    for (int i = count_ - 2; i >= 0; --i) {
      std::string limb = std::to_string(limbs_[i]);
      text.append(9 - limb.size(), '0');
      text.append(limb);
    }
    return text;
  }
  // The value is 0.digits * 10^exponent.
  int decimal_exponent(const std::string& digits) const {
    return static_cast<int>(digits.size()) - point_shift_;
  }

 private:
  static constexpr std::uint64_t base = 1000000000;
  void multiply(std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < count_; ++i) {
      const std::uint64_t product = limbs_[i] * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(product % base);
      carry = product / base;
    }
    while (carry != 0) {
      limbs_[count_++] = static_cast<std::uint32_t>(carry % base);
      carry /= base;
    }
  }

  // m * 5^149 < 2^370 has 112 digits, 13 limbs; m * 2^104 needs 5.
  std::array<std::uint32_t, 16> limbs_{};
  int count_ = 0;
  int point_shift_ = 0;
};

std::string right_justified(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string REAL_FIELD(Real x) {
  constexpr std::size_t fixed_width = 17;
  constexpr std::size_t exponent_width = 14;
  if (x.is_zero()) return right_justified(".0000000", fixed_width);

  const DecimalExpansion expansion(x.bits() & 0x7FFFFFFFu);
  std::string all_digits = expansion.digits();
  int exponent = expansion.decimal_exponent(all_digits);

  // Seven significant digits, rounded on the eighth alone (half away from
  // zero on the decimal digits).
  all_digits.resize(16, '0');
  std::string digits = all_digits.substr(0, 7);
  if (all_digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++digits[static_cast<std::size_t>(i)];
    } else {
      digits = "1000000";
      ++exponent;
    }
  }

  const std::string sign = x.is_negative() ? "-" : "";
  if (exponent >= 1 && exponent <= 8) {
    std::string padded = digits;
    padded.resize(static_cast<std::size_t>(exponent) + 7, '0');
    const auto integer_digits = static_cast<std::size_t>(exponent);
    return right_justified(sign + padded.substr(0, integer_digits) + "." + padded.substr(integer_digits),
                           fixed_width);
  }
  const int shown_exponent = exponent - 1;
  std::string exponent_digits = std::to_string(shown_exponent < 0 ? -shown_exponent : shown_exponent);
  exponent_digits.insert(0, 3 - exponent_digits.size(), '0');
  return right_justified(sign + digits.substr(0, 1) + "." + digits.substr(1) + "E" +
                             (shown_exponent < 0 ? "-" : "+") + exponent_digits,
                         exponent_width);
}

// Every 32-bit integer has a text: -2147483648 fits the 12 columns like any
// other value, so it is printed rather than ending the run with error 1275.
std::string INT_FIELD(std::int32_t n) { return right_justified(std::to_string(n), 12); }

}  // namespace console
