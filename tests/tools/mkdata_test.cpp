/*
 * Checks the sample data generator from two sides: as a built program started through the shell,
 * and in process through RunMkdata with small producers defined here. The tests of the full data
 * set read one finished tree, found once by SharedRun, while the others build tiny trees in a
 * TempTree of their own. Snapshot, Sizes and FirstDifference turn folders and files into values
 * that can be compared. The producers write through a Context and return false to fail the run,
 * and the tests then look at what became of install/, the manifest and the folders beside them.
 * The last tests cover claims on resource ids and the way from written archives back through the
 * game's own reader.
 */
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/resources/resource_archives.h"
#include "foundation/registry.h"
#include "platform/settings_store.h"
#include "tests/data/resources/resource_test_support.h"
#include "tests/support/read_file.h"
#include "tools/mkdata/gen/det_random.h"
#include "tools/mkdata/producer.h"
#include "tools/mkdata/sample_tree.h"
#include "tests/support/tree_paths.h"

namespace {

namespace fs = std::filesystem;
using orvex::test::TempTree;

// The program under test is the one in the build tree, so the tests that start it need it built
// first.
const std::string kMkdata = std::string(ORVEX_BINARY_DIR) + "/tools/mkdata/mkdata";

using orvex::test::ReadWholeFile;

// Every file under `dir` (relative path -> bytes).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Holds each file's whole contents, which suits the tiny trees made here. The map sorts by path,
  // and an empty folder leaves no trace in it.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Keys are relative and use forward slashes, so snapshots of trees at different places compare
    // equal and match the literal paths in the tests.
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).generic_string()] = ReadWholeFile(entry.path());
  }
  return files;
}

// Every file under `dir` (relative path -> size), for trees too large to
// hold in memory twice.
std::map<std::string, std::uintmax_t> Sizes(const fs::path& dir) {
  // Uses the same keys as Snapshot, so two results can be compared directly. Equal sizes say
  // nothing about contents; FirstDifference is the second step for that.
  std::map<std::string, std::uintmax_t> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).generic_string()] = entry.file_size();
  }
  return files;
}

// The offset of the first byte where two files differ (or where the shorter
// ends), -1 when they are equal; read a block at a time.
long long FirstDifference(const fs::path& a, const fs::path& b) {
  std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
  // A file that cannot be opened counts as differing at offset 0. Returning -1 here would let a
  // missing file pass as equal.
  if (!in_a || !in_b) return 0;
  // Each buffer is 1 MiB, so memory use stays the same however large the files are.
  std::vector<char> block_a(1 << 20), block_b(1 << 20);
  long long at = 0;
  for (;;) {
    in_a.read(block_a.data(), static_cast<std::streamsize>(block_a.size()));
    in_b.read(block_b.data(), static_cast<std::streamsize>(block_b.size()));
    // The last read of a file is usually short and sets the stream's fail state, but gcount still
    // gives the bytes it delivered. That is why the loop goes by the counts and not by the stream
    // state.
    const std::streamsize got_a = in_a.gcount(), got_b = in_b.gcount();
    const std::streamsize common = std::min(got_a, got_b);
    // The quick comparison covers only the bytes both reads delivered, since the rest of a buffer
    // may hold data from the round before. The slower search for the exact byte runs only in a
    // block known to differ.
    if (std::memcmp(block_a.data(), block_b.data(), static_cast<std::size_t>(common)) != 0) {
      const auto diff = std::mismatch(block_a.begin(), block_a.begin() + common, block_b.begin());
      // The offset counts from the start of the file: a difference 10 bytes into the second block
      // gives 1048576 + 10 = 1048586.
      return at + (diff.first - block_a.begin());
    }
    // The shared part is equal but one file has ended, so the answer is the length of the shorter
    // one. Files of 3 and 5 bytes with the same first three give 3.
    if (got_a != got_b) return at + common;
    // Both counts are equal here, so zero means both files ended together. A file of exactly 1 MiB
    // needs a second, empty round to get here, and two empty files arrive in the first.
    if (got_a == 0) return -1;
    at += got_a;
  }
}

// Returns what std::system returns, which on this platform is a wait status and not the exit code.
// Zero still means success, but any other code has to be taken out with WIFEXITED and WEXITSTATUS.
int RunShell(const std::string& command) { return std::system(command.c_str()); }

// The whole sample set the build wrote with this mkdata ($ORVEX_SAMPLE_DIR:
// the sample_data step, which this binary's tests wait for), read in
// place of a run of our own: a whole run is most of this suite's time
// under the sanitizers, and the build's run is the one every other test
// reads. `root` holds install/ and manifest.txt.
struct FirstRun {
  // Stays empty when no tree was found, and Path would then give paths from the file system's
  // root. Tests therefore check status before they use it.
  std::string root;
  // Starts as a failure and becomes 0 only when the constructor finds a manifest. No program is
  // run to get this value.
  int status = -1;
  FirstRun() {
    const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
    // The null test has to come first, as a path cannot be built from a null pointer. Only the
    // manifest is looked for; whether install/ fits it is left to the tests.
    if (sample == nullptr || !fs::is_regular_file(fs::path(sample) / "manifest.txt")) return;
    root = sample;
    status = 0;
  }
  std::string Path(const std::string& sub) const { return root + "/" + sub; }
};

// The static is set up at the first call and kept for the life of the process, so a later change
// of the environment variable is not noticed.
const FirstRun& SharedRun() {
  static const FirstRun run;
  return run;
}

