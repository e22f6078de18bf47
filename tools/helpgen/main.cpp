// helpgen: checks the help content and shows what the build makes of it.
//
//   helpgen check FILE   reads and checks a content source, prints its counts
//   helpgen pages FILE   prints the pages' message source
//   helpgen tables FILE OUT   writes the tables' include (the build's step)
//
// Exit status: 0 done, 1 the content is refused or a file cannot be read
// or written, 2 a wrong argument.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/helpgen/helpgen_core.h"

namespace {

constexpr const char* kUsage =
    "usage: helpgen check FILE        check a help content source and print its counts\n"
    "       helpgen pages FILE        print the pages' message source\n"
    "       helpgen tables FILE OUT   write the topic and link tables' include\n"
    "       helpgen --help\n";

int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "helpgen: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

bool Read(const char* path, helpgen::Content* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "helpgen: cannot read %s\n", path);
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  if (!helpgen::ReadContent(text, content, &error)) {
    std::fprintf(stderr, "helpgen: %s: %s\n", path, error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 2) return Usage("no command");
  const std::string command = argv[1];
  const int wanted = command == "tables" ? 4 : 3;
  if (command != "check" && command != "pages" && command != "tables") return Usage("unknown command");
  if (argc != wanted) return Usage("wrong number of arguments");
  helpgen::Content content;
  if (!Read(argv[2], &content)) return 1;
  if (command == "check") {
    std::fputs(helpgen::Counts(content).c_str(), stdout);
  } else if (command == "pages") {
    std::fputs(helpgen::PagesSource(content).c_str(), stdout);
  } else {
    // Written through a temporary name, so a failed run leaves no half file.
    const std::string out = argv[3];
    const std::string temp = out + ".tmp";
    {
      std::ofstream file(temp, std::ios::binary | std::ios::trunc);
      file << helpgen::TableInclude(content);
      if (!file) {
        std::fprintf(stderr, "helpgen: cannot write %s\n", temp.c_str());
        return 1;
      }
    }
    if (std::rename(temp.c_str(), out.c_str()) != 0) {
      std::fprintf(stderr, "helpgen: cannot write %s\n", out.c_str());
      return 1;
    }
  }
  return 0;
}
