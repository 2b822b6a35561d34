#include "run/verification.hpp"

#include "design/number_text.hpp"

namespace run {

std::vector<startup::DeviceSample> band_of(const touchstone::Device& device) {
  std::vector<startup::DeviceSample> band;
  band.reserve(device.network.size());
  for (const touchstone::NetworkRecord& r : device.network)
    band.push_back({r.frequency_mhz,
                    {touchstone::to_complex(r.s11), touchstone::to_complex(r.s12),
                     touchstone::to_complex(r.s21), touchstone::to_complex(r.s22)}});
  return band;
}

bool checks_asked(const design::Settings& settings) { return settings.verify || settings.series.has_value(); }

void verify_record(startup::Band band, const design::Settings& settings, design::Record& record) {
  if (record.outcome != outcome::Outcome::oscillates || !record.l_nh || !record.c2_pf) return;
  using design::Element;
  const double f0 = record.freq_mhz.value;
  startup::Stage stage;
  stage.re_ohm = record.value(Element::re).value;
  stage.c1_pf = record.value(Element::c1).value;
  stage.l_nh = record.l_nh->value;
  stage.ct_pf = record.value(Element::ct).value;
  stage.rl_ohm = record.value(Element::rl).value;
  stage.c2_pf = record.c2_pf->value;
  if (settings.series) {
    const startup::BuildableChoice choice = startup::buildable_choice(band, stage, f0, *settings.series);
    if (choice.found) {
      record.l_buildable_nh = design::finite_number(choice.l_nh);
      record.c2_buildable_pf = design::finite_number(choice.c2_pf);
      record.buildable_f_osc_mhz = design::finite_number(choice.f_osc_mhz);
      record.buildable_loop_mag = design::finite_number(choice.loop_mag);
    }
  }
  if (!settings.verify) return;
  // With --series the stage that gets built is the one of standard parts.
  if (settings.series) {
    if (!record.l_series_nh || !record.c2_series_pf) return;
    stage.l_nh = record.l_series_nh->value;
    stage.c2_pf = record.c2_series_pf->value;
  }
  const startup::PointVerification checked = startup::verify_point(band, stage, f0);
  record.modes_starting = design::Number{static_cast<double>(checked.modes_starting), design::Digits::whole};
  if (checked.oscillation) {
    record.f_osc_mhz = design::finite_number(checked.oscillation->f_mhz);
    record.osc_loop_mag = design::finite_number(checked.oscillation->loop_mag);
    record.loaded_q = design::finite_number(checked.oscillation->loaded_q);
  }
  for (const double f : checked.spurious_mhz) {
    if (!record.spurious_mhz.empty()) record.spurious_mhz.push_back(';');
    design::append_number(record.spurious_mhz, design::double_number(f));
  }
}

}  // namespace run
