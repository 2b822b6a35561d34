// The HTML report of the whole run: the command, the device file's header,
// the chart of one design and every point as the JSON output writes it.

#include "chart/report.hpp"
#include "results/cell_text.hpp"
#include "results/chart_design.hpp"
#include "results/writers.hpp"

namespace results {

namespace {

class ReportWriter final : public PointSink {
 public:
  ReportWriter(const std::string& path, const RunDescription& run, std::uint64_t chart_point,
               std::vector<const Column*> columns)
      : output_(path), run_(run), design_(*run.grid, chart_point), columns_(std::move(columns)) {
    // The page's download takes the report's name: sweep.html offers sweep.csv.
    const std::string base = path.substr(path.rfind('/') + 1);
    csv_name_ = base.substr(0, base.rfind('.')) + ".csv";
    // push_back rather than assigning "[": GCC 12 warns falsely
    // (-Wrestrict) on the inlined assign of a literal.
    points_json_.push_back('[');
  }

  void point(const design::Record& record) override {
    design_.take(record);
    if (record.index > 0) points_json_.append(",\n");
    append_json_object(points_json_, record, columns_);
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
    // The table's marks, but for the model's own (the unreliable mark): the
    // report shows each frequency in full, interpolated or not.
    for (const Column* column : results::person_columns(*run_.model, run_.settings))
      if (column->table_style != TableStyle::mark || column->filled == Filled::model_own)
        report.default_columns.emplace_back(column->name);
    report.input_columns.emplace_back("freq_mhz");
    for (const design::ElementInfo& element : design::elements)
      report.input_columns.emplace_back(element.column);
    report.csv_file_name = csv_name_;
    output_.write(chart::html_report(report));
    output_.commit();
  }

 private:
  OutputFile output_;
  RunDescription run_;
  ChartDesign design_;
  std::vector<const Column*> columns_;  // of the JSON points, as the results show them
  std::string points_json_;
  std::string csv_name_;
};

}  // namespace

std::unique_ptr<PointSink> make_report_writer(const std::string& path, const RunDescription& run,
                                              std::uint64_t chart_point, std::vector<const Column*> columns) {
  return std::make_unique<ReportWriter>(path, run, chart_point, std::move(columns));
}

}  // namespace results
