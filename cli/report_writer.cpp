// The HTML report of the whole run: the command, the device file's header,
// the chart of one design and every point as the JSON output writes it.

#include "chart/report.hpp"
#include "cli/columns.hpp"
#include "cli/output_file.hpp"
#include "cli/plot_writers.hpp"

namespace cli {

namespace {

class ReportWriter final : public PointWriter {
 public:
  ReportWriter(const std::string& path, const Grid& grid, const RunDescription& run,
               std::uint64_t chart_point)
      : output_(path), run_(run), design_(grid, chart_point), columns_(shown_columns(run.model_settings)) {
    // push_back rather than assigning "[": GCC 12 warns falsely
    // (-Wrestrict) on the inlined assign of a literal.
    points_json_.push_back('[');
  }

  void render(const GridPoint&, const PointResult&, std::string&) const override {}

  void point(const GridPoint& where, const PointResult& point, const std::string&) override {
    if (design_.holds(where.index)) design_.take(plot_point_of(where, point));
    render_json_point(where, point, columns_, text_);
    if (where.index > 0) points_json_.append(",\n");
    points_json_.append(text_);
  }

  void finish() override {
    points_json_.push_back(']');
    chart::ReportData report;
    report.title = "rfstage design: " + (run_.device == "-" ? std::string("standard input") : run_.device);
    report.command_line = run_.command_line;
    report.device_header.reserve(run_.device_comments.size() + 1);
    for (const std::string& comment : run_.device_comments) report.device_header.push_back("!" + comment);
    if (!run_.option_line.empty()) report.device_header.push_back(run_.option_line);
    report.chart = design_.data(run_);
    report.points_json = std::move(points_json_);
    output_.write(chart::html_report(report));
    output_.commit();
  }

 private:
  OutputFile output_;
  RunDescription run_;
  ChartDesign design_;
  std::vector<std::size_t> columns_;  // of the JSON points, as the results show them
  std::string text_;
  std::string points_json_;
};

}  // namespace

std::unique_ptr<PointWriter> make_report_writer(const std::string& path, const Grid& grid,
                                                const RunDescription& run, std::uint64_t chart_point) {
  return std::make_unique<ReportWriter>(path, grid, run, chart_point);
}

}  // namespace cli