// The sample set is the same whichever compiler built the generator (and
// on whichever machine): the manifest's sizes and SHA-256 sums are pinned.
// A deliberate change to the sample data updates this table with it.
TEST(MkdataTest, ManifestMatchesThePinnedChecksums) {
  // Without a tree the test fails with a message instead of being skipped, so a missing sample
  // step cannot pass unseen.
  const FirstRun& run = SharedRun();
  ASSERT_EQ(0, run.status) << "no sample tree in $ORVEX_SAMPLE_DIR";
  // The literals join into one string with a line per file: path, tab, size, tab, sum, newline.
  // Paths are in plain byte order, so capitals come before small letters and SND/ comes before
  // Scenario/, because N sorts before c. A new line has to go in at its sorted place. Files with
  // the same contents share a sum, as the four MVI movies do.
  const std::string pinned =
      "AdjustParam/AdjustParam.dat\t3768\t40d0c144f5e4d6a76accc6790451992d3466e5ec8b01d90731a17434fe7acc2d\n"
      "DATA/FACEDATA.OVX\t262\taa4a23d9c4eba11eab7cb456ea996b8058781f27bac5ace53f27a2fb64d0b162\n"
      "Msg/OVXMSG00.OVX\t342\ta3ff7b8cb926dc804a803e7276fa93695f22dd224ad71bc1e4635b070d8eaed3\n"
      "Msg/OVXMSG01.OVX\t4852\te6c44866fbc421afe37c5801ee7cb102f5e9d0f0425093ef94be010cbae718b0\n"
      "Msg/OVXMSG03.OVX\t1905\t1d2867668c70248aae876ea47639c936fbd0bfe1637f251186cc5b0fc14184b4\n"
      "Msg/OVXMSG04.OVX\t23645\tc236bbc87cda1247abe06c4dbd3a0b8a07c762d19e3fc2fe1275e1a747b84398\n"
      "Msg/OVXMSG12.OVX\t2280\td7015aaa65e9fc828b46083630cd66fc60a6b1131bb5854c4cc9b31c5f318e46\n"
      "SND/BANK/Battle/400battle_2D.wbd\t56580\t16ddc474898334f82c09279ec3911d8ead994593d0c6de8bd6f23a1d173e9a0d\n"
      "SND/BANK/Battle/400battle_2D.whd\t1276\t149efe3af58c45a467f1869f5fadc9fc7a3b170c5f1a7c2414a4429d3d777fad\n"
      "SND/BANK/Battle/400battle_3D.wbd\t181260\t17403247df17bf6b37dfa24ee1490ebfbe603c66947bf15d154ba16581473b02\n"
      "SND/BANK/Battle/400battle_3D.whd\t3508\tb4b1ca2fd65c4604035a4fd68ae6424f77ddef4e1d783649da14ab6f0d05687e\n"
      "SND/BANK/Battle/500duel_2D.wbd\t12300\t74356a691dbba00aff16921d5c0e44a01fe5be26df64b05f69b75862ad16e1c0\n"
      "SND/BANK/Battle/500duel_2D.whd\t280\t66b4a1648fa2bfb47cf829d8987a1eabdaf1104204656d311d5b8a1479092c66\n"
      "SND/BANK/Common/000common_2D.wbd\t31784\t33d77a803377fe8b77b66ba8c7a33496f33b67419a37e1e45d69d9cbf9107e05\n"
      "SND/BANK/Common/000common_2D.whd\t1124\tfa8a5dff0f6b140efc8ee6726a986a9f4e2546d5aac1c26ddcf76bb4d622bac4\n"
      "SND/BANK/Common/100happen_2D.wbd\t26844\t4dbb50706d002a451c5a632732d4341c85bec7a183870900cb002b61768661b9\n"
      "SND/BANK/Common/100happen_2D.whd\t1288\ta9f29beb414c9a07bae4c728097b8cbf536d909090bc5c46b1eded07053e523c\n"
      "SND/BANK/Common/200event_2D.wbd\t205324\t1e0e9199b51182fceffe8c0d26c0846aedf78dff3761f6934b3b59624ddf30f2\n"
      "SND/BANK/Common/200event_2D.whd\t6432\t26c199d161c315e11967e545952c883f298224b7fb26093ba6174bb8d4301e48\n"
      "SND/BANK/Common/300jingle.wbd\t28684\t63c7f83baea3fe8d3fe28fcc34a8666c24b7f2c5b4779c256970d6826b49ee20\n"
      "SND/BANK/Common/300jingle.whd\t704\t08fab3977b2c268c012afc81a16706fda42644fc4899c11450939cab8507b978\n"
      "SND/BGM/Battle/BGM22.hvs\t11945\t64dea4b487ecf7c942d914fcd70b7caacb737de2bb18fa3bdd02e5c1f361c610\n"
      "SND/BGM/Battle/BGM23.hvs\t13400\t35fcaa7f00c3af95ad4ff2732d073e0e71ce94c6377146ef6ca7517822563370\n"
      "SND/BGM/Battle/ORVEX_BATTLE.atslw\t142263\ta9f3f85dcb4cba420d30107fc263c21adb8dfee669fc6daa1a3509d5c223a8ac\n"
      "SND/BGM/Common/BGM01.hvs\t11868\t2ef8b5de27c787c949ed0e7c8836e040df239c10e5b03fdeef8ff076752089e1\n"
      "SND/BGM/Common/BGM24.hvs\t12065\t3b55976d558ea629420c767e9a88e5a6b7189bd7387178b1c091bf14564833c7\n"
      "SND/BGM/Common/BGM25.hvs\t13591\t54b31b472b71c31947401451c00c514f838cbef4cebc83fa3e633b86d01cf778\n"
      "SND/BGM/Common/BGM26.hvs\t12201\t34e722a3a65e976ed5104b838ec1eb3d2b02c57d795e231714b0af1f120617e4\n"
      "SND/BGM/Common/BGM28.hvs\t13964\t10ce41808f46c5cb91f9023a3d50ff9fcde8d07c791fb6ee1d56d67a7b43ba3d\n"
      "SND/BGM/Common/BGM29.hvs\t12220\t487f4d3dda6045972ede813ce9a79f5a2578f3f369e355b4de3e372b2e04ffb2\n"
      "SND/BGM/Common/BGM31.hvs\t13166\tb91838ca56f8cfc038fe2c95aaba1d496aae0944508477f14766dd396b928b78\n"
      "SND/BGM/Common/BGM35.hvs\t12321\t147c2b401c063d2f73df570a7ae0162e03f27feebba5d8483cd3d70840549c76\n"
      "SND/BGM/Common/BGM_J03.hvs\t13370\t6933a6739513de18e20ebad293f8409244307e5b6dce817092f34f55ad87d52d\n"
      "SND/BGM/Strategy/BGM02.hvs\t10633\tf3e5cbb87f09d6904938a945670cfd6cb3299efc22a662f77dbbcfc7bdb54b5a\n"
      "SND/BGM/Strategy/BGM03.hvs\t11924\t8363f720888f0d420ed07d8c0ee101b3248aa5e34c33ac22285f4a2585659947\n"
      "SND/BGM/Strategy/BGM04.hvs\t10927\t8a7bbc1f5e7082bfd62717262109bc05b1f14317c6d0df5c101eeaed88e1f603\n"
      "SND/BGM/Strategy/BGM05.hvs\t11710\t8864a37322ff7f92f87244d083fd1e33eced91848aff76ca01cab2736d25fcba\n"
      "SND/BGM/Strategy/BGM06.hvs\t11116\t57a223fc87469079e1ac6f0050df5b02fc47ce8503f9f11a7c62944647507f32\n"
      "SND/BGM/Strategy/BGM07.hvs\t12281\t4dd6da7ef2563fa5a0c97f7ff0bcac6f46ac84768ac54065841e7c5e4d48f603\n"
      "SND/BGM/Strategy/BGM08.hvs\t10931\t00950433ba8f3e5f864e62ee81db6b0c082df0a19d4d34627fff55dd07458671\n"
      "SND/BGM/Strategy/BGM09.hvs\t12308\t3eee68ae61fd804a429ccf198b93ee7579bc76bc6dd3be73984c733d986c1b80\n"
      "SND/BGM/Strategy/BGM10.hvs\t11206\tb2bb84439d50027a05e763b258216764626d52e48aa75cf7f72706b49bd3530f\n"
      "SND/BGM/Strategy/BGM11.hvs\t12233\t33c5313a812f75c7652bf89190e41e11a0e3dd3d98ca82438c010cc4e78f06d5\n"
      "SND/BGM/Strategy/BGM12.hvs\t11600\tba154ac3be7272e18b9d09cfde620020824e5f97fb8c52846decfd146674d657\n"
      "SND/BGM/Strategy/BGM13.hvs\t12930\t7fc993a97dfd507f12a654f8d5f4c8d1c90c573266a39c28415b282508772901\n"
      "SND/BGM/Strategy/BGM27.atslw\t33718\t6aac9ebc01c543c1e30c71456a7eb251f902106d776d5da445e4a15347bb3ad0\n"
      "SND/BGM/Strategy/BGM30.atslw\t25277\t69c0b14dd4f5efcb4bcec405a8814b60c0b263fe5be60a1757411b3303e61e0c\n"
      "SND/BGM/Strategy/BGM32.atslw\t33412\td930ec2512d9620f34807e81aa451cf6f916ff1ed68cb3d885b5b6a3649077a6\n"
      "SND/VOICE/Battle/B_BAKU_001_01.hvl\t3815\t55cd6cbbf50c08aa7d1d2a52313c860f5aaf0289e6e7eb2d25490b1209a286d1\n"
      "SND/VOICE/Battle/B_BAKU_011_02.hvl\t3819\t563febc54239e2d733026ad6156e1d6d8940ae806afdb8d103bf783fe0b24535\n"
      "SND/VOICE/Battle/B_DETH_001_01.hvl\t3819\t14242ccffb169c42a2f222ee068e43bed4c3373e2a2b2fb06a1a2f7ae9e331f6\n"
      "SND/VOICE/Battle/B_DETH_018_01.hvl\t3786\t5dc23b08d3edfc5b9d3a0ce22a341c515687c7d1bea33b24a1de3716aeed9773\n"
      "SND/VOICE/Battle/B_KAI_001_01.hvl\t3795\t5d4bc00ced6cd00803b67e3c92a159b47cc77c24a1b4c9b8ea013f02e8ac9fd6\n"
      "SND/VOICE/Battle/B_KAI_008_03.hvl\t3837\tee6d7d88ef80608b8d43f6d15d8ccb4baba5f280ab30833e0e44895c7da3d6f1\n"
      "SND/VOICE/Battle/B_NIGE_001_01.hvl\t3832\t46e62f42a2f0616fd6c54137365a6f51baf512413f6cff8a0840429f3fbc0104\n"
      "SND/VOICE/Battle/B_NIGE_011_02.hvl\t3795\tf3102b75aaf8372dd83297b9b14e8a565dad279ef12a539b5bee3a5d6eb74854\n"
      "SND/VOICE/Battle/B_OK_001_01.hvl\t3796\ta72b0cf3bc4c4d57277ba5f89cc7bb15ff4e32ad5727420ea292d8abb8c36c09\n"
      "SND/VOICE/Battle/B_OK_016_03.hvl\t3801\t689aab0dc6373db745ab634d32a26ba03b036e518d780ac1ae950faaca1035ec\n"
      "SND/VOICE/Battle/B_OP_001_01.hvl\t3805\t9cce5817081205d3302b36c136410b6c1ffdb6dea8071ac86f6381730744834e\n"
      "SND/VOICE/Battle/B_OP_015_02.hvl\t3817\td7ba618a34e76e55d3b933d2a657fad5733d5c520d987cd81f69515e453e2f90\n"
      "SND/VOICE/Battle/B_RPT_998_01.hvl\t3814\tfa896927e7a039b6b885d4f78829a48555ffc269a8ad4c7ba8af8ee7fd92628e\n"
      "SND/VOICE/Battle/B_RPT_998_02.hvl\t3813\tad16951b012894b127f412d1d72958b2783aed684f3ae5c350dcec4a4d8c6f63\n"
      "SND/VOICE/Battle/B_RPT_998_03.hvl\t3824\t76c0d91e767e618d641c631e45a2d0b637193b9aff007232601f7726c94ead9c\n"
      "SND/VOICE/Battle/B_RPT_998_04.hvl\t3834\t6da93b9381b99b5a99be80e451eb58a8a027a95e88901efa32ed0d41670bec9f\n"
      "SND/VOICE/Battle/B_RPT_998_05.hvl\t3823\te0a5eb4516ed9e188f9fcc5720a29b9ec1deadcfa5d817c0fd26caaa6bb1989f\n"
      "SND/VOICE/Battle/B_RPT_998_06.hvl\t3815\t03f13dc87f9ccbabd2cb54ded20864dc752d82e085c3ada0584051dea317958b\n"
      "SND/VOICE/Battle/B_SAI_001_01.hvl\t3804\t9a19740bf6d96c1737fa06ed669484444cb2b68a07fcb9c0e1cdc9301a7ff078\n"
      "SND/VOICE/Battle/B_SAI_008_03.hvl\t3818\tb45e569159db2b0f302ecb90f2a03155cc378ce0d6e3cb6629a1e97facd9bbb4\n"
      "SND/VOICE/Battle/B_SP_276_01.hvl\t3808\t51b67f89e9580f65add3a1ef560e9eff1748ca29838ee74d0db506c674c0703f\n"
      "SND/VOICE/Battle/B_SP_289_01.hvl\t3836\tc5d3d8ad6bfe76bdb9d078f4d755ae02ad5fd5fdcf95f41bb48c1561e78cea7c\n"
      "SND/VOICE/Battle/B_SP_984_01.hvl\t3816\t7082716d04cf2d47a37531d36ba960240fed9578422a9b2bb921a49ec575a59f\n"
      "SND/VOICE/Battle/B_SP_984_10.hvl\t3818\t3aa4958669be495f02ac4d49847ea5f87ffd35b788bbcbd109bb59c6cb516680\n"
      "SND/VOICE/Battle/B_SP_985_01.hvl\t3811\t8cb007303809bcd55886ac51c981a2e5379a9abf37ec684b58c04f41540c523a\n"
      "SND/VOICE/Battle/B_SP_986_01.hvl\t3806\t242e485e98c38f70720000887ce4bb1ccaecc28fb3d0f871bee704b3973355fb\n"
      "SND/VOICE/Battle/B_SP_987_01.hvl\t3792\tdff6edaf50a65e967af50741e0564ae36aa919847faedc33104935cf3cdeb319\n"
      "SND/VOICE/Battle/B_SP_988_01.hvl\t3804\t8983a18d0de03b5a9c94ff515287e424d14376da11f62d7553e1011c68c90c60\n"
      "SND/VOICE/Battle/B_SP_989_01.hvl\t3819\t86446531329db7485bd8d94fd2a744e2371e5dc8e05767e753e901a1658b968f\n"
      "SND/VOICE/Battle/B_SP_990_01.hvl\t3826\t6473b08b1e232f2dff666c96f268d4bd809b43e4ca924582856dc7ae4b6bc697\n"
      "SND/VOICE/Battle/B_SP_991_01.hvl\t3823\t67b6390f6943332f618e44c86bf530161e722bd638ae87ceae38d0a8bc21e3be\n"
      "SND/VOICE/Battle/B_SP_992_01.hvl\t3815\t7201a0f77f220311aa65000f730a7d4bfeaf7c612c7711e907c7e9efa0f6acc3\n"
      "SND/VOICE/Battle/B_SP_993_01.hvl\t3818\tbad447e26a880c6376c2ad61e24fe6987d5f438f2d8953b6c4943d2a9e8a6e72\n"
      "SND/VOICE/Battle/B_SP_994_01.hvl\t3840\t21fb0b828f0850d0e0b062397116294ac56ea1056434c6469a66ec419788890b\n"
      "SND/VOICE/Battle/B_SP_995_01.hvl\t3824\t42abcdf41d63b1d65b342e4f02cbe5e7402523a8fab0fcb3735427f0535bb049\n"
      "SND/VOICE/Battle/B_SP_996_01.hvl\t3815\ta867ab9592a31e9ddc726240f0041c00e262dcf89e39e8e3bb11a12c332d1521\n"
      "SND/VOICE/Battle/B_SP_997_01.hvl\t3809\t7fb07c02a2a827f8d282466cb575e3f013d3e78edf96f5f6230662275808c7cd\n"
      "SND/VOICE/Battle/B_SP_997_10.hvl\t3795\t479fb53630a4ba02e8d6b8423925f1af175d91f9f13e206ce58628809d4f2dda\n"
      "SND/VOICE/Battle/B_TUT_001_01.hvl\t3794\t65af22a6fa158129e39b9db9cf90828d06286d9cf23f09b15d396c49e4508529\n"
      "SND/VOICE/Battle/B_TUT_002_03.hvl\t3807\t6d104e5c5714cb33ed048c22ff454ef3acb49f70e7acd44268ac605a8d50b095\n"
      "SND/VOICE/Battle/B_WIN_001_01.hvl\t3814\t52d0cab6571909461265c48339b4cc7652792da089b5701e355b21f8cffe1dd0\n"
      "SND/VOICE/Battle/B_WIN_018_02.hvl\t3794\tee1c3af2c335fdc7361cd7ceacdf76854252d0a9fdaaaaff780849e13dd4db11\n"
      "SND/VOICE/Battle/DUEL_001_01.hvl\t3798\te6f23ca50f62fda43233975f0d5ce3c99192d2fa9db968c88ecabd418a6109a1\n"
      "SND/VOICE/Battle/DUEL_092_03.hvl\t3812\te11714ebe6f9ade81eb26370c980c0a532d7b2af2522421b69fa23e62460314a\n"
      "SND/VOICE/Strategy/EV02_00_00.hvl\t3841\t0b11241ad088bbe341a6175845d0b6ce346563fb169bd974ef333432c4acd1c4\n"
      "SND/VOICE/Strategy/EV02_00_01.hvl\t3839\tcc53f9bbe04893a765ec5f00854ce15895381561b81f487f5d54c85e6518f16e\n"
      "SND/VOICE/Strategy/EV02_00_02.hvl\t3853\ta4757e4c950b1feb1f4eafe257b417a2b1887b4766cee403974bb867e125343b\n"
      "SND/VOICE/Strategy/EV02_02_01.hvl\t3813\t6acbae368ad299f9df8b6c243bc69b1105b20b639c88b12ef7eef41cffe6b756\n"
      "SND/VOICE/Strategy/EV13_00_00.hvl\t3811\tf53012a35f3b080e935ddaa7655368298d0a1aad65d7251a53a26d0fdf63cda2\n"
      "SND/VOICE/Strategy/EV13_09_04.hvl\t3858\ta3451ef3c7115b07fbc4959df7aacab3c2616c90fd667bc01a32036a6bbf3d85\n"
      "SND/VOICE/Strategy/EV40_00_00.hvl\t3842\tcc80660a71eb385a77d097060f787146fa7b556581571114e2dcc558a2c3698d\n"
      "SND/VOICE/Strategy/EV40_04_03.hvl\t3773\t20fb28f0e08c5e84b0220e43cd5363ae216fbb220b3724757a687c227af5fedf\n"
      "SND/VOICE/Strategy/EV49_00_00.hvl\t3776\t4ec2bd3105f508d2aed91dead78744289bb2db4cfe55b80da6fc2604498047e4\n"
      "SND/VOICE/Strategy/EV49_07_06.hvl\t3822\t465d46d6194a9a1711565ede5e8bb6938e211a27ba9f8dab1069bb3c4a0936f7\n"
      "SND/VOICE/Strategy/EV51_00_00.hvl\t3824\tcd22ba6589382d77fe75207b768e396b3b6f22b9453fc20f636c59c1764d2a87\n"
      "SND/VOICE/Strategy/EV51_05_00.hvl\t3820\t0a41300e6aef9e61051b499c2061e9ffd6c7ccd17ab9a1007a222c77ff2d62e6\n"
      "SND/VOICE/Strategy/EV52_00_00.hvl\t3823\tb40448c0b9c0a4a6d2548333fdcb6cecb38e7af5a024971c6f02614669351d93\n"
      "SND/VOICE/Strategy/EV52_05_01.hvl\t3857\t1bada51d63deae685db12810d0d4b875ab513eb3229690b7eb4b6e50ea7a043c\n"
      "SND/VOICE/Strategy/EV53_00_00.hvl\t3848\tec2014449b87e80869df01ca7489dd3d64734f951ae703e60506a6b37a089b57\n"
      "SND/VOICE/Strategy/EV53_02_05.hvl\t3792\t9055c98b95ed35a9abb86cd103f204564a320023f2fcf909db1193d04424306f\n"
      "SND/VOICE/Strategy/EV54_00_00.hvl\t3801\t17ab1cab0eee217f263b32a47f80c622ffb95ef186ea844ded99d30407330bd5\n"
      "SND/VOICE/Strategy/EV54_04_04.hvl\t3834\te27ee49d1b6dd4fa423486e64188fae061a1f4ba08d42cbe43a494d7c849aaac\n"
      "SND/VOICE/Strategy/EV55_00_00.hvl\t3829\t70ade9b4474c2f8e2a7f7d47985c8a715d5c03f1db200859c164f5d773fd71cb\n"
      "SND/VOICE/Strategy/EV55_08_02.hvl\t3801\t9ec772b62712101a624f946abe164330c84af35e524414ccc794a8d490361c30\n"
      "SND/VOICE/Strategy/EV80_00_00.hvl\t3818\t28263208844b66fce1102f35d2f26e53831aeeef8f6dc76dc7c1e42750ad2a27\n"
      "SND/VOICE/Strategy/EV80_02_04.hvl\t3818\tcb70368596ef1188b841aa53515a9b2eef0ab387cd92ebb1bef06cdc036f86ac\n"
      "SND/VOICE/Strategy/S_BK_00_984_01.hvl\t3791\t0f18e9d7cbafdad4ccafae41cfd7017adb5df0f6c1f316721b918cf0ea2bfa69\n"
      "SND/VOICE/Strategy/S_BK_00_990_02.hvl\t3810\t0d54ddb1adf77fc54a6416a4a2592490fb9def86acb2f04d55734cce0bd01741\n"
      "SND/VOICE/Strategy/S_DN_00_984_01.hvl\t3804\t1b443e37282e977f7df44ef399202a58125c1a9d9d3ba1967cdfd7656c9af2d4\n"
      "SND/VOICE/Strategy/S_DN_00_987_02.hvl\t3846\tbd530216d6e88f9dbc28084b6e0314d33e4a72bb952262e185702ea7a854177f\n"
      "SND/VOICE/Strategy/S_DT_00_984_01.hvl\t3826\t266413dc0303afd0e20c4c0971628b09a7c37b56009cf53d7f8ebab380202ad6\n"
      "SND/VOICE/Strategy/S_DT_04_990_01.hvl\t3816\te501e36d8995f4f205764c93f7092cacac14ec156095affaecf50f7a88f4ff98\n"
      "SND/VOICE/Strategy/S_EM_00_984_01.hvl\t3817\tec3bfe60a6237a4a8b3f6f51c0a1dd7739522f4b0c686ba6ff3b5599cd41f15f\n"
      "SND/VOICE/Strategy/S_EM_03_989_02.hvl\t3857\t47e859366a9cd2f47f56ba1eb109dae7565c1b29136ee0c4c2dca6256d6a5506\n"
      "SND/VOICE/Strategy/S_HS_00_984_01.hvl\t3858\t2f048d6c569ffdbeda68ea40b6755695adce769032948338c006457b19ba350e\n"
      "SND/VOICE/Strategy/S_HS_04_988_01.hvl\t3833\tb404abfb63fbc0a6d46804d70184b47cc6107fb1b202442d9e5561736c970399\n"
      "SND/VOICE/Strategy/S_KL_00_984_01.hvl\t3830\t8fb2d387ffbd1d2c3ac1db3b4430d58c6bf5f547649f6f7444e5f26415b4c501\n"
      "SND/VOICE/Strategy/S_KL_04_997_02.hvl\t3823\t0435ac8354408476da303f7d00b9491ed3f9b79f82105205aa3da54d97009c44\n"
      "SND/VOICE/Strategy/S_KP_00_984_01.hvl\t3810\t3f92816e0118212791832a6a559a88ef0da93850926a35bafa8f62573a92c537\n"
      "SND/VOICE/Strategy/S_KP_02_988_02.hvl\t3821\t516fc1aa1293603d2d059b050ab72045325afd757f94b919535a901ff6113200\n"
      "SND/VOICE/Strategy/S_MV_00_984_01.hvl\t3816\t04340ef6905916a5d80a4e9113f7634bf293273b5be159ad1ec3bd92131a43b2\n"
      "SND/VOICE/Strategy/S_MV_04_989_01.hvl\t3874\t9fa97b57a2c75e0179dabc30899ed3bf9a9724141db4e5b56c89d203073adb4f\n"
      "SND/VOICE/Strategy/S_NG_00_984_01.hvl\t3848\t39f5d723ad954572601ffbe29cd9248d780d2449b0c1e8b97968b8356cb67005\n"
      "SND/VOICE/Strategy/S_NG_02_992_01.hvl\t3812\ta0adae491a3622cc6db437f2a379079ba2b6477bde80e09fe97c9d65161d5eb5\n"
      "SND/VOICE/Strategy/S_OR_00_984_01.hvl\t3829\t5e96ce818542f519b821ba74268ed534701106f622b2ae47696c9236cb690134\n"
      "SND/VOICE/Strategy/S_OR_04_994_02.hvl\t3821\t55a8484b6d9bc06537126b2ed2c915c4a659c43e735607135b33722db729f8de\n"
      "SND/VOICE/Strategy/S_SD_00_984_01.hvl\t3827\t3829c6e527d92d2e30eef9c29d1c36dbfa6fe551a1d7c6e085af3a3de9ded4e7\n"
      "SND/VOICE/Strategy/S_SD_04_988_01.hvl\t3812\t17a153390442fc454bb2dd0c6b02346a7ed4be75d99be20edde42085de194324\n"
      "SND/VOICE/Strategy/S_SG_00_984_01.hvl\t3821\t0a0b1744808a906000ab1c9776a675ced34263e6382a0d80bc0cc2b407f592eb\n"
      "SND/VOICE/Strategy/S_SG_04_988_02.hvl\t3806\td5977ecffb8ae4c47d0522a56a940db268d063da83df551cbf520eeb5c5a5bd1\n"
      "SND/VOICE/Strategy/S_SH_00_984_01.hvl\t3790\tc36ef3118a461bd2684f015b9fb7395a7b92432557890bdf6cdb88571c38b11d\n"
      "SND/VOICE/Strategy/S_SH_04_988_01.hvl\t3802\t4069fe3ce0a178266c0b327e8004260dc322209a14145332ea02844cfccd5e3b\n"
      "SND/VOICE/Strategy/S_ST_00_984_01.hvl\t3803\t1cb84d8a349f433274b1bac11df375734e304be3552b13d13faba4f5af6dc7e6\n"
      "SND/VOICE/Strategy/S_ST_04_986_02.hvl\t3798\tae069bf1c2133994b5c8a7eed5896c2f048c101ba0398acf3dbe7d826faefba9\n"
      "SND/VOICE/Strategy/S_SY_00_984_01.hvl\t3808\tde1595663a94a65dcad2d1f059f2d3038c94bddcdad7bddcc2a91fac4cbcd69a\n"
      "SND/VOICE/Strategy/S_SY_02_993_02.hvl\t3807\t6cffcc3c44279351182c0ea22faed56084de471180fa19c7c7c594675f21af3f\n"
      "SND/VOICE/Strategy/S_TC_00_984_01.hvl\t3804\tcaf62d0c17280a47021b8306088eafbe052a651cbb1df91ae19595dde6b996d2\n"
      "SND/VOICE/Strategy/S_TC_04_988_02.hvl\t3829\t129c8892d85764458a4d4aa3da0d94fe84be1aaadad935ba4e8ef0bdb45817f6\n"
      "SND/VOICE/Strategy/S_TK_00_984_01.hvl\t3814\t1a1547aebb15f77976ea678ea8259ad6f7e8bd5d255f445da566da9b546e8866\n"
      "SND/VOICE/Strategy/S_TK_04_989_02.hvl\t3826\tc86911d6e98f880adf2835564a59fe1d182f752b4e9b4d178105ed64334e9f01\n"
      "SND/VOICE/Strategy/S_WR_00_984_01.hvl\t3831\t4c5a52211e8363f90f28a9773861a05fc84864a377921dd5eec1c67d673bf0b9\n"
      "SND/VOICE/Strategy/S_WR_03_997_02.hvl\t3814\td691976a3fd3f3b24b437181892a509cea4f1a0cf3939e78bb989aefc0de3ac2\n"
      "Scenario/Scenario0.dat\t703484\tec76f81f7bc886abf8d7008217b5549edce1ad3e4142b36a74d2ddaace4edc2c\n"
      "book/index.html\t227\t8f1f7c96fb5c4e4a978b8463641a6656ca4451614463b5b7314a20cba089ee06\n"
      "font/F_FONTJ.ovx\t20113468\t7b32a75093e5204cd1c43b31c2646774387566b0f9e6d8a24765a067ed7430f5\n"
      "movie/Battle/MVI_FF.wmv\t724539\tb2ab5c8b6641866fe15a0c89ecff49c6af4e428495e9465376040e6d49e01e10\n"
      "movie/Battle/MVI_FM.wmv\t724539\tb2ab5c8b6641866fe15a0c89ecff49c6af4e428495e9465376040e6d49e01e10\n"
      "movie/Battle/MVI_MF.wmv\t724539\tb2ab5c8b6641866fe15a0c89ecff49c6af4e428495e9465376040e6d49e01e10\n"
      "movie/Battle/MVI_MM.wmv\t724539\tb2ab5c8b6641866fe15a0c89ecff49c6af4e428495e9465376040e6d49e01e10\n"
      "movie/Battle/MVJ_00_High.wmv\t93533\t3d831c7f082570811a20e4075bd7d7d8d7c6bb2ffe79bbdad55b28b9813a1830\n"
      "movie/Battle/MVJ_00_Low.wmv\t55133\t85234e725e55658454c71db111af8f8308adbd203efabd93a76c24abec0a35ea\n"
      "movie/Battle/MVJ_01_High.wmv\t93533\t3d831c7f082570811a20e4075bd7d7d8d7c6bb2ffe79bbdad55b28b9813a1830\n"
      "movie/Battle/MVJ_01_Low.wmv\t55133\t85234e725e55658454c71db111af8f8308adbd203efabd93a76c24abec0a35ea\n"
      "movie/Battle/MVS_00_High.wmv\t951589\t8a54032b5802004b1d7018f4dc2cce1811ffa9aff9cbcce1851db6396ff910b5\n"
      "movie/Battle/MVS_00_Low.wmv\t554789\t3ab2674c2c516ba63ebec7e7fc1cb414713c09f48d46371837b46d7331af0904\n"
      "movie/Battle/MVS_02_High.wmv\t865141\t62cdaebc0fec3a63902095e5a50a52dfec0fefb55a2a24ba81a2424bfa2f5859\n"
      "movie/Battle/MVS_02_Low.wmv\t503541\t80e70d2abe9216b7bc67900028f8c4e92a571d63f9e386b2e8b068134a98c97b\n"
      "movie/Common/LOGO_company_High.wmv\t45521\t40b5ceede3770c634c1298f5f9ab11ea62eae21919cd9e5fef4e7056c736856c\n"
      "movie/Common/LOGO_company_Low.wmv\t42321\t611f4cfea761c90703b12c25e70bd681e29f7d584ace846759de17c6e8bed68b\n"
      "movie/Common/LOGO_series_High.wmv\t71121\t87c99489fcf5984a687c2e85e706ad40e72a26d53432bd930a0c91b9086829ea\n"
      "movie/Common/LOGO_series_Low.wmv\t42321\t611f4cfea761c90703b12c25e70bd681e29f7d584ace846759de17c6e8bed68b\n"
      "movie/Common/ed_High.wmv\t71121\t87c99489fcf5984a687c2e85e706ad40e72a26d53432bd930a0c91b9086829ea\n"
      "movie/Common/ed_Low.wmv\t42321\t611f4cfea761c90703b12c25e70bd681e29f7d584ace846759de17c6e8bed68b\n"
      "movie/Common/op_High.wmv\t71121\t87c99489fcf5984a687c2e85e706ad40e72a26d53432bd930a0c91b9086829ea\n"
      "movie/Common/op_Low.wmv\t42321\t611f4cfea761c90703b12c25e70bd681e29f7d584ace846759de17c6e8bed68b\n"
      "movie/Strategy/MVS_01_High.wmv\t1018825\t4e98b0e2013de090d1b3e18545600cd17ca6799b9f3c54f535420d171d1a31ea\n"
      "movie/Strategy/MVS_01_Low.wmv\t593225\t85113fd109d7d2132634fa8dedeb2f2587ac57e636c46f5804f9fb70cf824444\n"
      "resfiles_00.bin\t182018048\tb5fe5d18a8265163657d8b0d912b231f69e7d88daf34ed8acac0bed18c1274d6\n"
      "resfiles_01.bin\t28266496\t95021b92584b12d84dca3910afc5b6c39d6da79e4074ba514b394d627cd5ffc9\n";
  // The comparison is on the whole text, so an extra, missing or moved line fails just as a
  // changed sum does.
  EXPECT_EQ(ReadWholeFile(run.Path("manifest.txt")), pinned);
}

