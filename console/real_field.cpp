#include "console/real_field.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace console {

using arithmetic::Real;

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

constexpr std::size_t fixed_width = 17;
constexpr std::size_t exponent_width = 14;

std::string right_justified(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Seven significant digits of a nonzero magnitude and the decimal exponent E
// of 0.digits * 10^E.
struct SevenDigits {
  std::string digits;
  int exponent;
};

// Rounded on the eighth digit alone (half away from zero on the decimal
// digits), not on the exact value.
SevenDigits seven_digits(std::uint32_t magnitude_bits) {
  const DecimalExpansion expansion(magnitude_bits);
  std::string all_digits = expansion.digits();
  SevenDigits rounded{all_digits.substr(0, 7), expansion.decimal_exponent(all_digits)};
  rounded.digits.resize(7, '0');
  if (all_digits.size() > 7 && all_digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && rounded.digits[static_cast<std::size_t>(i)] == '9') {
      rounded.digits[static_cast<std::size_t>(i--)] = '0';
    }
    if (i >= 0) {
      ++rounded.digits[static_cast<std::size_t>(i)];
    } else {
      rounded.digits = "1000000";
      ++rounded.exponent;
    }
  }
  return rounded;
}

// All integer digits, a point and the fraction digits, for 1 <= E <= 8.
std::string fixed_form(const std::string& sign, const SevenDigits& value) {
  std::string padded = value.digits;
  padded.resize(static_cast<std::size_t>(value.exponent) + 7, '0');
  const auto integer_digits = static_cast<std::size_t>(value.exponent);
  return right_justified(sign + padded.substr(0, integer_digits) + "." + padded.substr(integer_digits),
                         fixed_width);
}

// d.ddddddE+ddd
std::string exponent_form(const std::string& sign, const SevenDigits& value) {
  const int shown_exponent = value.exponent - 1;
  std::string exponent_digits = std::to_string(shown_exponent < 0 ? -shown_exponent : shown_exponent);
  exponent_digits.insert(0, 3 - exponent_digits.size(), '0');
  return right_justified(sign + value.digits.substr(0, 1) + "." + value.digits.substr(1) + "E" +
                             (shown_exponent < 0 ? "-" : "+") + exponent_digits,
                         exponent_width);
}

}  // namespace

std::string REAL_FIELD(Real x) {
  if (x.is_zero()) return right_justified(".0000000", fixed_width);
  const SevenDigits value = seven_digits(x.bits() & 0x7FFFFFFFu);
  const std::string sign = x.is_negative() ? "-" : "";
  return value.exponent >= 1 && value.exponent <= 8 ? fixed_form(sign, value) : exponent_form(sign, value);
}

// Every 32-bit integer has a text: -2147483648 fits the 12 columns like any
// other value, so it is printed rather than ending the run with a fault.
std::string INT_FIELD(std::int32_t n) { return right_justified(std::to_string(n), 12); }

}  // namespace console
