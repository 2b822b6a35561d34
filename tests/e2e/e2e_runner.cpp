// Runs rfstage on one fixture: FIXTURE.in (or the INPUT file given) as
// standard input; standard output must equal FIXTURE.out byte for byte and
// the exit status FIXTURE.status (0 when that file is absent). On a mismatch it prints both transcripts line
// by line with CR and LF made visible.

#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Binary mode keeps CR and LF as they are on disk. A file that can't be opened gives an empty
// string, so only found tells it from an empty file.
std::string read_file(const std::string& path, bool& found) {
  std::ifstream file(path, std::ios::binary);
  found = static_cast<bool>(file);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Keeps a real newline after each <LF> marker so that lines_of can still split the result: CR LF
// becomes <CR><LF> and a line break. The loop variable is unsigned so that bytes from 128 up print
// as two hex digits.
std::string visible(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      shown += "<CR>";
    } else if (c == '\n') {
      shown += "<LF>\n";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// A last line without a newline is kept, and a final newline adds no empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

void print_difference(const std::string& expected, const std::string& actual) {
  const auto want = lines_of(visible(expected));
  const auto got = lines_of(visible(actual));
  std::size_t first = 0;
  while (first < want.size() && first < got.size() && want[first] == got[first]) ++first;
  std::cout << "first difference at line " << first + 1 << "\n";
  const std::size_t from = first >= 3 ? first - 3 : 0;
  for (std::size_t i = from; i < first; ++i) std::cout << "  " << want[i] << "\n";
  for (std::size_t i = first; i < want.size() && i < first + 8; ++i) std::cout << "- " << want[i] << "\n";
  for (std::size_t i = first; i < got.size() && i < first + 8; ++i) std::cout << "+ " << got[i] << "\n";
}

}  // namespace

// Returns 0 on a match, 1 on a mismatch and 2 when the test could not be set up.
int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: e2e_runner RFSTAGE FIXTURE (without extension) [INPUT]\n";
    return 2;
  }
  const std::string program = argv[1];
  const std::string fixture = argv[2];
  const std::string input_path = argc == 4 ? argv[3] : fixture + ".in";
  bool found = false;
  const std::string expected = read_file(fixture + ".out", found);
  if (!found) {
    std::cerr << "missing " << fixture << ".out\n";
    return 2;
  }
  const std::string status_text = read_file(fixture + ".status", found);
  const int expected_status = found ? std::stoi(status_text) : 0;

  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return 2;
  const pid_t child = fork();
  if (child == 0) {
    const int input = open(input_path.c_str(), O_RDONLY);
    // _exit leaves the stdio buffers copied from the parent unflushed. The codes 120 and 121 reach
    // the status comparison below, so a failed open or exec shows up as an exit status mismatch.
    if (input < 0) _exit(120);
    dup2(input, STDIN_FILENO);
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  // The parent must drop its own write end, or read would never see end of file.
  close(pipe_ends[1]);
  std::string actual;
  char buffer[65536];
  // Drained before waitpid: a child that fills the pipe blocks until someone reads, and waiting
  // first would then hang both.
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    actual.append(buffer, static_cast<std::size_t>(got));
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  // Death by a signal is reported as the shell does, for example 128 + 11 = 139 for a segmentation
  // fault.
  const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);

  bool ok = true;
  if (actual != expected) {
    std::cout << fixture << ": standard output differs\n";
    print_difference(expected, actual);
    ok = false;
  }
  if (status != expected_status) {
    std::cout << fixture << ": exit status " << status << ", expected " << expected_status << "\n";
    ok = false;
  }
  return ok ? 0 : 1;
}