// Works from coarse to fine: the set of paths and sizes first, then the bytes of each file, then
// the two manifests. After that it checks the manifest's layout against the files on disk, and
// last the total size.
TEST(MkdataTest, OutputDoesNotDependOnTheEnvironment) {
  const FirstRun& run = SharedRun();
  ASSERT_EQ(0, run.status) << "no sample tree in $ORVEX_SAMPLE_DIR";
  // Another run from another folder, by a relative path, in a time zone,
  // locale and umask of its own: the build's run had its own.
  TempTree tree;
  // The working folder lies two levels down so that the relative ../../b lands directly in the
  // temporary tree, where the later lines look for b/install.
  tree.MakeDir("cwd-b/deeper");
  // The variables are set for the inner sh alone, and the umask is changed inside it, so the test
  // process keeps its own settings. The exec lets the generator take the shell's place, so its
  // exit status is the one that comes back. Single quotes enclose the inner script and double
  // quotes the program's path within it.
  ASSERT_EQ(
      0, RunShell("cd '" + tree.Path("cwd-b/deeper") + "' && TZ=Asia/Tokyo LANG=ja_JP.UTF-8 sh -c 'umask 077; exec \"" +
                  kMkdata + "\" --out ../../b'"));
  const auto a = Sizes(run.Path("install"));
  const auto b = Sizes(tree.Path("b/install"));
  // This does not end the test on a mismatch, so the loop below can still say which files differ
  // in their bytes.
  EXPECT_EQ(a, b);
  for (const auto& [path, size] : a) {
    // A file missing from the second run has already been reported by the map comparison. Going on
    // would only report it again, as a difference at offset 0.
    if (b.count(path) == 0) continue;
    // Reads block by block because the larger archive alone is 182,018,048 bytes. On failure the
    // offset takes the place of -1 in the message.
    EXPECT_EQ(-1, FirstDifference(run.Path("install/" + path), tree.Path("b/install/" + path)))
        << path << " differs at this offset";
  }
  // Two empty trees would pass all the comparisons so far. Asking for both archives by name rules
  // that out.
  ASSERT_TRUE(a.count("resfiles_00.bin") && a.count("resfiles_01.bin"));
  const std::string manifest = ReadWholeFile(run.Path("manifest.txt"));
  // The first run's manifest is the one taken apart below, and this equality extends the result to
  // the second.
  EXPECT_EQ(manifest, ReadWholeFile(tree.Path("b/manifest.txt")));
  // One line per file of install/, sorted: path, size, SHA-256.
  std::istringstream lines(manifest);
  std::string line;
  std::vector<std::string> listed;
  while (std::getline(lines, line)) {
    // Take the line for book/index.html with size 227: the first tab is at 15 and the second at
    // 19. A line without tabs makes the first result npos, and adding 1 wraps it to 0, so the
    // second search finds nothing either and the next check catches it.
    const auto tab1 = line.find('\t');
    const auto tab2 = line.find('\t', tab1 + 1);
    // Has to end the test here, since the cuts below would use a position that is not in the line.
    ASSERT_NE(std::string::npos, tab2) << line;
    const std::string path = line.substr(0, tab1);
    listed.push_back(path);
    // Has to end the test when the path is unknown, because at() below would throw for it.
    ASSERT_TRUE(a.count(path)) << path;
    // Sizes are compared as text, so padding or leading zeros would fail too. In the example above
    // the cut starts at 16 and takes 19 - 15 - 1 = 3 characters, which is 227.
    EXPECT_EQ(std::to_string(a.at(path)), line.substr(tab1 + 1, tab2 - tab1 - 1));
    // A SHA-256 sum is 32 bytes, written as 64 hex digits. Only the length is checked here: in the
    // example the line has 84 characters, and 84 - 19 - 1 = 64.
    EXPECT_EQ(64u, line.size() - tab2 - 1);
  }
  // The map yields its paths in sorted order and each of them once. Equality with the listed paths
  // therefore shows at one stroke that the manifest is sorted, leaves out no file and repeats
  // none.
  std::vector<std::string> present;
  for (const auto& [path, size] : a) present.push_back(path);
  EXPECT_EQ(present, listed);
  // The tree stays small: the font (20 MiB, its size fixed by its layout)
  // and the packed image groups (about 5 MiB) are almost all of it; the
  // battle maps' tables add 12,111,872 bytes (resources 50-53 and 66-89 of
  // resfiles_00.bin, stored unpacked, in whole 2048-byte blocks); the sound
  // tree (SND/) may take 1.5 MiB more; the battle AI's resources (35-37,
  // 46-49, stored unpacked) about 45 KB, within 64 KiB; map 14, the normal
  // battlefield with a main gate, adds 4,036,608 bytes (its battle-state
  // resources 521, 683, 737, 764, 791, 818, 845 and 917 of resfiles_01.bin,
  // stored unpacked, in whole 2048-byte blocks); the dialogs' background
  // pictures 301 (1920 x 968) and 302 (1920 x 1440) add 18,493,440 bytes;
  // the message window's five event pictures (532 x 400, stored) add
  // 4,256,000 bytes; the sprite resources (frame skins, numeral fonts, unit
  // sheets and definitions, effect kinds) stay within 3 MB; the help pages
  // (message file 04) may take 512 KiB; the battle maps' pictures add
  // 99,270,656 bytes (resources 54-65 of resfiles_00.bin: the colour
  // images, fog layers and depth images of maps 45-47, stored unpacked,
  // and their packed part images, in whole 2048-byte blocks); the unit
  // images add 43,008 bytes for the five marker images (resource 4, stored
  // unpacked, in whole 2048-byte blocks) and at most 16 KiB for the packed
  // banner pictures (resource 218); the battle's cut-in pictures and parts
  // (packed resources 440 and 442-446, and the larger parts of groups
  // 126-136) add 2,656,256 bytes (within 3 MiB); the online screens'
  // background 498 (1920 x 1200, stored) adds 9,216,000 bytes, the six
  // online image banks (eight part pictures in each of the three part
  // banks) and the start-up frame's two pictures (stored) about 16.7 MB
  // (within 17 MiB); the 22 fixture movies of movie/ add about 8.1 MB
  // (within 8.5 MiB); the movie window's 24 packed still pictures (1024 x
  // 576) add 6,537,216 bytes (within 6.5 MiB); the start and option menus'
  // frame pieces and option picture (311-318, 329, 330, 345, stored) add
  // 456,704 bytes; the mini-map's 48 map pictures (81-83 and 859-903,
  // 256 x 256 texture containers stored unpacked, in whole 2048-byte
  // blocks) add 12,681,216 bytes; the start menu's panel art and
  // description (319-322, 343, stored) add 321,536 bytes and the book page
  // 227; the duel's twelve result pictures (640 x 360, packed) add 1,253,376
  // bytes (within 1.25 MiB).
  size_t total = 0;
  // Counts a part of the total and not an addition to it, so the sound tree is held to its own
  // limit and to the common one.
  size_t sound = 0;
  for (const auto& [path, size] : a) {
    total += size;
    // Starting the backward search at 0 lets it match only at the front of the path, so a folder
    // of that name deeper down would not count.
    if (path.rfind("SND/", 0) == 0) sound += size;
  }
  // Three times 2^19 is 1,572,864 bytes, or 1.5 MiB.
  EXPECT_LT(sound, 3u << 19);
  // The terms follow the order of the list above, and new sample data needs a term of its own in
  // both places. Shifts by 19 count in half MiB and the one by 18 in quarters: 17 << 19 is 8.5
  // MiB, 13 << 19 is 6.5 MiB and 5 << 18 is 1.25 MiB. The sum is 254,408,867, far below the point
  // where unsigned arithmetic would wrap.
  EXPECT_LT(total, (48u << 20) + 12111872u + (3u << 19) + (64u << 10) + 4036608u + 18493440u + 4256000u + 3000000u +
                       (512u << 10) + 99270656u + 43008u + (16u << 10) + (3u << 20) + 9216000u + (17u << 20) +
                       (17u << 19) + (13u << 19) + 456704u + 12681216u + 321536u + 227u + (5u << 18));
}

