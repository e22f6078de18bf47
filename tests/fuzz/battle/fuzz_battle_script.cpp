// Battle scripts and facts files: any bytes through the parser. A script
// that parses gives facts that parse again to the same facts.
#include <cstdlib>
#include <string>

#include "battle/headless/runner.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/battle/setups.h"

// The last seed passes its length, 12, because the text holds a NUL after "setup "; built from the
// bare literal, the string would end after 6 characters.
ORVEX_FUZZ_SEEDS {
  std::vector<std::string> seeds;
  for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles()) seeds.push_back(b.script);
  seeds.push_back(
      "setup practice rank=12 seed=7 plan=14\nmode 2\ncommander none\nlocal-sides a: 1 b: 0\nadvice on\n"
      "ai 1 on\ndelegation 3 1 0 1 0\none-shot gate-broken 1 general-retreat 0\nskip-at 40\n"
      "answer ask 6196 yes\ntune 214 40\nperturb 120 b 5 troops +1\nat 3 0 delayed move 0x7 @4095,0\n");
  seeds.push_back("setup x\nat 1 0 delayed move 0x7 @1,\nat 99999999999 0 delayed stop\n");
  seeds.push_back(std::string("setup \0x\n#\r\n", 12));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The same bytes go through both parser modes with a fresh script each time, and a refusal in
  // one mode still leaves the other to run.
  for (bool facts : {false, true}) {
    battle::headless::Script script;
    std::string error;
    if (!battle::headless::ParseScript(text, &script, &error, facts)) {
      // Searching from position 0 makes this a prefix test, so an empty error aborts too.
      if (error.rfind("line ", 0) != 0) std::abort();  // every refusal names its line
      continue;
    }
    const std::string once = battle::headless::FactsText(script, 12, 0x1234);
    battle::headless::Script again;
    // The flag is true in both passes, since the text parsed here is FactsText output even when
    // the input was read as a script.
    if (!battle::headless::ParseScript(once, &again, &error, true)) std::abort();
    // Compares the two written texts, not the input, whose spelling may differ; both calls pass
    // the same 12 and 0x1234, so only the script can make them differ.
    if (battle::headless::FactsText(again, 12, 0x1234) != once) std::abort();
  }
  return 0;
}
