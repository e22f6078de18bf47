// The layering of the source tree: which top-level folders a file may
// include from, read from the sources (no build needed). Dependencies point
// downward only; each row lists the include prefixes a folder must not use.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include "tests/support/tree_paths.h"

namespace {

namespace fs = std::filesystem;

struct Rule {
  const char* folder;                  // files under this folder of the source tree
  const char* except;                  // a subfolder the row does not cover, or ""
  std::vector<const char*> forbidden;  // include prefixes it may not use
};

// The list column row is header-only (list_column_types): data/ and the
// graphics helpers may read it.
const std::set<std::string> kAllowed = {"ui/lists/columns/list_column.h"};

const std::vector<const char*> kAboveGraphics = {"ui/", "battle/", "online/", "frontend/", "app/"};
// The battle engine (battle/ with the sequencer's battle side in
// battle/presentation/directions/ and the duel rules in
// battle/presentation/duel_rules/) sits below the battle's presentation
// library (the other folders of battle/presentation/).
const std::vector<const char*> kAboveEngine = {"ui/",
                                               "graphics/",
                                               "app/",
                                               "battle/presentation/scene/",
                                               "battle/presentation/map_view/",
                                               "battle/presentation/camera/",
                                               "battle/presentation/projectiles/",
                                               "battle/presentation/popups/",
                                               "battle/presentation/sounds/",
                                               "battle/presentation/fog/",
                                               "battle/presentation/figures/"};
const Rule kRules[] = {
    {"platform/", "", kAboveGraphics},
    {"foundation/", "", kAboveGraphics},
    {"data/", "", kAboveGraphics},
    {"graphics/", "", kAboveGraphics},
    {"sound/", "", kAboveGraphics},
    {"ui/", "", {"battle/", "online/", "frontend/", "app/"}},
    {"battle/", "battle/presentation/", kAboveEngine},
    {"battle/presentation/directions/", "", kAboveEngine},
    {"battle/presentation/duel_rules/", "", kAboveEngine},
    {"battle/presentation/", "battle/presentation/directions/", {"online/", "frontend/", "app/"}},
    // The front end sits below the online scenes; the scenes below the program.
    {"frontend/", "", {"online/", "battle/", "app/"}},
    {"online/", "online/scenes/", {"online/scenes/", "frontend/", "app/"}},
    {"online/scenes/", "", {"app/"}},
};

// The header of a line `#include "x"`, or "".
std::string QuotedInclude(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return "";
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || line[i] != '"') return "";
  const size_t end = line.find('"', i + 1);
  return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

std::vector<std::string> Violations(const fs::path& root, const Rule& rule) {
  std::vector<std::string> found;
  const fs::path dir = root / rule.folder;
  if (!fs::is_directory(dir)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".inc")) continue;
    const std::string rel = fs::relative(entry.path(), root).generic_string();
    if (*rule.except != '\0' && rel.rfind(rule.except, 0) == 0) continue;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      const std::string header = QuotedInclude(line);
      if (header.empty()) continue;
      if (kAllowed.count(header)) continue;
      for (const char* prefix : rule.forbidden) {
        if (header.rfind(prefix, 0) == 0) found.push_back(rel + ":" + std::to_string(number) + " " + header);
      }
    }
  }
  return found;
}

TEST(Layering, IncludesPointDownward) {
  const fs::path root = ORVEX_SOURCE_DIR;
  for (const Rule& rule : kRules) {
    SCOPED_TRACE(rule.folder);
    EXPECT_EQ(Violations(root, rule), std::vector<std::string>{});
  }
}

// The check sees a violation where one is.
TEST(Layering, SeesAnUpwardInclude) {
  const fs::path root = fs::temp_directory_path() / ("orvex-layering-" + std::to_string(::getpid()));
  fs::create_directories(root / "graphics/widgets");
  std::ofstream(root / "graphics/widgets/bad.cpp") << "#include \"ui/widgets/modal_loop.h\"\n"
                                                      "#include \"ui/lists/columns/list_column.h\"\n";
  const std::vector<std::string> found = Violations(root, kRules[3]);
  fs::remove_all(root);
  EXPECT_EQ(found, std::vector<std::string>{"graphics/widgets/bad.cpp:1 ui/widgets/modal_loop.h"});
}

// The engine's own presentation folder may not reach the presentation
// library; the library may not reach the program.
TEST(Layering, SeesTheBattleEngineReachingItsPresentation) {
  const fs::path root = fs::temp_directory_path() / ("orvex-layering-battle-" + std::to_string(::getpid()));
  fs::create_directories(root / "battle/presentation/directions");
  fs::create_directories(root / "battle/presentation/scene");
  std::ofstream(root / "battle/presentation/directions/bad.cpp")
      << "#include \"battle/presentation/scene/battle_scene.h\"\n"
         "#include \"battle/world.h\"\n";
  std::ofstream(root / "battle/presentation/scene/bad.cpp") << "#include \"app/startup.h\"\n"
                                                               "#include \"ui/sprites/battle_view.h\"\n";
  std::vector<std::string> found;
  for (const Rule& rule : kRules) {
    const std::vector<std::string> v = Violations(root, rule);
    found.insert(found.end(), v.begin(), v.end());
  }
  fs::remove_all(root);
  EXPECT_EQ(found, (std::vector<std::string>{
                       "battle/presentation/directions/bad.cpp:1 battle/presentation/scene/battle_scene.h",
                       "battle/presentation/scene/bad.cpp:1 app/startup.h"}));
}

}  // namespace