// This producer and the next write differently named files, so a snapshot shows which run an
// install folder came from.
bool WriteOld(mkdata::Context& ctx) { return ctx.WriteInstallFile("old.bin", "old"); }
// Three bytes of content, which the rerun test expects to see as the size in the manifest's first
// line.
bool WriteNew(mkdata::Context& ctx) { return ctx.WriteInstallFile("new.bin", "new"); }
// Fails without writing anything. Listed after WriteNew, it ends a run that already has a file in
// its staging folder.
bool Fail(mkdata::Context&) { return false; }
// Writes one install file and then makes the config folder, which is skipped if the write fails.
// It stores no setting itself, so the values the settings test reads afterwards come from the run
// around it.
bool MakeConfig(mkdata::Context& ctx) { return ctx.WriteInstallFile("a.bin", "a") && ctx.MakeDirs(ctx.config_dir()); }

// Follows the settings through three states of a tree: freshly generated, changed by a user and
// then preset again, and without any config folder. The subkeys and the store stay the same
// through the first two, so the order of the steps matters.
TEST(MkdataTest, ServiceSettingsPresets) {
  TempTree tree;
  const std::string out = tree.Path("sample");
  ASSERT_EQ(0, mkdata::RunMkdata({out, "", ""}, {{"config", 1, &MakeConfig}}));
  // Opens the settings file inside the generated tree, so the test neither reads nor changes the
  // settings of the user running it.
  platform::SettingsStore store(platform::RegistryStorePathIn(out + "/config"));
  const std::string configs = std::string(kSettingsKeyPath) + "\\Configs";
  const std::string levels = std::string(kSettingsKeyPath) + "\\PL";
  uint32_t dword = 0;
  std::string text;
  // These are the values a run gives when no port or host is asked for. The later steps check
  // which of them change and which return.
  EXPECT_TRUE(store.ReadDword(configs, "HTTPServer", &dword));
  EXPECT_EQ(48580u, dword);
  EXPECT_TRUE(store.ReadDword(configs, "MatchServerPort", &dword));
  EXPECT_EQ(3594u, dword);
  EXPECT_TRUE(store.ReadString(configs, "ServiceHost", &text));
  EXPECT_EQ("127.0.0.1", text);
  EXPECT_TRUE(store.ReadString(configs, "MatchServerHost", &text));
  EXPECT_EQ("127.0.0.1", text);
  EXPECT_TRUE(store.ReadDword(configs, "UseProxy", &dword));
  EXPECT_EQ(1u, dword);
  EXPECT_TRUE(store.ReadDword(levels, "0", &dword));
  EXPECT_EQ(1u, dword);
  // Only the presence of the display setting is checked; its value may change without touching
  // this test.
  EXPECT_TRUE(store.ReadDword(kSettingsKeyPath, "ScreenMode", &dword));

  // The user's own changes stay; a tree made without the service values gets them.
  ASSERT_EQ(0, store.WriteString(configs, "ServiceHost", "localhost"));
  // One host has now been changed and the other removed, so the next run has to keep the first and
  // fill in the second. A return of 0 means the store did it.
  ASSERT_EQ(0, store.DeleteValue(configs, "MatchServerHost"));
  // Taken before the program runs, to show afterwards that presetting touches neither the data nor
  // the manifest.
  const std::string install_before = ReadWholeFile(out + "/install/a.bin");
  const std::string manifest_before = ReadWholeFile(out + "/manifest.txt");
  // Ports given on the command line replace the stored 48580 and 3594. The program is a separate
  // process and the store stays open meanwhile, so the reads below rely on its writes being seen
  // through the same object.
  ASSERT_EQ(0, RunShell(kMkdata + " --out " + out + " --preset-only --service-port 50000 --match-port 40000"));
  EXPECT_TRUE(store.ReadDword(configs, "HTTPServer", &dword));
  EXPECT_EQ(50000u, dword);
  EXPECT_TRUE(store.ReadDword(configs, "MatchServerPort", &dword));
  EXPECT_EQ(40000u, dword);
  // The kept name is one that the --service-host argument itself would refuse, as the test of
  // wrong arguments shows. A value already stored is left alone whatever its form.
  EXPECT_TRUE(store.ReadString(configs, "ServiceHost", &text));
  EXPECT_EQ("localhost", text);
  // The removed value is back with its default, although no host was given.
  EXPECT_TRUE(store.ReadString(configs, "MatchServerHost", &text));
  EXPECT_EQ("127.0.0.1", text);
  // The snapshot names the one file expected, so a file added to install/ would fail as well as a
  // changed one.
  EXPECT_EQ((std::map<std::string, std::string>{{"a.bin", install_before}}), Snapshot(out + "/install"));
  EXPECT_EQ(manifest_before, ReadWholeFile(out + "/manifest.txt"));
  // The service folder belongs to the generated data, and presetting must not create it.
  EXPECT_FALSE(fs::exists(out + "/service"));
  // A given host replaces the kept one, for both servers.
  ASSERT_EQ(0, RunShell(kMkdata + " --out " + out + " --preset-only --service-host 127.4.5.6"));
  // The stored localhost was kept a moment ago, when no host was given; an explicit argument
  // outranks it.
  EXPECT_TRUE(store.ReadString(configs, "ServiceHost", &text));
  EXPECT_EQ("127.4.5.6", text);
  EXPECT_TRUE(store.ReadString(configs, "MatchServerHost", &text));
  EXPECT_EQ("127.4.5.6", text);

  // --preset-only on a tree without config/ creates it with every preset.
  const std::string bare = tree.Path("bare");
  ASSERT_EQ(0, RunShell(kMkdata + " --out " + bare + " --preset-only"));
  // A second store is needed because this tree has a settings file of its own.
  platform::SettingsStore fresh(platform::RegistryStorePathIn(bare + "/config"));
  EXPECT_TRUE(fresh.ReadDword(configs, "HTTPServer", &dword));
  EXPECT_EQ(48580u, dword);
  // The window size stands for the presets that have nothing to do with the services, which must
  // be written too.
  EXPECT_TRUE(fresh.ReadDword(kSettingsKeyPath, "WindowSizeX", &dword));
  // Presetting alone makes no data, even where there is none yet.
  EXPECT_FALSE(fs::exists(bare + "/install"));
  // 70000 lies above the highest port, 65535. Only the failure matters here, so the message is
  // thrown away; the next test reads such messages in full.
  EXPECT_NE(0, RunShell(kMkdata + " --out " + bare + " --preset-only --service-port 70000 2>/dev/null"));
}

