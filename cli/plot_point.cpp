#include "cli/plot_point.hpp"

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

}  // namespace cli
