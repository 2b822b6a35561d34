#pragma once
// Inside the command line: what its commands share, and how the verify
// command is declared to CLI11 and checked once parsed.

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "cli/options.hpp"

namespace cli {

std::string lowered(std::string text);
// "table", "csv" or "json", in any case; a UsageError otherwise.
results::Format format_named(const std::string& text);

// -o FILE, -j N and -q, as every command has them.
void add_output_options(CLI::App& command, std::string& output, unsigned& jobs, bool& quiet,
                        const char* jobs_help, const char* quiet_help);

// The verify command's options as CLI11 holds them until they are checked.
struct VerifyCommand {
  CLI::App* app = nullptr;
  CLI::Option *device = nullptr, *re = nullptr, *c1 = nullptr, *l = nullptr, *c2 = nullptr, *rl = nullptr;
  CLI::Option *f0 = nullptr, *format = nullptr, *chart = nullptr, *tolerance = nullptr, *trials = nullptr;
  CLI::Option *seed = nullptr, *distribution = nullptr, *capture = nullptr, *samples = nullptr,
              *tune_ct = nullptr;
  std::string f0_text, format_text, chart_path, tolerance_text, samples_path, tune_ct_text;
};

std::unique_ptr<VerifyCommand> add_verify_command(CLI::App& app, VerifyOptions& options);
// Checks what CLI11 does not: required parts, the options that need --f0,
// the file names. Throws UsageError.
void finish_verify_command(const VerifyCommand& command, VerifyOptions& options);

}  // namespace cli