// A wrong argument is named on standard error before the usage (exit 2);
// the kinds are all kebab-case.
TEST(MkdataTest, WrongArgumentsAreNamed) {
  TempTree tree;
  const std::string out = tree.Path("s");
  // The ports 0 and 65536 lie just outside the range, and 12x would pass a parser that stops at
  // the first character that is not a digit. The hosts fail in different ways: a name, a part
  // above 255, too few parts, and a dot left over at the end. In the last row the first kind is
  // known, so the message has to pick out the second.
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"--out S --bogus", "mkdata: unknown argument --bogus\n"},
      {"--out S extra", "mkdata: unknown argument extra\n"},
      {"--out", "mkdata: --out needs a value\n"},
      {"--preset-only", "mkdata: --out DIR is missing\n"},
      {"--out S --screen tiny", "mkdata: --screen wants windowed or full, not tiny\n"},
      {"--out S --voices some", "mkdata: --voices wants default or all, not some\n"},
      {"--out S --service-port 0", "mkdata: --service-port wants 1..65535, not 0\n"},
      {"--out S --match-port 65536", "mkdata: --match-port wants 1..65535, not 65536\n"},
      {"--out S --match-port 12x", "mkdata: --match-port wants 1..65535, not 12x\n"},
      {"--out S --service-host localhost", "mkdata: --service-host wants an IPv4 address, not localhost\n"},
      {"--out S --service-host 127.0.0.256", "mkdata: --service-host wants an IPv4 address, not 127.0.0.256\n"},
      {"--out S --service-host 127.0.0", "mkdata: --service-host wants an IPv4 address, not 127.0.0\n"},
      {"--out S --service-host 127.0.0.1.", "mkdata: --service-host wants an IPv4 address, not 127.0.0.1.\n"},
      {"--out S --only font,settings_file", "mkdata: --only: no kind settings_file (mkdata --list names them)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string args = c.args;
    // The S in a row stands for the output folder and is found by the space before it. In --out S
    // extra the match is at 5, so one character is replaced at 6 and the space stays. Rows without
    // an S are run as they stand.
    if (const size_t at = args.find(" S"); at != std::string::npos) args.replace(at + 1, 1, out);
    // The same file serves all rows, since the shell's redirection empties it before each run.
    const std::string err = tree.Path("err.txt");
    const int status = RunShell(kMkdata + " " + args + " >/dev/null 2>" + err);
    // An exit code can be read only from a status that reports a normal exit, so this check has to
    // come first and end the test if it fails.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(2, WEXITSTATUS(status));
    const std::string text = ReadWholeFile(err);
    // The message must stand at the very start. The expected text ends in a newline, so the whole
    // first line is compared, and the usage can only come after it.
    EXPECT_EQ(0u, text.find(c.says)) << text;
    EXPECT_NE(std::string::npos, text.find("usage: mkdata")) << text;
  }
  // None of the refused calls may have begun a tree, so arguments have to be judged before
  // anything is written.
  EXPECT_FALSE(fs::exists(out + "/install"));
  const std::string list = tree.Path("list.txt");
  ASSERT_EQ(0, RunShell(kMkdata + " --list >" + list));
  const std::string kinds = ReadWholeFile(list);
  // The newline is part of the search, so a kind whose name merely begins with one of these does
  // not count. The four are samples, not the full list.
  for (const char* kind : {"settings-file\n", "chunk-container\n", "save-stream\n", "service-blobs\n"}) {
    EXPECT_NE(std::string::npos, kinds.find(kind)) << kinds;
  }
  // Looks through the whole output, so a single underscore in a kind's name fails the test.
  EXPECT_EQ(std::string::npos, kinds.find('_')) << kinds;
}

