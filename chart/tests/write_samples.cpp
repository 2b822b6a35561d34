// Writes every sample chart as NAME.svg and two reports (a short run and one
// with more points than the page lists at once) into the directory given,
// for the rendering and browser tests and for looking at.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "chart/chart.hpp"
#include "chart/report.hpp"
#include "chart/tests/sample_designs.hpp"

namespace {

bool write(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  out.close();
  if (!out) std::cerr << "write_samples: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_samples DIRECTORY\n";
    return 2;
  }
  const std::string directory = argv[1];
  bool ok = true;
  for (const auto& [name, data] : chart_samples::sample_charts()) {
    ok = write(directory + "/" + name + ".svg", chart::svg(data)) && ok;
  }
  ok = write(directory + "/report.html", chart::html_report(chart_samples::sample_report(40, 2))) && ok;
  ok = write(directory + "/report_large.html", chart::html_report(chart_samples::sample_report(400, 15))) &&
       ok;
  return ok ? 0 : 1;
}
