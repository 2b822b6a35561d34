/*
 * Flattens one computed point into a PlotPoint of plain doubles, so that its readers need not know
 * which model ran. plot_point_of picks the conversion from the model recorded in the result. The
 * classic path widens singles and carries empty optionals over as empty; the exact path turns
 * rectangular complex numbers into magnitude and degrees and drops those that are not finite.
 */
#include "cli/plot_point.hpp"

#include <cmath>

#include "cli/columns.hpp"

namespace cli {

namespace {

PlotPolar plot_polar(const network::Polar& value) {
  return {static_cast<double>(value.magnitude.value()), static_cast<double>(value.degrees.value())};
}

PlotPolar plot_polar(const network::TypedParameter& value) {
  return {static_cast<double>(value.magnitude.value()), static_cast<double>(value.degrees.value())};
}

std::optional<PlotPolar> plot_polar(const std::optional<network::Polar>& value) {
  if (!value) return std::nullopt;
  return plot_polar(*value);
}

double plain(Real value) { return static_cast<double>(value.value()); }

// NaN or infinity in either part gives no value at all. Otherwise the angle lies between -180 and
// 180 degrees: 0 + 2i becomes magnitude 2 at 90 degrees.
std::optional<PlotPolar> plot_polar(exact::Complex z) {
  if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) return std::nullopt;
  return PlotPolar{std::abs(z), std::arg(z) * 180.0 / exact::pi};
}

std::optional<double> finite(double value) {
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

PlotPoint plot_point_from_classic(const GridPoint& where, const design::Point& point) {
  PlotPoint plot;
  plot.index = where.index;
  plot.freq_mhz = plain(where.frequency->freq);
  plot.lmax_nh = plain(where.lmax);
  plot.ct_pf = plain(where.ct);
  plot.rl_ohm = plain(where.rl);
  plot.re_ohm = plain(where.re);
  plot.c1_pf = plain(where.c1);
  // Tells the Touchstone writer to narrow each value back to float before printing: a single 0.1
  // widened to double would otherwise print as 0.10000000149011612.
  plot.singles = true;
  plot.device_s11 = plot_polar(where.frequency->device.s11);
  plot.device_s22 = plot_polar(where.frequency->device.s22);
  if (point.s_prime) {
    std::array<PlotPolar, 4> s_prime;
    for (std::size_t p = 0; p < 4; ++p) s_prime[p] = plot_polar((*point.s_prime)[p]);
    plot.s_prime = s_prime;
  }
  if (point.k) plot.k = plain(*point.k);
  plot.outcome = outcome_name(point.outcome);
  if (point.l_nh) plot.l_nh = static_cast<double>(*point.l_nh);
  if (point.c2) plot.c2_pf = plain(*point.c2);
  plot.gamma_load = plot_polar(point.gamma_load);
  plot.gamma_input = plot_polar(point.gamma_input);
  plot.s22_prime = plot_polar(point.s22_prime);
  if (point.fault) plot.error = point.fault->message + " (" + std::to_string(point.fault->code) + ")";
  return plot;
}

PlotPoint plot_point_from_exact(const GridPoint& where, const exact::Result& result) {
  PlotPoint plot;
  plot.index = where.index;
  plot.freq_mhz = where.frequency->freq_mhz;
  plot.lmax_nh = where.exact.lmax;
  plot.ct_pf = where.exact.ct;
  plot.rl_ohm = where.exact.rl;
  plot.re_ohm = where.exact.re;
  plot.c1_pf = where.exact.c1;
  plot.singles = false;
  const exact::SParams& device = where.frequency->device_exact;
  // The device fields are not optional, so a value that is not finite shows as magnitude 0 at 0
  // degrees.
  plot.device_s11 = plot_polar(device.s11).value_or(PlotPolar{});
  plot.device_s22 = plot_polar(device.s22).value_or(PlotPolar{});
  // S' exists unless the conversion failed before the search began.
  if (result.outcome != exact::Outcome::error || result.trial_nh != 0) {
    const exact::SParams& s = result.overall;
    const auto s11 = plot_polar(s.s11), s12 = plot_polar(s.s12), s21 = plot_polar(s.s21),
               s22 = plot_polar(s.s22);
    // All four or none, because the Touchstone writer reads all four once s_prime is set. One NaN
    // among them leaves it empty, and that writer then leaves the frequency out.
    if (s11 && s12 && s21 && s22) plot.s_prime = std::array<PlotPolar, 4>{*s11, *s12, *s21, *s22};
    plot.k = finite(result.k);
  }
  plot.outcome = exact::outcome_name(result.outcome);
  plot.l_nh = finite(result.l_nh);
  plot.c2_pf = finite(result.c2_pf);
  plot.gamma_load = plot_polar(result.gamma_load);
  plot.gamma_input = plot_polar(result.gamma_input);
  plot.s22_prime = plot_polar(result.s22_prime);
  // Stays empty for every other outcome, even where S' was dropped above; the Touchstone writer
  // then gives "no value" as the reason.
  if (result.outcome == exact::Outcome::error) plot.error = result.error;
  return plot;
}

PlotPoint plot_point_of(const GridPoint& where, const PointResult& point) {
  // compute_point fills only the member of the model it ran, so the other one must not be read
  // here.
  return point.model == Model::exact ? plot_point_from_exact(where, point.exact)
                                     : plot_point_from_classic(where, point.classic);
}

}  // namespace cli