// Builds a tree, adds files beside install/, then reruns twice: once with a producer that fails
// and once with success. The failing run comes first because it needs the old tree to compare
// with.
TEST(MkdataTest, RerunsSwapOnlyInstallAndTheManifest) {
  TempTree tree;
  const std::string out = tree.Path("sample");
  ASSERT_EQ(0, mkdata::RunMkdata({out, "", ""}, {{"old", 1, &WriteOld}}));
  // These files belong to no producer. They stand for what users and other tools keep in the
  // folders beside install/, which a rerun has to leave alone.
  const std::map<std::string, std::string> markers = {
      {"documents/marker.txt", "doc"}, {"config/marker.txt", "cfg"}, {"service/marker.txt", "svc"}};
  for (const auto& [path, bytes] : markers) tree.WriteFile("sample/" + path, bytes);
  const std::string old_manifest = ReadWholeFile(out + "/manifest.txt");

  // A producer failing midway leaves everything as it was.
  EXPECT_NE(0, mkdata::RunMkdata({out, "", ""}, {{"new", 1, &WriteNew}, {"broken", 2, &Fail}}));
  // The failed run did write new.bin, but into the staging folder, so the finished folder still
  // holds old.bin and nothing else.
  EXPECT_EQ((std::map<std::string, std::string>{{"old.bin", "old"}}), Snapshot(out + "/install"));
  EXPECT_EQ(old_manifest, ReadWholeFile(out + "/manifest.txt"));
  // The half-made staging folder is removed on failure, so nothing of it can end up in a later
  // run.
  EXPECT_FALSE(fs::exists(out + "/install.staging"));

  // The new folder replaces the old one and is not merged into it: old.bin is gone afterwards,
  // though no producer removed it.
  ASSERT_EQ(0, mkdata::RunMkdata({out, "", ""}, {{"new", 1, &WriteNew}}));
  EXPECT_EQ((std::map<std::string, std::string>{{"new.bin", "new"}}), Snapshot(out + "/install"));
  // Finding the text at position 0 checks path, size and separators of the first line. The sum
  // after them is left open.
  EXPECT_EQ(0u, ReadWholeFile(out + "/manifest.txt").find("new.bin\t3\t"));
  for (const auto& [path, bytes] : markers) EXPECT_EQ(bytes, ReadWholeFile(out + "/" + path)) << path;
}

