// What the orvex-scenes end-to-end tests read from a run: its stdout lines
// until it ends, the lines of a file (the UI trace, a script) and the
// checked-in scripts' paths, the program's log, a rectangle of a shot.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/png.h"
#include "tests/support/child_process.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {

// Every stdout line of a run until it ends or the deadline passes.
inline std::vector<std::string> LinesOf(ChildProcess& run, std::chrono::steady_clock::time_point deadline) {
  std::vector<std::string> lines;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const std::optional<std::string> line = run.Line(static_cast<int>(left.count()));
    if (!line) break;
    lines.push_back(*line);
  }
  return lines;
}

// Every stdout line of a run until it ends. The run's own waits count its
// frames, and a loaded machine draws fewer of them a second, so a deadline
// of wall time cut slow runs short; the run counts as hung only once it
// stops drawing: when `trace`, its UI trace written with a line a frame
// (ORVEX_UI_TRACE_FRAMES=1), and its output have not grown for `stall`.
// A hung run's last line says so.
inline std::vector<std::string> LinesUntilEnd(ChildProcess& run, const std::string& trace,
                                              std::chrono::seconds stall = std::chrono::seconds(60)) {
  std::vector<std::string> lines;
  std::uintmax_t size = 0;
  auto moved = std::chrono::steady_clock::now();
  for (;;) {
    const std::optional<std::string> line = run.Line(500);
    const auto now = std::chrono::steady_clock::now();
    if (line) {
      lines.push_back(*line);
      moved = now;
      continue;
    }
    if (run.output_ended()) break;
    std::error_code ec;
    const std::uintmax_t grown = std::filesystem::file_size(trace, ec);
    if (!ec && grown != size) {
      size = grown;
      moved = now;
    } else if (now - moved >= stall) {
      lines.push_back("(hung: no frame and no line for " + std::to_string(stall.count()) + " s)");
      break;
    }
  }
  return lines;
}

inline bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

inline std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The program's log lines (the time stamp cut off).
inline std::vector<std::string> LogTexts(const std::string& path) {
  std::vector<std::string> texts;
  for (const std::string& l : FileLines(path)) {
    const auto tab = l.find('\t');
    texts.push_back(tab == std::string::npos ? l : l.substr(tab + 1));
  }
  return texts;
}

inline std::string ScriptPath(const char* name) {
  return std::string(ORVEX_SOURCE_DIR) + "/tools/scenes/scripts/" + name;
}

// The pixels of a shot's rectangle; empty when the file cannot be read or
// is smaller than the rectangle.
inline std::vector<uint32_t> ShotRect(const std::string& path, int x, int y, int w, int h) {
  platform::PngImage image;
  std::vector<uint32_t> out;
  if (!platform::ReadPng(path, &image) || image.width < x + w || image.height < y + h) return out;
  for (int r = y; r < y + h; ++r) {
    out.insert(out.end(), image.pixels.begin() + r * image.width + x, image.pixels.begin() + r * image.width + x + w);
  }
  return out;
}

}  // namespace orvex::test