// What a second build running in the same tree does to this run's staging
// folder between its producers and its manifest: a file gone, one
// rewritten shorter, one of its own added.
bool WriteTwo(mkdata::Context& ctx) {
  // Writes two files, so the producers below can disturb sub/two.bin while new.bin stays as it
  // was. The subfolder shows that nested paths are followed as well.
  return ctx.WriteInstallFile("sub/two.bin", "two") && ctx.WriteInstallFile("new.bin", "new");
}
// Removing returns true only if the file was there. The producer thus succeeds only after
// WriteTwo, and the run's failure has to come from the check before the manifest.
bool RemoveOne(mkdata::Context& ctx) { return fs::remove(ctx.install_dir() + "/sub/two.bin"); }
// Writes to the file directly and not through the context, so the run still believes it holds 3
// bytes. The unnamed stream closes at the end of its statement, so the single byte is on disk
// before the check.
bool RewriteOne(mkdata::Context& ctx) {
  std::ofstream(ctx.install_dir() + "/sub/two.bin", std::ios::trunc) << "2";
  return true;
}
// Puts a file into the staging folder without telling the context. Left unnoticed, it would be
// installed along with the run's own files.
bool AddOne(mkdata::Context& ctx) {
  std::ofstream(ctx.install_dir() + "/other.bin") << "half";
  return true;
}

// The manifest is written only over the files this run wrote, as written:
// otherwise the run fails naming the file, and the tree stays as it was.
TEST(MkdataTest, FilesChangedBeforeTheManifestFailTheRun) {
  TempTree tree;
  const std::string out = tree.Path("sample");
  // A finished tree has to exist first, as the point is that a failing run does not damage it.
  ASSERT_EQ(0, mkdata::RunMkdata({out, "", ""}, {{"old", 1, &WriteOld}}));
  const std::string old_manifest = ReadWholeFile(out + "/manifest.txt");
  // Each row pairs a way of interfering with the message for it. Paths in the messages begin with
  // install.staging, since the files have not been moved into place when the check is made.
  const struct {
    const char* name;
    mkdata::ProducerFn racing;
    const char* says;
  } cases[] = {
      {"removed", &RemoveOne, "install.staging/sub/two.bin (3 bytes written) was gone before the manifest"},
      {"rewritten", &RewriteOne, "install.staging/sub/two.bin held 1 bytes, not the 3 written, before the manifest"},
      {"added", &AddOne, "install.staging/other.bin was not written by this run but was there before the manifest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Capturing goes to the end of the matching call below. It has to be finished in each round
    // before the next can begin.
    testing::internal::CaptureStderr();
    // The interfering producer reports success each time, so the 1 is the run's own verdict.
    // WriteTwo has to come before it, because two of the three cases need its file.
    EXPECT_EQ(1, mkdata::RunMkdata({out, "", ""}, {{"two", 1, &WriteTwo}, {"racing", 2, c.racing}}));
    const std::string err = testing::internal::GetCapturedStderr();
    // The expected text includes the sizes, so the user learns both what was written and what was
    // found.
    EXPECT_NE(std::string::npos, err.find(c.says)) << err;
    EXPECT_NE(std::string::npos, err.find("another build")) << err;
    // The staged files never reach install/, whichever way they were disturbed.
    EXPECT_EQ((std::map<std::string, std::string>{{"old.bin", "old"}}), Snapshot(out + "/install"));
    EXPECT_EQ(old_manifest, ReadWholeFile(out + "/manifest.txt"));
    EXPECT_FALSE(fs::exists(out + "/install.staging"));
    // The temporary manifest must be gone too, so the output folder looks as it did before the
    // run.
    EXPECT_FALSE(fs::exists(out + "/manifest.txt.tmp"));
  }
  // Untouched, the same producers make the tree.
  ASSERT_EQ(0, mkdata::RunMkdata({out, "", ""}, {{"two", 1, &WriteTwo}}));
  // With the same first producer and no interference the run succeeds, so the failures above were
  // due to the second producer alone. The earlier old.bin is gone with the folder it was in.
  EXPECT_EQ((std::map<std::string, std::string>{{"new.bin", "new"}, {"sub/two.bin", "two"}}),
            Snapshot(out + "/install"));
}

// A kind that writes one file beside install/ in each of the service's and
// the battles' folders.
bool WriteBesideInstall(mkdata::Context& ctx) {
  // Both folders are made before their files are written, and the chain stops at the first step
  // that fails. The three contents differ, so reading one back tells which folder was found.
  return ctx.WriteInstallFile("in.bin", "in") && ctx.MakeDirs(ctx.service_dir()) &&
         ctx.WriteFile(ctx.service_dir() + "/table.bin", "svc") && ctx.MakeDirs(ctx.battle_dir()) &&
         ctx.WriteFile(ctx.battle_dir() + "/setup.bin", "btl");
}

// The tools find what the generator wrote beside install/ from the install
// folder however it is spelt (with or without a trailing separator, with
// "." parts or doubled separators).
TEST(MkdataTest, ToolsFindTheFoldersBesideInstall) {
  TempTree tree;
  const std::string out = tree.Path("sample");
  ASSERT_EQ(0, mkdata::RunMkdata({out, "", ""}, {{"beside", 1, &WriteBesideInstall}}));
  // All four spellings name the same folder, but the text before the last separator differs.
  // Cutting the string there would give the right parent only for the first.
  for (const std::string& install : {out + "/install", out + "/install/", out + "/./install//", out + "/install/."}) {
    // Confirms that the system itself accepts the spelling before the tools are asked about it.
    ASSERT_TRUE(fs::is_directory(install)) << install;
    // Paths are compared part by part and not looked up on disk, so the result must be free of a
    // leftover dot or trailing separator to equal the plain folder.
    EXPECT_EQ(fs::path(out), mkdata::sample_tree::RootOfInstall(install)) << install;
    // Reading the contents shows that the folder found is the one written to, and not merely a
    // path that looks right.
    EXPECT_EQ("svc", ReadWholeFile(mkdata::sample_tree::ServiceFolder(install) + "/table.bin")) << install;
    EXPECT_EQ("btl", ReadWholeFile(mkdata::sample_tree::BattleFolder(install) + "/setup.bin")) << install;
  }
}

TEST(MkdataTest, ResourceClaims) {
  // The folders do not exist and need not, because claiming an id only records it in the context.
  mkdata::Context ctx("/nonexistent", "/nonexistent/install");
  // Claims made from here on carry this name, which is how a clash can later name both sides.
  ctx.set_current_producer("first");
  EXPECT_TRUE(ctx.ClaimResource(10, "a", false));
  EXPECT_TRUE(ctx.ClaimResource(11, "p", true, /*placeholder=*/true));
  ctx.set_current_producer("second");
  // The refusals below print messages, so capturing has to start before the first of them.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ctx.ClaimResource(10, "b", false));
  EXPECT_FALSE(ctx.ClaimResource(11, "q", true));  // a placeholder is replaced only on request
  // Nobody has claimed id 1330 before, so this refusal is due to the id itself and not to a clash.
  EXPECT_FALSE(ctx.ClaimResource(1330, "x", false));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("resource 10 claimed by both first and second"));
  // The same claim on 11 that was refused above now goes through, the only difference being the
  // request to replace.
  EXPECT_TRUE(ctx.ClaimResource(11, "q", true, false, /*replace_placeholder=*/true));
  // A refused claim changes nothing: id 10 still has the first producer's bytes.
  EXPECT_EQ("a", ctx.resource_claims().at(10).bytes);
  // The replacement takes over the record, so a later clash over id 11 would name the second
  // producer.
  EXPECT_EQ("second", ctx.resource_claims().at(11).producer);
  // The new claim is not a placeholder, and the mark of the old one must not linger.
  EXPECT_FALSE(ctx.resource_claims().at(11).placeholder);
}

// Adds nothing to the fixture it derives from; the name of its own only keeps these tests in a
// separate suite.
class ArchiveWriterTest : public orvex::test::ResourceTest {};

// Writes a sparse set of resources and reads the full range of ids back through the game's archive
// code. The writer and the reader therefore have to agree on positions, sizes and empty entries.
TEST_F(ArchiveWriterTest, RandomResourcesReadBack) {
  // The seed is a fixed number, so a failure can be repeated with the same resources.
  mkdata::DetRandom rng(99);
  std::map<uint32_t, std::string> by_id;
  // These lengths sit around the 2048-byte block: empty, a single byte, one short of a block,
  // exactly one, and one byte into the next. Errors in rounding up or padding would show here.
  const size_t sizes[] = {0, 1, 2047, 2048, 2049};
  for (int i = 0; i < 60; ++i) {
    const uint32_t id = rng.Below(RESOURCE_COUNT);
    // The first five rounds take the lengths above in order, and the remaining 55 draw one below
    // 5000, so an entry can reach into a third block.
    std::string bytes(i < 5 ? sizes[i] : rng.Below(5000), '\0');
    for (char& c : bytes) c = static_cast<char>(rng.Byte());
    // An id drawn twice keeps the later bytes. The map, and not the sequence of draws, is what the
    // archives must give back.
    by_id[id] = bytes;
  }
  // The two neighbours lie on either side of the border between the archives, where an id taken to
  // the wrong file would show. They are set after the loop so that a random draw cannot overwrite
  // them.
  by_id[501] = "end of the first";
  by_id[502] = "start of the second";
  WriteArchives(by_id);
  // The archives have to be complete on disk before they are opened, so this follows the writing.
  ASSERT_EQ(1, OpenResourceArchives());
  // Goes through the whole range and not just the ids written, so the gaps are checked as well.
  for (uint32_t id = 0; id < RESOURCE_COUNT; ++id) {
    const auto it = by_id.find(id);
    // An id that was never written is expected to read as empty, just like one written with no
    // bytes.
    const std::string want = it == by_id.end() ? std::string() : it->second;
    CFileResMan view;
    // Binding has to succeed even for an id without data; such a resource exists and has size 0.
    ASSERT_EQ(1, view.BindResource(static_cast<int>(id)));
    // Ends the test on a wrong size, since the read below asks for the expected number of bytes.
    ASSERT_EQ(want.size(), view.GetSize()) << id;
    std::string got(want.size(), '\0');
    // Starts at a value other than 0, so a call that leaves the count untouched is noticed even
    // for an empty resource, where 0 is the right answer.
    uint32_t count = 7;
    // For an empty resource this asks for 0 bytes, which must still count as success and set the
    // count to 0.
    EXPECT_EQ(1, ReadResourceBytes(static_cast<int>(id), 0, static_cast<uint32_t>(want.size()), got.data(), &count));
    EXPECT_EQ(want.size(), count);
    // Compared inside EXPECT_TRUE so that a failure prints the id and not thousands of random
    // bytes.
    EXPECT_TRUE(got == want) << id;
  }
}

}  // namespace
